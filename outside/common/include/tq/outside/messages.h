#pragma once
// The messages of the outside programs are Russian texts from one numbered table per program, as
// the rest of the run-time interface; this is the table of what they share, and the filling of a
// text's "%s" places.
#include <initializer_list>
#include <string>
#include <string_view>

namespace tq::outside {

// The pattern with each "%s" replaced by the next argument (a "%s" beyond the arguments stays).
std::string FormatMessage(std::string_view pattern, std::initializer_list<std::string_view> args);

namespace msg {
enum Common : int {
  UnknownSwitch = 1,
  RepeatedSwitch = 2,
  SwitchWithoutValue = 3,
  ExtraArgument = 4,
  MissingArgument = 5,
  FileNotFound = 6,
  InternalError = 7,
  CannotWrite = 8,
};
}  // namespace msg

// The text of a shared message, filled with the arguments.
std::string Message(msg::Common number, std::initializer_list<std::string_view> args = {});
inline std::string Message(msg::Common number, std::string_view arg) { return Message(number, {arg}); }

}  // namespace tq::outside
