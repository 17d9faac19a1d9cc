// A project replaced by a new base: the old file becomes the ".bak", and no failed move leaves the
// project without its file.
#include <sys/stat.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <tq/shell/project_replacement.h>
#include <tq/testing/temp_dir.h>

namespace tq::testing {
namespace {

TEST(ProjectReplacement, TheNewBaseTakesTheNameAndAnOlderBakIsReplaced) {
  TempDir dir("tq-replace");
  const std::string project = dir.Write("P.tqb", "old project");
  dir.Write("P.bak", "older backup");
  const std::string fresh = dir.Write("tmp.tql.tqb", "new project");
  EXPECT_EQ(ProjectBackupPath(project), dir / "P.bak");
  ASSERT_TRUE(ReplaceProjectFile(project, fresh));
  EXPECT_EQ(TempDir::Read(project), "new project");
  EXPECT_EQ(TempDir::Read(dir / "P.bak"), "old project");
  EXPECT_FALSE(std::filesystem::exists(fresh));
}

TEST(ProjectReplacement, AMissingNewBaseChangesNothing) {
  TempDir dir("tq-replace");
  const std::string project = dir.Write("P.tqb", "old project");
  dir.Write("P.bak", "older backup");
  EXPECT_FALSE(ReplaceProjectFile(project, dir / "tmp.tql.tqb"));
  EXPECT_EQ(TempDir::Read(project), "old project");
  EXPECT_EQ(TempDir::Read(dir / "P.bak"), "older backup");
}

TEST(ProjectReplacement, ANewBaseThatCannotTakeTheNameLeavesTheProjectInPlace) {
  // A rename between file systems fails: the new base lies on another one than the project.
  TempDir dir("tq-replace");
  if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "no second file system at hand";
  struct stat a {
  }, b{};
  ::stat(dir.path().c_str(), &a);
  ::stat("/dev/shm", &b);
  if (a.st_dev == b.st_dev) GTEST_SKIP() << "/dev/shm is on the same file system";
  const std::string project = dir.Write("P.tqb", "old project");
  const std::string fresh = "/dev/shm/tq-replace-" + std::to_string(::getpid()) + ".tqb";
  { std::ofstream(fresh) << "new project"; }
  EXPECT_FALSE(ReplaceProjectFile(project, fresh));
  EXPECT_EQ(TempDir::Read(project), "old project") << "the .bak went back";
  EXPECT_FALSE(std::filesystem::exists(dir / "P.bak"));
  std::filesystem::remove(fresh);
}

}  // namespace
}  // namespace tq::testing
