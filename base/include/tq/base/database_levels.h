#pragma once
// The temporary levels and undo steps of a base over the kernel's: the Modified bookkeeping per
// level, and the calls back into the base at each step. A part of the database
// (d_Database::Levels).
#include <cstdint>
#include <vector>

#include <tq/base/kernel.h>
#include <tq/base/oid.h>

namespace tq {

class DatabaseLevels {
 public:
  // What the levels ask of the base they belong to.
  class Owner {
   public:
    // The base's hooks of a level opened, and of the innermost one closed (kept or dropped);
    // level and remaining are the kernel's counts.
    virtual void LevelOpened(std::int32_t level) = 0;
    virtual void LevelClosed(std::int32_t remaining, bool kept) = 0;
    // The outermost level closed: the object space's deferred work.
    virtual void OutermostLevelClosed(bool kept) = 0;
    // Whether an undo step must tell which identifiers it gave back, and what follows the step.
    virtual bool WantsRestored() const = 0;
    virtual void UndoDone(const std::vector<TOID>& restored) = 0;
    // The base's Modified state.
    virtual bool LevelModified() const = 0;
    virtual void SetLevelModified(bool value) = 0;

   protected:
    ~Owner() = default;
  };

  // h1 and h2: the base's kernel handles, read at each call.
  DatabaseLevels(Owner& owner, const std::int32_t& h1, const std::int32_t& h2) : owner_(owner), h1_(h1), h2_(h2) {}
  DatabaseLevels(const DatabaseLevels&) = delete;
  DatabaseLevels& operator=(const DatabaseLevels&) = delete;

  // Opens a level (its number); no notice is posted inside one.
  std::int32_t Open();
  // Closes the innermost level, keeping or dropping its changes.
  void Save();
  void Drop();
  bool Inside() const { return inside_; }
  std::size_t Depth() const { return modifiedBefore_.size(); }
  // The base closed: its kernel levels went with the handles.
  void Reset();

  std::int32_t NextUndo(kernel::Owner owner);
  void ExecUndo(kernel::Owner owner);
  void CancelUndoStep(kernel::Owner owner);
  std::int32_t CloseUndo(kernel::Owner owner);

 private:
  Owner& owner_;
  const std::int32_t& h1_;
  const std::int32_t& h2_;
  bool inside_ = false;
  // Per open level, the Modified state of the base when it was opened.
  std::vector<bool> modifiedBefore_;
};

}  // namespace tq
