#include <tq/shell/start_switches.h>

#include <charconv>

#include <tq/base/cmdline.h>

namespace tq {

namespace {

// A switch begins with "-", or with "/" when no further "/" follows: on this system a path begins
// with "/" too, and a project's path must neither be lost nor read as a switch.
bool IsSwitch(const std::string& element) {
  if (element.empty()) return false;
  if (element[0] == '-') return true;
  return element[0] == '/' && element.find('/', 1) == std::string::npos;
}

}  // namespace

std::string StartSwitch(const TStrings& args, std::string_view name) {
  TStrings switches;
  for (std::size_t i = 0; i < args.size(); ++i)
    if (i == 0 || IsSwitch(args[i])) switches.push_back(args[i]);
  const std::string value = GetCmdSwitch(switches, name);
  // The switch routine gives a bare switch as "TRUE" and otherwise the whole rest, separator
  // included.
  return value.empty() || value == "TRUE" ? value : value.substr(1);
}

StartSwitches ReadStartSwitches(const TStrings& args) {
  StartSwitches s;
  s.log = StartSwitch(args, "LOG") == "TRUE";
  const std::string ver = StartSwitch(args, "VER");
  if (!ver.empty()) {
    s.versionQuery = true;
    WindowId id = NoWindow;
    const auto [end, ec] = std::from_chars(ver.data(), ver.data() + ver.size(), id);
    if (ec == std::errc() && end == ver.data() + ver.size() && id > 0) s.versionTarget = id;
  }
  for (std::size_t i = 1; i < args.size(); ++i)
    if (!IsSwitch(args[i])) s.project = args[i];
  return s;
}

}  // namespace tq
