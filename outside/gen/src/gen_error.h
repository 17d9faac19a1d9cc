#pragma once
// A refusal of the generator: the full text of one of its messages. Who raises it knows the message;
// who catches it adds where it was (the node, the class, the element).
#include <string>

#include <tq/base/exceptions.h>
#include <tq/gen/messages.h>

namespace tq::gen {

class GenError : public Exception {
 public:
  GenError(msg::Number number, const std::string& text) : Exception(text), number_(number) {}
  msg::Number Number() const { return number_; }
  // Where it happened: the node and class ("model.r1 (Resistor)"); set by the first catcher that
  // knows.
  const std::string& Where() const { return where_; }
  void SetWhereOnce(const std::string& where) {
    if (where_.empty()) where_ = where;
  }

 private:
  msg::Number number_;
  std::string where_;
};

[[noreturn]] inline void Refuse(msg::Number n, std::initializer_list<std::string_view> args) {
  throw GenError(n, Message(n, args));
}

}  // namespace tq::gen
