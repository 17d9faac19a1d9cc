// Temporary levels and undo steps of the database over the kernel's: the Modified bookkeeping per
// level, the hooks the project database overrides, the object space's deferred work and the
// change notice.
#include <exception>
#include <vector>

#include <tq/base/database.h>
#include <tq/base/kernel.h>

namespace tq {

std::int32_t d_Database::NextTempLevel() {
  std::int32_t level = kernel::NextTQBTempLevel(h1_, h2_);
  // Should the hook raise, the kernel's level is open all the same: keep the bookkeeping in step
  // with it, then pass the error on.
  std::exception_ptr failure;
  try {
    TempLevelOpened(level);
  } catch (...) {
    failure = std::current_exception();
  }
  inTempLevel_ = true;
  levelStack_.push_back(modified_);
  SetModified(false);  // no notice is posted inside a level
  if (failure) std::rethrow_exception(failure);
  return level;
}

namespace {

template <typename F>
void Collect(std::exception_ptr& failure, F&& f) {
  try {
    f();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
}

}  // namespace

// The close of the innermost level, kept or dropped. A failing hook or deferred work must not leave
// the level counted as open here when the kernel has closed it (InTempLevel would stay true and no
// notice would ever be posted again): the bookkeeping is finished first, then the first failure
// passes to the caller.
void d_Database::SaveTempLevel() {
  std::int32_t n = kernel::SaveTQBTempLevel(h1_, h2_);
  std::exception_ptr failure;
  Collect(failure, [&] { TempLevelSaved(n); });
  inTempLevel_ = n > 1;
  if (dependence_ && n <= 1) Collect(failure, [&] { SpaceLevelEnded(true); });
  // A close with nothing pushed has no saved value to restore.
  bool saved = false;
  if (!levelStack_.empty()) {
    saved = levelStack_.back();
    levelStack_.pop_back();
  }
  SetModified(saved || modified_);
  if (failure) std::rethrow_exception(failure);
}

void d_Database::DelTempLevel() {
  std::int32_t n = kernel::DelTQBTempLevel(h1_, h2_);
  std::exception_ptr failure;
  Collect(failure, [&] { TempLevelDropped(n); });
  inTempLevel_ = n > 1;
  if (dependence_ && n <= 1) Collect(failure, [&] { SpaceLevelEnded(false); });
  // The dropped level's changes no longer count.
  bool saved = modified_;
  if (!levelStack_.empty()) {
    saved = levelStack_.back();
    levelStack_.pop_back();
  }
  SetModified(saved);
  if (failure) std::rethrow_exception(failure);
}

std::int32_t d_Database::NextUndo(kernel::Owner owner) { return kernel::tqbNextUndo(h1_, h2_, owner); }

void d_Database::ExecUndo(kernel::Owner owner) {
  // Only what the step gave back is reloaded: the cost follows the step, not the instances held.
  std::vector<TOID> restored;
  kernel::tqbExecUndo(h1_, h2_, owner, dependence_ ? &restored : nullptr);
  AfterUndo();
  if (dependence_) SpaceRefreshRestored(restored);
  NotifyChanged(IsChanged());
}

void d_Database::CancelUndoStep(kernel::Owner owner) {
  SetModified(true);
  kernel::tqbExecUndo(h1_, h2_, owner);
}

std::int32_t d_Database::CloseUndo(kernel::Owner owner) { return kernel::tqbCloseUndo(h1_, h2_, owner); }

}  // namespace tq
