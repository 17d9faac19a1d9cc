#pragma once
// The splash window shown while the environment starts: a window without caption bar or border
// that stays on top, centred on the screen, exactly the size of its picture. A key press, a mouse
// press on the picture or the first tick of its 2-second timer closes it, and it is then freed.
#include <QWidget>

class QLabel;
class QTimer;

namespace tq {

class TGate : public QWidget {
  Q_OBJECT

 public:
  static constexpr int ShowMilliseconds = 2000;

  // Made with the main window as its owner; shown by the caller without waiting.
  explicit TGate(QWidget* owner = nullptr);

  QLabel* Pic() const { return pic_; }
  QTimer* Timer() const { return timer_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* pic_;
  QTimer* timer_;
};

}  // namespace tq
