/*
 * Shows an editor window either on its own or inside a sub-window of an MDI area, and ties it to
 * the class it edits. Once AddTo has set the sub-window, geometry, the maximised state and closing
 * go through it. OpenClassObject registers the window as controller of the class, and the
 * destructor takes that registration back.
 */
#include <tq/editor/ide_window.h>

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <tq/platform/window_ids.h>

namespace tq {

TideWindow::TideWindow(EditorDesk& desk) : EditorWindowCore(desk) {
  setAttribute(Qt::WA_DeleteOnClose);
  RegisterWindowAs(this, Id());
  messages_.On(MsgRefresh, [this](MsgEvent&) { Reload(); });
}

TideWindow::~TideWindow() {
  // controlled_ is set only after a registration succeeded, so a class that another window
  // controls is not unregistered here.
  if (TideADOClass* cls = EditedClass(); cls != nullptr && cls->Oid() == controlled_) {
    try {
      cls->UnregisterController(this);
    } catch (const std::exception&) {
      // Not registered any more: the base let the class go.
    }
  }
}

QMdiSubWindow* TideWindow::AddTo(QMdiArea& area) {
  sub_ = area.addSubWindow(this);
  sub_->setAttribute(Qt::WA_DeleteOnClose);
  return sub_;
}

bool TideWindow::EditsLocalClass() const {
  TideADOClass* cls = EditedClass();
  return cls != nullptr && cls->IsLocal();
}

bool TideWindow::IsMaximised() const { return sub_ != nullptr ? sub_->isMaximized() : isMaximized(); }

EditorWindowCore::Bounds TideWindow::FormBounds() const {
  const QRect r = sub_ != nullptr ? sub_->geometry() : geometry();
  return {r.left(), r.top(), r.height(), r.width()};
}

void TideWindow::SetFormBounds(const Bounds& bounds) {
  const QRect r(bounds.left, bounds.top, bounds.width, bounds.height);
  if (sub_ != nullptr)
    sub_->setGeometry(r);
  else
    setGeometry(r);
}

void TideWindow::CloseController() {
  if (sub_ != nullptr)
    sub_->close();
  else
    close();
}

void TideWindow::CloseNow() {
  // WA_DeleteOnClose defers deletion to the event loop, so closed_ can still be read after the
  // close. A refused close leaves the window alive; an accepted one is followed by deletion at
  // once, and deleting the sub-window takes this window with it.
  QMdiSubWindow* sub = sub_;
  CloseController();
  if (!closed_) return;
  if (sub != nullptr)
    delete sub;
  else
    delete this;
}

void TideWindow::OpenClassObject(Owned<TideADOClass> cls) {
  if (!cls) return;
  try {
    cls->RegisterController(this);
    controlled_ = cls->Oid();
  } catch (const std::exception&) {
    // Another window controls it already.
  }
  SetBase(cls->Database());
  SetEditedClass(std::move(cls));
}

void TideWindow::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (event->isAccepted()) closed_ = true;
}

bool TideWindow::event(QEvent* event) {
  if (messages_.Dispatch(event)) return true;
  return QWidget::event(event);
}

}  // namespace tq
