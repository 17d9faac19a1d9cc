// The environment's private folder in the temporary folder.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include <tq/platform/temp_folder.h>
#include <tq/testing/temp_dir.h>

namespace tq::testing {
namespace {

// Points TMPDIR at a fresh folder for each test, so that ProgramTempDir works there and not in the
// machine's real temporary folder, and puts the variable back afterwards. The tests then prepare
// the expected name, tqwendor- and the user's id, in different states and check both the returned
// path and what is left on disk.
class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    // Copied because setenv below may invalidate the pointer from getenv. An empty optional means
    // the variable was not set, which differs from set but empty.
    kept_ = tmp != nullptr ? std::optional<std::string>(tmp) : std::nullopt;
    setenv("TMPDIR", system_.path().c_str(), 1);
  }
  void TearDown() override {
    if (kept_)
      setenv("TMPDIR", kept_->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  std::string Expected() const { return system_ / ("tqwendor-" + std::to_string(::getuid())); }
  static unsigned Mode(const std::string& path) {
    // Zeroed first, so a failed lstat gives mode 0. lstat looks at a link itself, not at its
    // target.
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 0777;
  }
  TempDir system_{"tq-system-tmp"};

 private:
  std::optional<std::string> kept_;
};

TEST_F(TempFolderTest, IsMadePrivateWhenMissingAndKeptPrivate) {
  const std::string dir = ProgramTempDir();
  EXPECT_EQ(dir, Expected());
  EXPECT_EQ(Mode(dir), 0700u);
  // Adds 0070 and 0004 to 0700, giving 0774, which the next call has to bring back to 0700.
  std::filesystem::permissions(dir, std::filesystem::perms::group_all | std::filesystem::perms::others_read,
                               std::filesystem::perm_options::add);
  EXPECT_EQ(ProgramTempDir(), dir);
  EXPECT_EQ(Mode(dir), 0700u) << "opened up since: made private again";
}

TEST_F(TempFolderTest, ANameTakenByAnythingButOurFolderIsLeftAlone) {
  system_.Write("elsewhere/x", "");
  std::filesystem::create_directory_symlink(system_ / "elsewhere", Expected());
  EXPECT_EQ(ProgramTempDir(), "") << "a link";
  // Removes the link, not the folder it points to, and frees the name for the next case.
  std::filesystem::remove(Expected());
  system_.Write("tqwendor-" + std::to_string(::getuid()), "a file");
  EXPECT_EQ(ProgramTempDir(), "");
  EXPECT_EQ(TempDir::Read(Expected()), "a file");
  std::filesystem::remove(Expected());
  // Another user's folder of that name (only the superuser can make one here).
  if (::getuid() == 0) {
    std::filesystem::create_directory(Expected());
    ASSERT_EQ(::chown(Expected().c_str(), 12345, 12345), 0);
    // Taken after chown, so the comparison below shows only what ProgramTempDir did.
    const unsigned before = Mode(Expected());
    EXPECT_EQ(ProgramTempDir(), "");
    EXPECT_EQ(Mode(Expected()), before) << "left as it was";
  }
}

}  // namespace
}  // namespace tq::testing
