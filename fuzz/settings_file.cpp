// Reads arbitrary bytes as the person's configuration file. Checks: the configuration is made
// without a crash or a hang, whatever the file holds; what it writes back at the end reads back as
// the same configuration (but for the example project, which a reading without a project and
// without history chooses).
#include <cstdint>
#include <string>
#include <tuple>

#include <tq/platform/ide_cfg.h>
#include <tq/platform/settings_registry.h>
#include <tq/testing/temp_dir.h>

#include "input_lines.h"

namespace {

using tq::fuzz::Check;

constexpr std::size_t Project = 1, History = 14;

auto Fields(const tq::TIDEcfg& c) {
  return std::tuple(c.InstallDir, c.ProjectFile, c.MarkInherited, c.UndoMax, c.EnvOptPage, tq::FontToText(c.WindowFont),
                    tq::FontToText(c.EditorFont), c.ShowLocCompName, c.ShowFootnotes, c.ShowGrid, c.UseEqEditor,
                    c.AutoPosForExtVars, c.RectLineStyle, c.ModelKind, c.History, c.MainLeft, c.MainTop, c.MainHeight,
                    c.MainWidth, c.MainMaximized, c.ColorOwn, c.ColorInherited, c.ColorOverridden, c.IconsAsText,
                    c.EqEditorTop, c.EqEditorLeft, c.EqEditorWidth, c.EqEditorHeight, c.EqEditorMaximized);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 8192) return 0;
  static tq::testing::TempDir dir("tq-fuzz-settings");
  const std::string file = dir.Write("TqWendor4.conf", std::string(reinterpret_cast<const char*>(data), size));
  auto setup = [](tq::RegistryStore& registry) {
    tq::TIDEcfg::Setup s;
    s.programPath = "/opt/tq/bin/tqide";
    s.registry = &registry;
    s.windowsDir = "/tmp";
    return s;
  };
  decltype(Fields(std::declval<tq::TIDEcfg>())) first;
  {
    const auto store = tq::SettingsRegistry::OpenFile(file);
    const tq::TIDEcfg cfg(setup(*store));
    first = Fields(cfg);
  }
  if (std::get<Project>(first).empty() && std::get<History>(first).empty())
    std::get<Project>(first) = "/opt/tq/Examples/BallExp/Ball_S.tqb";
  const auto store = tq::SettingsRegistry::OpenFile(file);
  const tq::TIDEcfg cfg(setup(*store));
  Check(Fields(cfg) == first);
  return 0;
}
