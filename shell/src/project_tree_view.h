#pragma once
// The project tree's view: a tree widget that tells its window when a drag starts and when a mouse
// button is pressed over it, before it does what a tree widget does.
#include <functional>

#include <QMouseEvent>
#include <QTreeWidget>

namespace tq {

class ProjectTreeView : public QTreeWidget {
 public:
  using QTreeWidget::QTreeWidget;
  std::function<void()> dragStarting;
  std::function<void(Qt::MouseButton, QPoint)> mousePressed;
  std::function<void()> enterPressed;

 protected:
  void startDrag(Qt::DropActions actions) override {
    if (dragStarting) dragStarting();
    QTreeWidget::startDrag(actions);
  }
  void mousePressEvent(QMouseEvent* event) override {
    // The right button selects and opens a popup: the tree's own handling is for the others.
    if (event->button() == Qt::RightButton && mousePressed) {
      mousePressed(event->button(), event->position().toPoint());
      return;
    }
    QTreeWidget::mousePressEvent(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != EditingState && enterPressed) {
      enterPressed();
      return;
    }
    QTreeWidget::keyPressEvent(event);
  }
};

}  // namespace tq
