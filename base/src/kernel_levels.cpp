// Temporary levels and undo steps of an open base.
#include <algorithm>
#include <utility>

#include <tq/base/kernel.h>

#include "kernel_state.h"

namespace tq::kernel {

using detail::Base;
using detail::FindBase;
using Guard = detail::KernelGuard;

namespace {

// While a level that is the outermost goes: its entries' blocks are not handed back one by one,
// since the pool is emptied whole once no level is open (ReleaseTouchesWhenNoLevel).
class OutermostGoing {
 public:
  explicit OutermostGoing(Base& b) : b_(b), on_(b.levels.size() == 1) {
    if (on_) b_.touchPool.KeepFreedBlocks(true);
  }
  ~OutermostGoing() {
    if (on_) b_.touchPool.KeepFreedBlocks(false);
  }
  OutermostGoing(const OutermostGoing&) = delete;
  OutermostGoing& operator=(const OutermostGoing&) = delete;

 private:
  Base& b_;
  bool on_;
};

// Takes the innermost level off the base.
detail::Level PopLevel(Base& b) {
  detail::Level lv = std::move(b.levels.back());
  b.levels.pop_back();
  return lv;
}

// A saved level's first touches: the parent keeps its own and takes the inner ones it had not
// seen; at the outermost level they are forgotten. The level taken is gone when this returns.
void SaveInto(Base& b, detail::Level lv) {
  if (b.levels.empty()) {
    b.stepLog.clear();
    return;
  }
  // The smaller of the two goes into the larger, so that a long level saved into a short one costs
  // the short one's touches, not the long one's. The inner touches of records the parent created
  // (held after it opened) are not the parent's: it removes those records on a drop.
  detail::Level& parent = b.levels.back();
  auto& touches = parent.before;
  const TOID held = parent.highestAtOpen;
  if (touches.size() + parent.created.size() < lv.before.size()) {
    touches.swap(lv.before);
    for (std::uint32_t id : parent.created) touches.erase(id);
    for (auto& [id, before] : lv.before) touches.insert_or_assign(id, std::move(before));
  } else {
    // Above the parent's highest nothing existed when it opened: the parent removes it on a drop.
    // That also holds for a record placed by identifier in a gap the parent had never filled.
    for (auto& [id, before] : lv.before)
      if (id <= held)
        touches.try_emplace(id, std::move(before));
      else
        parent.created.push_back(id);
  }
  // Created inside the inner level is created after the parent opened too.
  if (parent.created.size() < lv.created.size()) parent.created.swap(lv.created);
  parent.created.insert(parent.created.end(), lv.created.begin(), lv.created.end());
}

// A dropped level's records back as they were when it opened. The level taken is gone when this
// returns.
void Restore(Base& b, detail::Level lv, std::vector<TOID>* restored) {
  for (auto& [id, before] : lv.before) {
    // A Save inside the level wrote its edits, so the restore must reach the file at the next Save.
    detail::Slot& slot = b.records.At(id);
    b.MarkDirty(id, slot);
    b.Put(id, slot, before);
    if (restored) restored->push_back(id);
  }
  // A record created again after its deletion is listed twice; one placed in a gap below an inner
  // level's highest can also have come to the map as absent, and is restored there already.
  std::sort(lv.created.begin(), lv.created.end());
  lv.created.erase(std::unique(lv.created.begin(), lv.created.end()), lv.created.end());
  for (std::uint32_t id : lv.created) {
    if (lv.before.contains(id)) continue;
    detail::Slot& slot = b.records.At(id);
    b.MarkDirty(id, slot);
    b.Put(id, slot, std::nullopt);
    if (restored) restored->push_back(id);
  }
  // Undo entries recorded inside the level would bring a dropped state back: forget them. The
  // steps stay, so that a window's count of its steps stays true; an emptied step undoes nothing.
  // The log holds just those entries, so the older history is never visited.
  for (std::size_t i = lv.logAtOpen; i < b.stepLog.size(); ++i) {
    auto [serial, id] = b.stepLog[i];
    detail::Step* step = b.FindStep(serial);
    if (!step) continue;  // undone or closed meanwhile
    auto it = step->before.find(id);
    if (it != step->before.end() && it->second.seq > lv.seqAtOpen) step->before.erase(it);
  }
  b.stepLog.resize(lv.logAtOpen);
  b.changed = lv.changedAtOpen;
  // Without a save since the level opened, every id first changed inside it is back to the state the
  // file holds: no longer a change, and its slot free to be given back with its page.
  if (b.dirtyClearings == lv.clearingsAtOpen) b.CleanDirtyFrom(lv.dirtyAtOpen);
}

}  // namespace

std::int32_t NextTQBTempLevel(std::int32_t h1, std::int32_t h2) {
  Guard g(detail::KernelMutex());
  Base* b = FindBase(h1, h2);
  if (!b) return 0;
  b->levels.push_back(detail::Level{detail::Touches(&b->touchPool),
                                    b->highestId,
                                    {},
                                    b->changed,
                                    b->seq,
                                    b->stepLog.size(),
                                    b->dirty.size(),
                                    b->dirtyClearings});
  return std::int32_t(b->levels.size());
}

std::int32_t SaveTQBTempLevel(std::int32_t h1, std::int32_t h2) {
  Guard g(detail::KernelMutex());
  Base* b = FindBase(h1, h2);
  if (!b || b->levels.empty()) return 0;
  auto depth = std::int32_t(b->levels.size());
  OutermostGoing going(*b);
  SaveInto(*b, PopLevel(*b));
  b->ReleaseTouchesWhenNoLevel();
  return depth;
}

std::int32_t DelTQBTempLevel(std::int32_t h1, std::int32_t h2, std::vector<TOID>* restored) {
  Guard g(detail::KernelMutex());
  if (restored) restored->clear();
  Base* b = FindBase(h1, h2);
  if (!b || b->levels.empty()) return 0;
  auto depth = std::int32_t(b->levels.size());
  OutermostGoing going(*b);
  Restore(*b, PopLevel(*b), restored);
  b->ReleaseTouchesWhenNoLevel();
  return depth;
}

std::int32_t tqbNextUndo(std::int32_t h1, std::int32_t h2, Owner owner) {
  Guard g(detail::KernelMutex());
  Base* b = FindBase(h1, h2);
  if (!b) return 0;
  detail::Step step;
  step.owner = owner;
  step.serial = ++b->stepSerial;
  b->steps.push_back(std::move(step));
  b->currentStep = b->stepSerial;
  return std::int32_t(std::count_if(b->steps.begin(), b->steps.end(), [&](const auto& s) { return s.owner == owner; }));
}

void tqbExecUndo(std::int32_t h1, std::int32_t h2, Owner owner, std::vector<TOID>* restored) {
  Guard g(detail::KernelMutex());
  if (restored) restored->clear();
  Base* b = FindBase(h1, h2);
  if (!b) return;
  auto it = std::find_if(b->steps.rbegin(), b->steps.rend(), [&](const auto& s) { return s.owner == owner; });
  if (it == b->steps.rend()) return;
  detail::Step step = std::move(*it);
  b->steps.erase(std::next(it).base());
  if (b->currentStep == step.serial) b->currentStep = 0;
  // The restores are changes like any other, but belong to no step: they still go into an open
  // level and into what the next Save writes.
  std::uint64_t current = std::exchange(b->currentStep, 0);
  if (restored) restored->reserve(step.before.size());
  for (auto& [id, entry] : step.before) {
    detail::Slot& slot = b->records.At(id);
    b->Touch(id, slot);
    b->Put(id, slot, entry.before);
    if (restored) restored->push_back(id);
  }
  b->currentStep = current;
}

std::int32_t tqbCloseUndo(std::int32_t h1, std::int32_t h2, Owner owner) {
  Guard g(detail::KernelMutex());
  Base* b = FindBase(h1, h2);
  if (!b) return 0;
  bool current = false;
  auto n = std::erase_if(b->steps, [&](const auto& s) {
    if (s.owner != owner) return false;
    current = current || s.serial == b->currentStep;
    return true;
  });
  if (current) b->currentStep = 0;
  return std::int32_t(n);
}

}  // namespace tq::kernel
