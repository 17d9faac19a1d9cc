#pragma once
// The base of the environment's editor windows, without the window itself: the editor's Qt windows
// wrap it. Every window keeps its own undo history inside the base's undo steps, owned by the
// window's number, so that Undo in one window never takes back what another did; it aligns the
// selected diagram elements, remembers its bounds for maximising and restoring all editor windows
// together, and asks itself to reload by a posted message. The element commands the main window
// routes to the active window are virtual operations here.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <tq/base/object.h>
#include <tq/project/editor_services.h>
#include <tq/project/ide_class.h>
#include <tq/translate/win_templ.h>

namespace tq {

class EditorDesk;
class IniFile;

class EditorWindowCore : public TideWinTempl {
 public:
  // A window's place on the screen.
  struct Bounds {
    std::int32_t left = 0, top = 0, height = 200, width = 300;
    bool operator==(const Bounds&) const = default;
  };

  // Joins the desk; opens maximised (StartsMaximised) while the project's option asks for it.
  explicit EditorWindowCore(EditorDesk& desk);
  // With a base and while the main window exists, the window's undo steps are closed (as
  // ClearUndo) and the main window is told; the copy buffer forgets the window; it leaves the desk.
  ~EditorWindowCore() override;
  EditorWindowCore(const EditorWindowCore&) = delete;
  EditorWindowCore& operator=(const EditorWindowCore&) = delete;

  WindowId Id() const { return id_; }
  EditorDesk& Desk() const { return desk_; }
  bool StartsMaximised() const { return startsMaximised_; }

  // --- What the window edits ----------------------------------------------------------------------
  d_Database* Base() const { return base_; }
  void SetBase(d_Database* base) { base_ = base; }
  TideADOClass* EditedClass() const { return class_.get(); }
  void SetEditedClass(Owned<TideADOClass> cls) { class_ = std::move(cls); }
  // The selected diagram elements (not owned), in the order they were selected.
  std::vector<RectElement*>& Selection() { return selection_; }

  // Set by a subclass that loads its desktop and was the active window.
  std::uint8_t onTop = 0;
  // The availability of the window's own element commands, kept by subclasses for their menus.
  std::uint8_t canEdit = 0, canAdd = 0, canInsert = 0, canDelete = 0;

  // --- Undo steps of the window -----------------------------------------------------------------------
  // Steps of this window not undone, dropped or closed yet.
  std::int32_t UndoCount() const { return undoCount_; }
  bool UndoRunning() const { return undoRunning_; }
  // Opens a step owned by this window before a change; the counts grow, Undo is available and the
  // main window is told. Nothing without a base.
  void BeginUndoStep() override;
  // Takes back this window's last step: the edited class is read again, the counts go down, Undo
  // stays available while this window has steps, the main window is told and the window asked to
  // reload. Nothing while the window has no step. A failing undo changes no count and passes on.
  virtual void Undo();
  // Takes back this window's last step without reloading (an edit abandoned); nothing while the
  // window has no step.
  void DropUndoStep();
  // Closes every step of this window (they can no longer be undone); Undo stays available while
  // any window has steps.
  void ClearUndo();
  // Posts the reload message to the window, unless an undo of this window is running.
  void Refresh() override;

  // --- Element commands (the main window routes them to the active window) ---------------------------
  virtual void AddElement() = 0;
  virtual bool InsertElement() = 0;
  // silent: no question, and the stored object stays (a cut).
  virtual bool DeleteElement(bool silent) = 0;
  virtual bool EditElement(int mode) = 0;
  virtual bool RenameElement() = 0;
  virtual void SaveDesktop(IniFile& ini, const std::string& section) = 0;
  virtual void LoadDesktop(IniFile& ini, const std::string& section) = 0;
  virtual bool CopySelection() { return false; }
  virtual bool CutSelection() { return false; }
  virtual bool PasteBuffer() { return false; }
  virtual void MoveSelection(int /*keyCode*/) {}
  virtual void ShowElement(TOID /*element*/) {}
  // Aligns the selection on its first element (nothing when empty; otherwise one undo step): with
  // the first's left L, top T, width W and height H, every element in selection order, the first
  // included, gets horizontally 1 its left at L, 2 its centre at L + W div 2, 3 its right side at
  // L + W, 4 the width W; vertically 1 its top at T, 2 its centre at T + H div 2, 3 its bottom at
  // T + H, 4 the height H; any other value leaves that direction. Horizontal goes first. A
  // coordinate out of the integer range raises tq::Exception "Integer overflow".
  virtual void AlignSelection(int horizontal, int vertical);

  // --- Bounds ----------------------------------------------------------------------------------------
  // The window's place as the platform has it; a subclass over a real window reads and moves it.
  virtual Bounds FormBounds() const { return form_; }
  virtual void SetFormBounds(const Bounds& bounds) { form_ = bounds; }
  // The remembered place: 0, 0, 200, 300 until SaveBounds keeps the window's place.
  const Bounds& SavedBounds() const { return saved_; }
  void SaveBounds() { saved_ = FormBounds(); }
  void RestoreBounds() { SetFormBounds(saved_); }
  // A window command of the platform, handled by platform: before maximising every editor window of
  // the desk remembers its place; after restoring every one goes back to it and the project's
  // option of maximised windows is cleared.
  void WMSysCommand(std::uint32_t command, const std::function<void()>& platform);

  // Sorts named model objects by name with the locale's case-sensitive comparison.
  template <class List>
  static void SortByName(List& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return NameBefore(a->NameText(), b->NameText()); });
  }
  static bool NameBefore(const std::string& a, const std::string& b);

 private:
  void AfterUndoChange();

  EditorDesk& desk_;
  const WindowId id_;
  bool startsMaximised_ = false;
  d_Database* base_ = nullptr;
  Owned<TideADOClass> class_;
  std::vector<RectElement*> selection_;
  std::int32_t undoCount_ = 0;
  bool undoRunning_ = false;
  Bounds saved_;
  Bounds form_;
};

}  // namespace tq
