// Where a program finds its installation: the override, the "bin" and "D3" folders in any case, and
// places that exist in another case.
#include <gtest/gtest.h>

#include <filesystem>

#include <tq/outside/install_layout.h>
#include <tq/testing/temp_dir.h>

namespace tq::outside {
namespace {

TEST(InstallLayout, TheProgramsFolderTellsTheInstallation) {
  struct Case {
    std::string program;
    const char* override;
    std::string dir;
  };
  const std::vector<Case> cases = {
      {"/opt/tq/bin/tqlc.exe", nullptr, "/opt/tq"},
      {"/opt/tq/BIN/tqlc.exe", nullptr, "/opt/tq"},
      {"/opt/tq/D3/Dcc32.exe", nullptr, "/opt/tq"},
      {"/opt/tq/d3/Dcc32.exe", "", "/opt/tq"},
      {"/opt/tq/tools/tqlc.exe", nullptr, ""},
      {"tqlc.exe", nullptr, ""},
      {"/opt/tq/tools/tqlc.exe", "/elsewhere/", "/elsewhere"},
      {"/opt/tq/bin/tqlc.exe", "/dev/inst", "/dev/inst"},
  };
  for (const Case& c : cases) {
    const InstallLayout layout = InstallLayout::ForProgram(c.program, c.override);
    EXPECT_EQ(layout.Dir(), c.dir) << c.program;
    EXPECT_EQ(layout.Known(), !c.dir.empty());
  }
  EXPECT_EQ(InstallLayout().Path(InstallPlace::TemplateBase), "");
}

TEST(InstallLayout, PlacesAreFoundInAnyCase) {
  testing::TempDir dir("tq-layout");
  const InstallLayout layout(dir.path());
  // Nothing there yet: the canonical spelling.
  EXPECT_EQ(layout.Path(InstallPlace::TemplateBase), dir / "Lib/new.tqb");
  std::filesystem::create_directories(dir / "LIB");
  dir.Write("LIB/NEW.TQB", "x");
  dir.Write("LIB/duvuvo.tqb", "x");
  EXPECT_EQ(layout.Path(InstallPlace::LibFolder), dir / "LIB");
  EXPECT_EQ(layout.Path(InstallPlace::TemplateBase), dir / "LIB/NEW.TQB");
  EXPECT_EQ(layout.Path(InstallPlace::SystemLibrary), dir / "LIB/duvuvo.tqb");
}

}  // namespace
}  // namespace tq::outside
