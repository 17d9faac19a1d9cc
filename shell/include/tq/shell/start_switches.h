#pragma once
// What the environment's command line asks of it: the trace log (switch "LOG"), only a version
// answer to another program's window (switch "VER" with that window's id), and the project to open
// (the last plain argument).
#include <string>
#include <string_view>

#include <tq/base/strings_buffer.h>
#include <tq/platform/window_ids.h>

namespace tq {

// The value of the switch as the environment reads its own: from element 1 on, the first switch
// that is "/" or "-" and the name (ASCII case ignored) gives "TRUE" when it ends there, else the
// rest after the name and one separator character, upper-cased ("/LOG=true" gives "TRUE"); "" when
// no element matches. An element beginning with "/" is a switch only when no further "/" follows
// (a path "/version/p.tqb" is a project, not the version query); one beginning with "-" always is.
std::string StartSwitch(const TStrings& args, std::string_view name);

struct StartSwitches {
  bool log = false;                   // LOG is "TRUE"
  bool versionQuery = false;          // VER has a value: answer the version and end
  WindowId versionTarget = NoWindow;  // the value as a decimal number; none when it is no number
  std::string project;                // the last argument after the program that is no switch; "" when none
};

StartSwitches ReadStartSwitches(const TStrings& args);

}  // namespace tq
