#pragma once
// The exceptions of the expression language and its numbered message table.
#include <string>
#include <string_view>

#include <tq/base/exceptions.h>

namespace tq {

// An error in an expression: a Russian message, raised by the nodes, the name contexts and the parser.
class TExpError : public Exception {
 public:
  using Exception::Exception;
};

// An identifier that no context resolves. The message is the text, a zero character, the name and
// "|" (the zero stays inside the message; what() stops at it, so read Message()).
class TunknIdException : public TExpError {
 public:
  TunknIdException(const std::string& text, const std::string& name)
      : TExpError(text), message_(text + std::string(1, '\0') + name + "|"), name_(name) {}
  const std::string& Message() const { return message_; }
  const std::string& Name() const { return name_; }

 private:
  std::string message_;
  std::string name_;
};

// The numbered messages of the language (0..33; 28 and numbers outside have no text: "").
std::string_view ExpMessage(int n);
inline constexpr int ExpMessageCount = 34;

// Message numbers used by name.
namespace expmsg {
inline constexpr int Invalid = 0;          // "Неверное выражение"
inline constexpr int IncompatibleTypes = 3;
inline constexpr int UnknownIdent = 4;
inline constexpr int MatrixElementsNumeric = 10;
inline constexpr int InvalidIndex = 12;
inline constexpr int IndexNotInteger = 13;
inline constexpr int IndexRange = 14;
inline constexpr int InvalidLiteral = 17;
inline constexpr int InvalidMatrix = 18;
inline constexpr int MatrixBadElement = 19;
inline constexpr int BadFunctionCall = 20;
inline constexpr int NoConditionalHere = 25;
}  // namespace expmsg

}  // namespace tq
