#pragma once
// The generator's own messages: Russian texts of one numbered table, as the rest of the run-time
// interface. Warnings do not fail a build; every other message does.
#include <initializer_list>
#include <string>
#include <string_view>

namespace tq::gen {

namespace msg {
enum Number : int {
  InputNotConnected = 1,  // warning
  DefinedTwice = 2,
  RecursiveStructure = 3,
  NeedsDifferentiation = 4,
  UnsupportedFunction = 5,
  NoInitialNode = 6,
  SizeNotComputable = 7,
  NeverFires = 8,    // warning
  RealEquality = 9,  // warning
  LocalClassOutside = 10,
  ClassNotFound = 11,
  Internal = 12,
  UnsupportedConstruct = 13,
  AnalysisFailed = 14,
  InitialCycle = 15,
};
}  // namespace msg

// The text of message n with its places ("%s", "%d") filled by the arguments in order.
std::string Message(msg::Number n, std::initializer_list<std::string_view> args = {});
// True for the messages that are warnings.
bool IsWarning(msg::Number n);

}  // namespace tq::gen
