#pragma once
// The editor windows of the environment as Qt windows: an MDI child of the main window over the
// editor-window base (per-window undo, alignment, bounds, element commands). The window is known by
// its desk number as its window id, so messages posted to that id reach it; it reloads on the
// message 1025 that the base posts it after a change. The class window and the model window derive
// from it; the project manager writes and restores their desktop through it.
#include <string>

#include <QWidget>

#include <tq/platform/msg_event.h>
#include <tq/project/editor_window.h>

class QMdiArea;
class QMdiSubWindow;

namespace tq {

class TideWindow : public QWidget, public EditorWindowCore {
  Q_OBJECT

 public:
  // The desktop section types of the window kinds.
  static constexpr const char* ClassWindowType = "winClass";
  static constexpr const char* ModelWindowType = "winModel";

  explicit TideWindow(EditorDesk& desk);
  ~TideWindow() override;

  // Puts the window into the MDI area as a child frame of its own, which goes with the window.
  QMdiSubWindow* AddTo(QMdiArea& area);
  QMdiSubWindow* SubWindow() const { return sub_; }

  // "winClass" for a class window, "winModel" for the model window.
  virtual std::string DesktopType() const = 0;
  bool IsModelWindow() const { return DesktopType() == ModelWindowType; }
  // Whether the class the window edits is a local class (option letter 3 is 'L').
  bool EditsLocalClass() const;
  // Whether the window's frame is maximised.
  bool IsMaximised() const;

  // The frame's place in the MDI area.
  Bounds FormBounds() const override;
  void SetFormBounds(const Bounds& bounds) override;
  // A window registered as the controller of its object closes when the object goes (freed once
  // the event that closed it is over).
  void CloseController() override;
  // Closes the window and frees it now: the project it shows is closing.
  void CloseNow();
  // Whether the window was closed (it is then freed soon).
  bool IsClosed() const { return closed_; }

  // Opens the class in the window: the window becomes the class's controller and edits it.
  virtual void OpenClassObject(Owned<TideADOClass> cls);

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Reads again what the window shows (message 1025).
  virtual void Reload() {}
  MsgTable& Messages() { return messages_; }

 private:
  QMdiSubWindow* sub_ = nullptr;
  MsgTable messages_;
  bool closed_ = false;
  // The class whose controller the window is.
  TOID controlled_ = NullOid;
};

}  // namespace tq
