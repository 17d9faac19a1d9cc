#pragma once
// The small windows of long project operations: the errors window, which shows the findings of a
// check as a tree (a double click asks the main window to open the element in its class window),
// the review window, which names the part being checked while a check runs, and the progress
// window of step-counted operations of the project base. CheckWindows is the check driver's
// presenter over the first two; ProgressWindowDisplay is a progress display of the project base
// over the third.
#include <cstdint>
#include <memory>
#include <string>

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <tq/base/oid.h>
#include <tq/model/diagnostics.h>
#include <tq/model/progress.h>
#include <tq/platform/window_ids.h>
#include <tq/project/check_driver.h>

class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QProgressBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace tq {

class CheckWindows;
class d_Database;
class d_Object;
class EventPump;

// The errors window: an MDI child of the main window holding the tree ETV, one node per item.
class TwErrors : public QWidget {
  Q_OBJECT

 public:
  static constexpr int FormWidth = 242;
  static constexpr int FormHeight = 211;
  static constexpr int TreeIndent = 19;
  // Items nested deeper than this are shown at this depth, below the deepest node shown.
  static constexpr int MaxDepth = 64;

  // FormCreate: maximised when the project's options ask for maximised windows, else collapsed to
  // nothing until it is filled; the errors window before it is closed; the targets of the main
  // window are cleared; caption "Обнаружены ошибки".
  TwErrors(CheckWindows& owner, QMdiArea& area, bool maximised);
  ~TwErrors() override;

  QMdiSubWindow* SubWindow() const { return sub_; }
  QTreeWidget* Tree() const { return tree_; }
  d_Database* Base() const { return base_; }
  // The window's caption.
  void SetCaption(const std::string& caption);

  // Fills the tree from the top-level items (the window keeps them) and sizes the window.
  void ShowErrors(d_Database* base, TErrorList items);
  // Adds one item with its nested items below parent (at the top without one); the new node.
  QTreeWidgetItem* AddErrorNode(d_Database* base, QTreeWidgetItem* parent, TErrorInfo& item);
  // The image of an element by its stored class; -1 for none.
  static int ImageIndexOf(d_Object* element);
  // The class or the element a node stands for: from the node up through its parents, the first
  // whose element is a class (structure, version-3 chart or continuous function), or an element a
  // class window shows. The null id when none is found.
  TOID ClassOfNode(QTreeWidgetItem* node) const;
  TOID ElementOfNode(QTreeWidgetItem* node) const;
  // The item a node shows.
  static TErrorInfo* ItemOfNode(const QTreeWidgetItem* node);
  // The double click on the selected node: leaves its class and element for the main window and
  // posts it the message to open them.
  void ETVDblClick();

 protected:
  // Closing the window forgets it at once; it is freed afterwards.
  void closeEvent(QCloseEvent* event) override;

 private:
  // The widest node's text right edge.
  int WidestNode() const;
  template <class Test>
  TOID FindUp(QTreeWidgetItem* node, Test test) const;

  CheckWindows& owner_;
  QMdiSubWindow* sub_;
  QTreeWidget* tree_;
  d_Database* base_ = nullptr;
  int heightAtCreation_ = FormHeight;
  TErrorList items_;
};

// The review window of a running check: "Обрабатывается:" and the item being checked.
class TwReview : public QDialog {
  Q_OBJECT

 public:
  static constexpr int ClientWidth = 262;
  static constexpr int ClientHeight = 38;

  explicit TwReview(const std::string& caption, QWidget* owner = nullptr);
  QLabel* Label1() const { return label1_; }
  QLabel* llObj() const { return item_; }

 private:
  QLabel* label1_;
  QLabel* item_;
};

// The progress window: a bar in a lowered panel, above every window.
class TwProgress : public QDialog {
  Q_OBJECT

 public:
  static constexpr int ClientWidth = 287;
  static constexpr int ClientHeight = 17;

  explicit TwProgress(QWidget* owner = nullptr);
  // The caption and the bar's maximum.
  void Start(const std::string& caption, int maximum);
  QProgressBar* PB() const { return bar_; }

 private:
  QProgressBar* bar_;
};

// The check windows of the main window: its errors window and the review window of a running
// check, and the element the errors window left for the main window to open.
class CheckWindows : public CheckPresenter {
 public:
  // area: the main window's MDI area, whose window (mainWindow) gets the open-element message;
  // maximised: whether the project's options ask for maximised windows now.
  CheckWindows(QMdiArea& area, WindowId mainWindow, EventPump& pump, std::function<bool()> maximised);
  ~CheckWindows() override;

  // The current errors and review windows; none when closed.
  TwErrors* ErrorsWindow() const { return errors_.data(); }
  TwReview* ReviewWindow() const { return review_.data(); }
  // The class and the element a double click in the errors window chose (null at start and
  // whenever an errors window is made).
  TOID GoToClassOID() const { return goToClass_; }
  TOID GoToElementOID() const { return goToElement_; }

  void CloseErrors() override;
  void BeginReview(const std::string& caption) override;
  void ReviewItem(const std::string& text) override;
  void EndReview() override;
  void ProcessMessages() override;
  void ShowErrors(d_Database* base, TErrorList items, const std::string& caption) override;

 private:
  friend class TwErrors;
  void Opened(TwErrors* window);
  void Closed(TwErrors* window);
  void GoTo(TOID cls, TOID element);

  QMdiArea& area_;
  WindowId main_;
  EventPump& pump_;
  std::function<bool()> maximised_;
  QPointer<TwErrors> errors_;
  QPointer<TwReview> review_;
  bool waitCursor_ = false;
  TOID goToClass_ = NullOid;
  TOID goToElement_ = NullOid;
};

// The progress display of the project base's long operations over a progress window owned by the
// main window: made and shown when an operation begins, moved at each step (the windows then
// repaint), freed when it ends.
class ProgressWindowDisplay : public ProgressSink {
 public:
  ProgressWindowDisplay(QWidget* mainWindow, EventPump& pump) : main_(mainWindow), pump_(pump) {}
  ~ProgressWindowDisplay() override;
  void Begin(const std::string& caption, int total) override;
  void Step(int done) override;
  void End() override;
  TwProgress* Window() const { return window_.data(); }

 private:
  QWidget* main_;
  EventPump& pump_;
  QPointer<TwProgress> window_;
};

}  // namespace tq
