/*
 * Shows a frameless splash picture that stays on top and closes after ShowMilliseconds, on a key
 * press or on a mouse press on the picture. Closing deletes the window, so it must be made with
 * new and not used afterwards.
 */
#include <tq/shell/gate.h>

#include <QEvent>
#include <QLabel>
#include <QTimer>

#include <tq/editor/window_routines.h>
#include <tq/shell/product_picture.h>

namespace tq {

TGate::TGate(QWidget* owner) : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("TGate");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("");
  pic_ = new QLabel(this);
  pic_->setObjectName("Pic");
  pic_->setPixmap(SplashPicture());
  pic_->resize(pic_->pixmap().size());
  pic_->installEventFilter(this);
  timer_ = new QTimer(this);
  timer_->setObjectName("Timer");
  timer_->setInterval(ShowMilliseconds);
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, &QWidget::close);
}

void TGate::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  setFixedSize(pic_->size());
  CentreOnScreen(*this);
  // The time runs from showing, not from construction.
  timer_->start();
}

void TGate::keyPressEvent(QKeyEvent*) { close(); }

bool TGate::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pic_ && event->type() == QEvent::MouseButtonPress) {
    close();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace tq
