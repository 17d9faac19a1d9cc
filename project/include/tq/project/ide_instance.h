#pragma once
// Component instances and links as the environment checks them. An instance that overrides an
// inherited instance (its Reference names that one) takes over what it does not change; both
// checks add one item with nested items to the caller's list and never raise.
#include <cstdint>

#include <tq/lang/typeptr.h>
#include <tq/model/diagnostics.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/instances.h>
#include <tq/model/variables.h>

namespace tq {

// The failures inside the instance and link checks; they carry the item's message and never leave
// the checks.
class TideDevInstExc : public TideException {
 public:
  using TideException::TideException;
};
class TideLinkExc : public TideException {
 public:
  using TideException::TideException;
};

class TideDevInst : public TDevInst {
  TQ_STORED_CLASS(TideDevInst)

 public:
  // Attribute bit of an overriding instance that keeps its own block layout and name position.
  static constexpr std::int32_t OwnLayoutBit = 0x4;

  explicit TideDevInst(d_Database* db) : TDevInst(db) {}

  // The inherited load, then ResolveOverride.
  void Load() override;
  // When the instance overrides an inherited one (followed to the end of the chain, each met once):
  // its name and class reference; without OwnLayoutBit also its name position and a copy of its
  // block layout that has no id of its own, so it is never written as this instance's.
  void ResolveOverride();

  // Appends an item when the instance fails: a class that does not load, actual parameters whose
  // values do not load or that set nothing (removed instead, with their values, while CheckMode is
  // not 0). Port records whose class port no longer loads are removed and the instance written;
  // the base is not saved.
  bool Check(TErrorList& items);

 protected:
  ~TideDevInst() override = default;
};

class TideLink : public TLink {
  TQ_STORED_CLASS(TideLink)

 public:
  explicit TideLink(d_Database* db) : TLink(db) {}

  // Appends an item when the link fails: a port that is null or does not load, ends that are not
  // one delivering and one receiving, types or signal parameters that do not fit.
  bool Check(TErrorList& items);
  // Both ports vector or matrix (or one of them numeric) with equal row and column counts, the
  // rows and the columns of each evaluated with the class scope of its instance current (so a size
  // given by a class parameter takes the instance's value); for a port of the class itself
  // (instance null) the current context.
  static bool CheckEndTypes(TDevInst* sourceInstance, TDevInst* targetInstance, TVariable* targetPort,
                            TVariable* sourcePort);
  // At an instance, every port but an input delivers; at the class's own port, an input delivers.
  static bool IsDeliveringEnd(TOID instance, TVariable* port);

 protected:
  ~TideLink() override = default;
};

}  // namespace tq
