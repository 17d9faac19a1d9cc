#pragma once
// The text compiler's own messages (Russian, like the rest of the run-time interface). Messages of
// the project's parsers are passed on as they are.
#include <initializer_list>
#include <string>
#include <string_view>

namespace tq::tqlc {

namespace msg {
enum Number : int {
  Expected = 1,  // "Ожидается %s": the token or construct in double quotes
  TextAfterPackage = 2,
  EndNameDiffers = 3,
  ClassDefinedTwice = 4,
  UnknownClass = 5,
  PackageNotFound = 6,
  InheritanceCycle = 7,
  UnknownState = 8,
  UnknownPort = 9,
  InheritedElementMissing = 10,
  BadPragma = 11,
  EquationsInHybridClass = 12,
  ChartInContinuousClass = 13,
  InitialNodeNotUnique = 14,
  ElseTwice = 15,
  ModelNotOfClassModel = 16,
  InternalError = 17,
  TriggersTwice = 18,
  PackageNotImported = 19,  // its constants or functions could not be copied
  NestingTooDeep = 20,
  NoSuchMember = 21,
  ValueTypeMismatch = 22,
  NoTextFile = 23,
  NoTemplate = 24,
  ZeroByte = 25,
  OwnEquationsReplaceInherited = 26,
  WhenNotBoolean = 27,
  AfterNotReal = 28,
  GuardOfWrongType = 29,
};
}  // namespace msg

// The text of the message, each "%s" filled with the next argument.
std::string Message(msg::Number number, std::initializer_list<std::string_view> args = {});

// A token or construct as message 1 names it: in double quotes.
std::string Quoted(std::string_view text);

}  // namespace tq::tqlc
