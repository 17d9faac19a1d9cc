#pragma once
// What the translation asks of the person at the screen: a warning, a yes-or-no question and the
// choice of unknowns. The environment installs a window-backed implementation; without one nothing
// is shown and the questions answer no.
#include <cstdint>
#include <string>

#include <tq/lang/typeptr.h>

namespace tq {

class IUserPrompts {
 public:
  virtual ~IUserPrompts() = default;
  virtual void Warn(const std::string& caption, const std::string& text) = 0;
  virtual bool AskYesNo(const std::string& caption, const std::string& text) = 0;
  // Offers the free variables and the ones chosen so far (references, not owned); the person may
  // move entries between the two lists. True when a choice of exactly count unknowns was confirmed:
  // chosen then holds it.
  virtual bool ChooseUnknowns(TtqExpList& free, TtqExpList& chosen, std::int32_t count) = 0;
};

}  // namespace tq
