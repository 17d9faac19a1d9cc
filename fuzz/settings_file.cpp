// Reads arbitrary bytes as the person's configuration file. Checks: the configuration is made
// without a crash or a hang, whatever the file holds; what it writes back at the end reads back as
// the same configuration (but for the example project, which a reading without a project and
// without history chooses).
#include <cstdint>
#include <string>

#include <tq/platform/ide_cfg.h>
#include <tq/platform/settings_registry.h>
#include <tq/testing/ide_cfg_fields.h>
#include <tq/testing/temp_dir.h>

#include "input_lines.h"

namespace {

using tq::fuzz::Check;
using tq::testing::IdeCfgFields;
using tq::testing::IdeCfgHistoryField;
using tq::testing::IdeCfgProjectField;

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
  decltype(IdeCfgFields(std::declval<tq::TIDEcfg>())) first;
  {
    const auto store = tq::SettingsRegistry::OpenFile(file);
    const tq::TIDEcfg cfg(setup(*store));
    first = IdeCfgFields(cfg);
  }
  if (std::get<IdeCfgProjectField>(first).empty() && std::get<IdeCfgHistoryField>(first).empty())
    std::get<IdeCfgProjectField>(first) = "/opt/tq/Examples/BallExp/Ball_S.tqb";
  const auto store = tq::SettingsRegistry::OpenFile(file);
  const tq::TIDEcfg cfg(setup(*store));
  Check(IdeCfgFields(cfg) == first);
  return 0;
}
