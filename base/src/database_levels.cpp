// Temporary levels and undo steps of a base over the kernel's: the Modified bookkeeping per level
// and the calls back into the base (its hooks, the object space's deferred work, the change
// notice).
#include <exception>
#include <vector>

#include <tq/base/database_levels.h>
#include <tq/base/kernel.h>

namespace tq {

std::int32_t DatabaseLevels::Open() {
  std::int32_t level = kernel::NextTQBTempLevel(h1_, h2_);
  // Should the hook raise, the kernel's level is open all the same: keep the bookkeeping in step
  // with it, then pass the error on.
  std::exception_ptr failure;
  try {
    owner_.LevelOpened(level);
  } catch (...) {
    failure = std::current_exception();
  }
  inside_ = true;
  modifiedBefore_.push_back(owner_.LevelModified());
  owner_.SetLevelModified(false);  // no notice is posted inside a level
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
// the level counted as open here when the kernel has closed it (Inside would stay true and no
// notice would ever be posted again): the bookkeeping is finished first, then the first failure
// passes to the caller.
void DatabaseLevels::Save() {
  std::int32_t n = kernel::SaveTQBTempLevel(h1_, h2_);
  std::exception_ptr failure;
  Collect(failure, [&] { owner_.LevelClosed(n, true); });
  inside_ = n > 1;
  if (n <= 1) Collect(failure, [&] { owner_.OutermostLevelClosed(true); });
  // A close with nothing pushed has no saved value to restore.
  bool saved = false;
  if (!modifiedBefore_.empty()) {
    saved = modifiedBefore_.back();
    modifiedBefore_.pop_back();
  }
  owner_.SetLevelModified(saved || owner_.LevelModified());
  if (failure) std::rethrow_exception(failure);
}

void DatabaseLevels::Drop() {
  std::int32_t n = kernel::DelTQBTempLevel(h1_, h2_);
  std::exception_ptr failure;
  Collect(failure, [&] { owner_.LevelClosed(n, false); });
  inside_ = n > 1;
  if (n <= 1) Collect(failure, [&] { owner_.OutermostLevelClosed(false); });
  // The dropped level's changes no longer count.
  bool saved = owner_.LevelModified();
  if (!modifiedBefore_.empty()) {
    saved = modifiedBefore_.back();
    modifiedBefore_.pop_back();
  }
  owner_.SetLevelModified(saved);
  if (failure) std::rethrow_exception(failure);
}

void DatabaseLevels::Reset() {
  modifiedBefore_.clear();
  inside_ = false;
}

std::int32_t DatabaseLevels::NextUndo(kernel::Owner owner) { return kernel::tqbNextUndo(h1_, h2_, owner); }

void DatabaseLevels::ExecUndo(kernel::Owner owner) {
  // Only what the step gave back is reloaded: the cost follows the step, not the instances held.
  std::vector<TOID> restored;
  kernel::tqbExecUndo(h1_, h2_, owner, owner_.WantsRestored() ? &restored : nullptr);
  owner_.UndoDone(restored);
}

void DatabaseLevels::CancelUndoStep(kernel::Owner owner) {
  owner_.SetLevelModified(true);
  kernel::tqbExecUndo(h1_, h2_, owner);
}

std::int32_t DatabaseLevels::CloseUndo(kernel::Owner owner) { return kernel::tqbCloseUndo(h1_, h2_, owner); }

}  // namespace tq
