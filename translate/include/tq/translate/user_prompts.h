#pragma once
// What the translation asks of the person at the screen: the message boxes of every library (a
// warning, a yes-or-no question) and the choice of unknowns. The environment installs a
// window-backed implementation; without one nothing is shown and the questions answer no.
#include <cstdint>

#include <tq/base/notice.h>
#include <tq/lang/typeptr.h>

namespace tq {

class IUserPrompts : public UserNotice {
 public:
  // Offers the free variables and the ones chosen so far (references, not owned); the person may
  // move entries between the two lists. True when a choice of exactly count unknowns was confirmed:
  // chosen then holds it.
  virtual bool ChooseUnknowns(TtqExpList& free, TtqExpList& chosen, std::int32_t count) = 0;
};

}  // namespace tq
