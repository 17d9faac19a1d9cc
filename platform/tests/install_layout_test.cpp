// The installation folder of the program and the paths into the installation.
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include <tq/platform/install_layout.h>
#include <tq/testing/temp_dir.h>

namespace tq::testing {
namespace {

// Finds the installation from the program's path or the environment and builds paths below it.
// InstallDirOf looks only at the path, ResolveInstallDir lets TQW_INSTALL_DIR go before it, and an
// InstallLayout made for the resulting folder fits its fixed names to the spelling found on disk.
// The layout tests create folders step by step, so each expectation depends on what exists by
// then.
TEST(InstallLayout, TheInstallationIsTheParentOfAProgramFolderNamedBin) {
  struct Case {
    const char* program;
    const char* install;
  };
  // The folder name is compared without case but as a whole, so mybin and binaries do not count.
  // An empty result means no installation, whereas /bin/tqide has one, the root.
  const Case cases[] = {
      {"/opt/tq/bin/tqide", "/opt/tq"},
      {"/opt/tq/Bin/tqide", "/opt/tq"},
      {"/opt/tq/BIN/tqide", "/opt/tq"},
      {"/opt/tq inst/bin/tqide", "/opt/tq inst"},
      {"/D/Binaries/TqW/Bin/tqide", "/D/Binaries/TqW"},  // not cut at the first "bin" of the path
      {"/opt/bin/tq/tqide", ""},                         // a "bin" further up is no installation
      {"/opt/tq/binaries/tqide", ""},
      {"/opt/tq/mybin/tqide", ""},
      {"/opt/tq/tqide", ""},
      {"/opt/tq/bin/../bin/tqide", "/opt/tq"},
      {"/bin/tqide", "/"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(InstallDirOf(c.program), c.install) << c.program;
  const std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(InstallDirOf("bin/tqide"), cwd) << "a relative program path is taken from the current folder";
}

TEST(InstallLayout, ADevelopmentInstallationNamedInTheEnvironmentWins) {
  // The slash at the end is dropped from the result.
  setenv("TQW_INSTALL_DIR", "/work/stage/", 1);
  EXPECT_EQ(ResolveInstallDir("/opt/tq/bin/tqide"), "/work/stage");
  // An empty variable counts as one that is not set.
  setenv("TQW_INSTALL_DIR", "", 1);
  EXPECT_EQ(ResolveInstallDir("/opt/tq/bin/tqide"), "/opt/tq");
  // The environment belongs to the whole process, so a value left behind would steer later tests.
  unsetenv("TQW_INSTALL_DIR");
  EXPECT_EQ(ResolveInstallDir("/opt/tq/bin/tqide"), "/opt/tq");
}

TEST(InstallLayout, PathsHaveOneSpellingAndFindAnotherCaseOnDisk) {
  TempDir install("tq-install");
  const InstallLayout layout(install.path());
  // Nothing exists below the folder yet, so these are the fixed spellings.
  EXPECT_EQ(layout.Folder(InstallFolder::Bin), install / "bin");
  EXPECT_EQ(layout.File(InstallFolder::Lib, "new.tqb"), install / "Lib/new.tqb");
  EXPECT_EQ(layout.File(InstallFolder::Help, "ide.hlp"), install / "Help/ide.hlp");
  EXPECT_EQ(layout.ExampleProject(), install / "Examples/BallExp/Ball_S.tqb");
  EXPECT_EQ(layout.Resolve("\\Bin\\tqlc.exe"), install / "bin/tqlc.exe") << "the texts' backslashes";

  // From here on the file system must tell case apart. Each step of a path is matched by itself,
  // so examples, ballexp and BALL_S.TQB are all found.
  std::filesystem::create_directories(install / "LIB");
  std::filesystem::create_directories(install / "examples/ballexp");
  install.Write("examples/ballexp/BALL_S.TQB", "x");
  install.Write("LIB/DuvUvo.tqb", "x");
  EXPECT_EQ(layout.Folder(InstallFolder::Lib), install / "LIB");
  EXPECT_EQ(layout.File(InstallFolder::Lib, "duvuvo.tqb"), install / "LIB/DuvUvo.tqb");
  EXPECT_EQ(layout.File(InstallFolder::Lib, "new.tqb"), install / "LIB/new.tqb") << "a missing file keeps its spelling";
  EXPECT_EQ(layout.ExampleProject(), install / "examples/ballexp/BALL_S.TQB");

  // LIB and Lib now stand side by side.
  std::filesystem::create_directories(install / "Lib");
  install.Write("Lib/new.tqb", "x");
  EXPECT_EQ(layout.File(InstallFolder::Lib, "new.tqb"), install / "Lib/new.tqb") << "the exact spelling first";
}

TEST(InstallLayout, WithoutAnInstallationPathsStartAtTheRoot) {
  const InstallLayout none("");
  EXPECT_EQ(none.ExampleProject(), "/Examples/BallExp/Ball_S.tqb");
}

}  // namespace
}  // namespace tq::testing
