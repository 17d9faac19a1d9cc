/*
 * Keeps what editor windows share: their undo steps, refreshing, alignment of selected elements
 * and remembered bounds. The desk numbers each window at construction, and that number marks its
 * undo steps in the base and addresses messages to it. Steps are counted twice, per window and for
 * the desk, so a change to one count must be matched in the other.
 */
#include <tq/project/editor_window.h>

#include <locale>

#include <tq/base/checked.h>
#include <tq/base/database.h>
#include <tq/base/exceptions.h>
#include <tq/project/editor_desk.h>

namespace tq {

EditorWindowCore::EditorWindowCore(EditorDesk& desk) : desk_(desk), id_(desk.Enter(this)) {
  startsMaximised_ = desk_.Settings().WinMax();
}

// The undo steps are closed while the window is still known to the desk; leaving the desk comes
// last, even after an exception above.
EditorWindowCore::~EditorWindowCore() {
  try {
    if (base_ != nullptr && desk_.Messages().MainWindowExists()) {
      ClearUndo();
      desk_.Messages().PostToMain(MsgApplyCommandStates, 0, 0);
    }
  } catch (...) {
    // A window always closes; what the base refuses here it keeps until the base is closed.
  }
  desk_.CopyBuffer().ForgetWindow(this);
  desk_.Leave(this);
}

void EditorWindowCore::BeginUndoStep() {
  if (base_ == nullptr) return;
  base_->Levels().NextUndo(id_);
  ++undoCount_;
  desk_.AddUndoSteps(1);
  desk_.Settings().SetCanUndo(true);
  desk_.Messages().PostToMain(MsgApplyCommandStates, 0, 0);
}

void EditorWindowCore::Undo() {
  // Only a step of this window is taken back: without one the base's undo is not asked at all.
  if (base_ == nullptr || undoCount_ == 0) return;
  // While set, Refresh posts nothing, so changes made by the undo cause no messages of their own.
  // It is cleared on both ways out, and a failed undo leaves the step counts as they were.
  undoRunning_ = true;
  try {
    base_->Levels().ExecUndo(id_);
    if (class_) class_->Refresh();
  } catch (...) {
    undoRunning_ = false;
    throw;
  }
  undoRunning_ = false;
  AfterUndoChange();
  desk_.Messages().PostToMain(MsgApplyCommandStates, 0, 0);
  Refresh();
}

void EditorWindowCore::DropUndoStep() {
  if (base_ == nullptr || undoCount_ == 0) return;
  base_->Levels().CancelUndoStep(id_);
  AfterUndoChange();
  desk_.Messages().PostToMain(MsgApplyCommandStates, 0, 0);
}

void EditorWindowCore::AfterUndoChange() {
  --undoCount_;
  desk_.AddUndoSteps(-1);
  desk_.Settings().SetCanUndo(undoCount_ > 0);
}

void EditorWindowCore::ClearUndo() {
  if (base_ == nullptr) return;
  // The base reports how many steps it closed; that number, not the window's own count, is taken
  // off both counters.
  const std::int32_t closed = base_->Levels().CloseUndo(id_);
  undoCount_ -= closed;
  desk_.AddUndoSteps(-closed);
  desk_.Settings().SetCanUndo(desk_.UndoLevelCount() > 0);
}

void EditorWindowCore::Refresh() {
  if (!undoRunning_) desk_.Messages().PostToWindow(id_, MsgRefresh, 0, 0);
}

void EditorWindowCore::AlignSelection(int horizontal, int vertical) {
  if (selection_.empty()) return;
  // One step covers the whole selection, so a single Undo takes back the alignment.
  BeginUndoStep();
  // The reference is taken before anything moves: the first element is set again too.
  const RectElement& first = *selection_.front();
  const std::int32_t l = first.Left(), t = first.Top(), w = first.Width(), h = first.Height();
  // The value each direction sets, worked out only for the direction asked for.
  auto target = [](int mode, std::int32_t start, std::int32_t size) -> std::int32_t {
    switch (mode) {
      case 1: return start;
      // With start 10 and size 25, mode 2 gives 10 + 12 = 22 and mode 3 gives 35.
      case 2: return CheckedAdd(start, size / 2);
      case 3: return CheckedAdd(start, size);
      case 4: return size;
      default: return 0;
    }
  };
  const std::int32_t x = target(horizontal, l, w), y = target(vertical, t, h);
  for (RectElement* e : selection_) {
    switch (horizontal) {
      case 1: e->SetLeft(x); break;
      case 2: e->SetCenterX(x); break;
      case 3: e->SetRight(x); break;
      case 4: e->SetWidth(x); break;
      default: break;
    }
    switch (vertical) {
      case 1: e->SetTop(y); break;
      case 2: e->SetCenterY(y); break;
      case 3: e->SetBottom(y); break;
      case 4: e->SetHeight(y); break;
      default: break;
    }
  }
}

void EditorWindowCore::WMSysCommand(std::uint32_t command, const std::function<void()>& platform) {
  // Bounds are saved before the platform maximises, while they are still the normal ones, and
  // restored only after it has acted.
  if (command == ScMaximize)
    for (EditorWindowCore* w : desk_.Windows()) w->SaveBounds();
  if (platform) platform();
  if (command == ScRestore) {
    for (EditorWindowCore* w : desk_.Windows()) w->RestoreBounds();
    desk_.Settings().SetWinMax(false);
  }
}

// Compares by the global locale's collation, not by bytes; names that collate equal are not before
// each other, as sorting requires.
bool EditorWindowCore::NameBefore(const std::string& a, const std::string& b) {
  const auto& collate = std::use_facet<std::collate<char>>(std::locale());
  return collate.compare(a.data(), a.data() + a.size(), b.data(), b.data() + b.size()) < 0;
}

}  // namespace tq
