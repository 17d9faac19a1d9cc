// Temporary levels and undo steps of the database over the kernel's: the Modified bookkeeping per
// level, the hooks the project database overrides, the object space's deferred work and the
// change notice.
#include <tq/base/database.h>
#include <tq/base/kernel.h>

namespace tq {

std::int32_t d_Database::NextTempLevel() {
  std::int32_t level = kernel::NextTQBTempLevel(h1_, h2_);
  TempLevelOpened(level);
  inTempLevel_ = true;
  levelStack_.push_back(modified_);
  SetModified(false);
  return level;
}

void d_Database::SaveTempLevel() {
  std::int32_t n = kernel::SaveTQBTempLevel(h1_, h2_);
  TempLevelSaved(n);
  inTempLevel_ = n > 1;
  if (dependence_ && n <= 1) SpaceLevelEnded(true);
  // A close with nothing pushed has no saved value to restore.
  bool saved = false;
  if (!levelStack_.empty()) {
    saved = levelStack_.back();
    levelStack_.pop_back();
  }
  SetModified(saved || modified_);
}

void d_Database::DelTempLevel() {
  std::int32_t n = kernel::DelTQBTempLevel(h1_, h2_);
  TempLevelDropped(n);
  inTempLevel_ = n > 1;
  if (dependence_ && n <= 1) SpaceLevelEnded(false);
  bool saved = modified_;
  if (!levelStack_.empty()) {
    saved = levelStack_.back();
    levelStack_.pop_back();
  }
  SetModified(saved);
}

std::int32_t d_Database::NextUndo(kernel::Owner owner) { return kernel::tqbNextUndo(h1_, h2_, owner); }

void d_Database::ExecUndo(kernel::Owner owner) {
  kernel::tqbExecUndo(h1_, h2_, owner);
  AfterUndo();
  if (dependence_) SpaceRefreshAll();
  NotifyChanged(IsChanged());
}

void d_Database::CancelUndoStep(kernel::Owner owner) {
  SetModified(true);
  kernel::tqbExecUndo(h1_, h2_, owner);
}

std::int32_t d_Database::CloseUndo(kernel::Owner owner) { return kernel::tqbCloseUndo(h1_, h2_, owner); }

}  // namespace tq
