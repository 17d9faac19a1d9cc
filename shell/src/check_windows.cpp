/*
 * Presents the course and the results of a check: a tree of errors in an MDI window, a small
 * window naming the item in hand, and a progress bar. CheckWindows::ShowErrors creates a TwErrors,
 * whose constructor reports itself through Opened, which closes the errors window before it. A
 * double click looks up the tree for a class and an element, and GoTo keeps both and posts
 * MsgShowElement to the main window. The progress display works apart from this, in the order
 * Begin, Step, End.
 */
#include <tq/shell/check_windows.h>

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <tq/base/object.h>
#include <tq/editor/named_icons.h>
#include <tq/editor/qt_font.h>
#include <tq/editor/window_routines.h>
#include <tq/lang/ambient.h>
#include <tq/model/chart.h>
#include <tq/model/class_records.h>
#include <tq/model/equations.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/instances.h>
#include <tq/model/prj_varproc.h>
#include <tq/model/variables.h>
#include <tq/platform/clock.h>
#include <tq/platform/messages.h>
#include <tq/platform/msg_event.h>
#include <tq/translate/element_text.h>

namespace tq {

namespace {

constexpr const char* ErrorsCaption = "Обнаружены ошибки";
constexpr const char* ReviewLabel = "Обрабатывается:";

// The errors window's image list, in index order.
constexpr const char* ErrorIcons[] = {"PARICO", "INPICO", "OUTICO", "STICO",    "CONICO", "FPICO",
                                      "BCICO",  "EQICO",  "STRICO", "UMLCLASS", "UMLINST"};

// Where a node keeps its item and its image index.
constexpr int ItemRole = Qt::UserRole;
constexpr int ImageRole = Qt::UserRole + 1;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The element an item names, loaded from the base; none when it names nothing that loads.
Owned<d_Object> LoadElement(d_Database* base, std::int32_t code) {
  // Code 0 stands for no element and is not looked up.
  if (base == nullptr || code == 0) return nullptr;
  try {
    return base->LoadOwned(static_cast<TOID>(code));
  } catch (const std::exception&) {
    // A failed load looks the same to callers as no element, so one bad code does not stop the
    // rest of the list from being shown.
    return nullptr;
  }
}

// True when the element is of one of the types T or derived from one. A null element gives false,
// since dynamic_cast of null is null.
template <class... T>
bool IsOneOf(const d_Object* element) {
  return ((dynamic_cast<const T*>(element) != nullptr) || ...);
}

// The test by which ClassOfNode stops its walk up the tree.
bool IsClassElement(const d_Object* element) {
  return IsOneOf<TActiveDynObjectClass, TLocalStructure, TCFunction, TBChart>(element);
}

bool IsWindowElement(const d_Object* element) {
  // A variable is decided on this line alone: it passes unless it is also a TLVar, and the list
  // below is not asked.
  if (dynamic_cast<const TVariable*>(element) != nullptr) return dynamic_cast<const TLVar*>(element) == nullptr;
  return IsOneOf<TEquation, TBChartNode, TTransition, TDevInst, TLink, TFunction>(element);
}

}  // namespace

// --- The errors window ------------------------------------------------------------------------------

TwErrors::TwErrors(CheckWindows& owner, QMdiArea& area, bool maximised) : owner_(owner) {
  setObjectName("TwErrors");
  tree_ = new QTreeWidget(this);
  tree_->setObjectName("ETV");
  tree_->setFont(ToQFont(FontSpec{}));  // "MS Sans Serif", 8 points
  tree_->setHeaderHidden(true);
  tree_->setIndentation(TreeIndent);
  tree_->setIconSize(QSize(NamedIconSize, NamedIconSize));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tree_);
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] { ETVDblClick(); });

  // The sub-window becomes the parent of this widget, so deleting the sub-window deletes this
  // object as well.
  sub_ = area.addSubWindow(this);
  sub_->setAttribute(Qt::WA_DeleteOnClose);
  sub_->resize(FormWidth, FormHeight);
  // Kept because the resize to nothing below loses it; ShowErrors gives the window this height
  // again once the width is known.
  heightAtCreation_ = sub_->height();
  if (maximised) {
    sub_->showMaximized();
  } else {
    // Shown as small as the window allows until ShowErrors has nodes to measure.
    sub_->resize(0, 0);
    sub_->show();
  }
  // Closes the errors window shown before and makes this one current. The owner is called again
  // from the destructor, so it must outlive this window.
  owner_.Opened(this);
  SetCaption(ErrorsCaption);
}

TwErrors::~TwErrors() { owner_.Closed(this); }

void TwErrors::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // Deletion on close is deferred to the event loop, so the owner is told already here. The second
  // call, from the destructor, then finds another window or none and changes nothing.
  if (event->isAccepted()) owner_.Closed(this);
}

void TwErrors::SetCaption(const std::string& caption) { setWindowTitle(Q(caption)); }

// Adds to what the tree already holds: neither the tree nor items_ is cleared first. The base is
// kept because FindUp loads elements from it later, on a double click, so it has to stay usable
// while the window is open.
void TwErrors::ShowErrors(d_Database* base, TErrorList items) {
  base_ = base;
  for (const std::unique_ptr<TErrorInfo>& item : items) AddErrorNode(base, nullptr, *item);
  // The nodes made above hold raw addresses of the items. Moving the unique_ptrs leaves the items
  // where they are, so the addresses stay good as long as items_ keeps them.
  items_.insert(items_.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
  // A maximised or minimised window keeps the size its state gives it.
  if (sub_->isMaximized() || sub_->isMinimized()) return;
  const QSize frame = sub_->size() - size();
  // With a widest node of 300 and a frame 8 wider than the contents, the window becomes 300 + 10 +
  // 8 = 318 wide.
  sub_->resize(WidestNode() + 10 + frame.width(), heightAtCreation_);
}

// Adds the item and everything nested in it, parents before children and children in their list
// order, and returns the node of the item itself. The loop works on the innermost unfinished
// level, which is what recursion would do without using the call stack.
QTreeWidgetItem* TwErrors::AddErrorNode(d_Database* base, QTreeWidgetItem* parent, TErrorInfo& item) {
  // An item whose own items are being added: they go below under, with the element's scope
  // current so that their texts name what the element sees. The walk keeps its own stack, however
  // deep the items are nested; below MaxDepth levels of nodes they are shown at the deepest level.
  struct Level {
    TErrorInfo* item = nullptr;
    QTreeWidgetItem* under = nullptr;
    // Index in item->Items() of the next child to add.
    std::size_t next = 0;
    std::unique_ptr<TideVarProc> scope;
    // Declared after scope so that it is destroyed first, while the processor it points to still
    // exists.
    std::unique_ptr<VarProcessorScope> current;
  };
  std::vector<Level> levels;
  auto add = [&](TErrorInfo& info, QTreeWidgetItem* under, int depth) {
    const Owned<d_Object> element = LoadElement(base, info.Code());
    std::string text = TTreeObj::GetElementText(element.get());
    if (!info.Message().empty()) text += "  -- " + info.Message();
    auto* node = under != nullptr ? new QTreeWidgetItem(under) : new QTreeWidgetItem(tree_);
    node->setText(0, Q(text));
    // The node holds the item's address and does not own it; ItemOfNode turns the number back into
    // the pointer.
    node->setData(0, ItemRole, QVariant::fromValue(reinterpret_cast<quintptr>(&info)));
    const int image = ImageIndexOf(element.get());
    node->setData(0, ImageRole, image);
    if (image >= 0) node->setIcon(0, NamedIcon(ErrorIcons[image]));
    if (!info.Items().empty()) {
      Level level;
      level.item = &info;
      // At MaxDepth the children go beside this node, under its parent. Their depth counted from
      // there is MaxDepth again, so the tree grows no deeper however far the items nest.
      level.under = depth < MaxDepth ? node : under;
      level.scope = element ? TideVarProc::CreateForContext(element.get()) : nullptr;
      // With no element, or none that gives a scope of its own, the texts are made in a scope
      // built from the base.
      if (!level.scope) level.scope = std::make_unique<TprjVarProc>(base);
      level.current = std::make_unique<VarProcessorScope>(level.scope.get());
      levels.push_back(std::move(level));
    }
    // A parent is opened as it gains a child, so the finished tree shows its nested nodes at once.
    if (under != nullptr) under->setExpanded(true);
    return node;
  };
  // A node at the top level has depth 1, one under it depth 2, and so on.
  int depth = 1;
  for (QTreeWidgetItem* p = parent; p != nullptr; p = p->parent()) ++depth;
  QTreeWidgetItem* first = add(item, parent, depth);
  while (!levels.empty()) {
    Level& top = levels.back();
    if (top.next == top.item->Items().size()) {
      // The children of this item are done; dropping the level also drops its scope before the
      // outer level goes on.
      levels.pop_back();
      continue;
    }
    // The child is taken and next advanced before add, which may push a level and move the
    // vector's storage; top must not be used after that call.
    TErrorInfo& child = *top.item->Items()[top.next++];
    int childDepth = 1;
    for (QTreeWidgetItem* p = top.under; p != nullptr; p = p->parent()) ++childDepth;
    add(child, top.under, childDepth);
  }
  return first;
}

// Gives an index into ErrorIcons, or -1 for no icon, so the numbers must follow the order of that
// array. The first test that fits wins, and TCFunction and TEquation share image 7.
int TwErrors::ImageIndexOf(d_Object* element) {
  if (element == nullptr) return -1;
  if (dynamic_cast<TParameter*>(element) != nullptr) return 0;
  if (dynamic_cast<TInput*>(element) != nullptr) return 1;
  if (dynamic_cast<TOutput*>(element) != nullptr) return 2;
  if (dynamic_cast<TState*>(element) != nullptr) return 3;
  if (dynamic_cast<TConstant*>(element) != nullptr) return 4;
  if (dynamic_cast<TFunction*>(element) != nullptr) return 5;
  if (dynamic_cast<TBChart*>(element) != nullptr) return 6;
  if (dynamic_cast<TCFunction*>(element) != nullptr) return 7;
  if (dynamic_cast<TEquation*>(element) != nullptr) return 7;
  if (dynamic_cast<TActiveDynObjectClass*>(element) != nullptr) return 9;
  if (dynamic_cast<TDevInst*>(element) != nullptr) return 10;
  return -1;
}

TErrorInfo* TwErrors::ItemOfNode(const QTreeWidgetItem* node) {
  if (node == nullptr) return nullptr;
  return reinterpret_cast<TErrorInfo*>(node->data(0, ItemRole).value<quintptr>());
}

// Walks from the node itself towards the root and returns the code of the first item whose element
// passes the test, or NullOid when none does. Each step loads the element anew from base_; items
// that load nothing are passed over.
template <class Test>
TOID TwErrors::FindUp(QTreeWidgetItem* node, Test test) const {
  for (; node != nullptr; node = node->parent()) {
    const TErrorInfo* item = ItemOfNode(node);
    if (item == nullptr) continue;
    const Owned<d_Object> element = LoadElement(base_, item->Code());
    if (element && test(element.get())) return static_cast<TOID>(item->Code());
  }
  return NullOid;
}

TOID TwErrors::ClassOfNode(QTreeWidgetItem* node) const { return FindUp(node, IsClassElement); }

TOID TwErrors::ElementOfNode(QTreeWidgetItem* node) const { return FindUp(node, IsWindowElement); }

// For an equation's node under a class's node, the element comes from the node itself and the
// class from its parent. Either may be NullOid and is passed on as such.
void TwErrors::ETVDblClick() {
  QTreeWidgetItem* node = tree_->currentItem();
  owner_.GoTo(ClassOfNode(node), ElementOfNode(node));
}

int TwErrors::WidestNode() const {
  // The tree's own measure of its column: every node's indentation, image and text.
  tree_->resizeColumnToContents(0);
  return tree_->columnWidth(0) + 2 * tree_->frameWidth();
}

// --- Review and progress windows ------------------------------------------------------------------

TwReview::TwReview(const std::string& caption, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("TwReview");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(Q(caption));
  setFixedSize(ClientWidth, ClientHeight);
  label1_ = new QLabel(QString::fromUtf8(ReviewLabel), this);
  label1_->setObjectName("Label1");
  label1_->move(9, 11);
  item_ = new QLabel(this);
  item_->setObjectName("llObj");
  // At its place unless the label's text is wider in the font at hand than the original's.
  const int left = std::max(92, label1_->x() + label1_->sizeHint().width() + 6);
  item_->setGeometry(left, 11, ClientWidth - left - 4, label1_->sizeHint().height());
  CentreOnScreen(*this);
  show();
}

TwProgress::TwProgress(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
  setObjectName("TwProgress");
  setFixedSize(ClientWidth, ClientHeight);
  auto* panel = new QFrame(this);
  panel->setObjectName("Panel1");
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel->setLineWidth(1);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(panel);
  bar_ = new QProgressBar(panel);
  bar_->setObjectName("PB");
  bar_->setRange(0, 100);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  auto* inner = new QHBoxLayout(panel);
  inner->setContentsMargins(1, 1, 1, 1);
  inner->addWidget(bar_);
  if (owner != nullptr) move(owner->geometry().center() - rect().center());
}

void TwProgress::Start(const std::string& caption, int maximum) {
  setWindowTitle(Q(caption));
  // The minimum stays 0, so a maximum of 0 makes an empty range, which Qt draws as a busy bar.
  bar_->setMaximum(maximum);
}

// --- The presenter ------------------------------------------------------------------------------

CheckWindows::CheckWindows(QMdiArea& area, WindowId mainWindow, EventPump& pump, std::function<bool()> maximised)
    : area_(area), main_(mainWindow), pump_(pump), maximised_(std::move(maximised)) {}

CheckWindows::~CheckWindows() {
  // Done while this object is still whole, because the errors window calls back into it as it is
  // destroyed.
  CloseErrors();
  EndReview();
}

void CheckWindows::CloseErrors() {
  if (TwErrors* window = errors_.data()) {
    // Cleared before the delete, so that the call to Closed from the window's destructor finds
    // nothing to undo. Deleting the sub-window takes the TwErrors inside it along.
    errors_.clear();
    delete window->SubWindow();
  }
}

void CheckWindows::BeginReview(const std::string& caption) {
  delete review_.data();
  review_ = new TwReview(caption, area_.window());
  // Qt stacks override cursors. The flag lets repeated calls push just one, which the single
  // restore in EndReview then removes.
  if (!waitCursor_) QApplication::setOverrideCursor(Qt::WaitCursor);
  waitCursor_ = true;
}

void CheckWindows::ReviewItem(const std::string& text) {
  if (TwReview* review = review_.data()) review->llObj()->setText(Q(text));
}

void CheckWindows::EndReview() {
  delete review_.data();
  if (waitCursor_) QApplication::restoreOverrideCursor();
  waitCursor_ = false;
}

void CheckWindows::ProcessMessages() { pump_.ProcessEvents(); }

void CheckWindows::ShowErrors(d_Database* base, TErrorList items, const std::string& caption) {
  // The result is not stored here, since the constructor registers the window through Opened. The
  // maximised state is asked for before that, while the former errors window may still be open; an
  // empty function counts as not maximised.
  auto* window = new TwErrors(*this, area_, maximised_ && maximised_());
  window->SetCaption(caption);
  window->ShowErrors(base, std::move(items));
}

void CheckWindows::Opened(TwErrors* window) {
  // Must come before the assignment, or it would delete the window just opened.
  CloseErrors();
  errors_ = window;
  // Targets picked in the former window do not carry over to the new list.
  goToClass_ = NullOid;
  goToElement_ = NullOid;
}

void CheckWindows::Closed(TwErrors* window) {
  // A window that has already been replaced must not clear the pointer to its successor.
  if (errors_.data() == window) errors_.clear();
}

void CheckWindows::GoTo(TOID cls, TOID element) {
  // The posted message carries no targets, so they are stored before it is sent. A second double
  // click overwrites them.
  goToClass_ = cls;
  goToElement_ = element;
  PostMsg(main_, MsgShowElement);
}

// --- The progress display -------------------------------------------------------------------------

ProgressWindowDisplay::~ProgressWindowDisplay() { delete window_.data(); }

void ProgressWindowDisplay::Begin(const std::string& caption, int total) {
  // A display still up from an earlier run is replaced; deleting null does nothing.
  delete window_.data();
  window_ = new TwProgress(main_);
  window_->Start(caption, total);
  window_->show();
}

void ProgressWindowDisplay::Step(int done) {
  if (TwProgress* window = window_.data()) {
    window->PB()->setValue(done);
    // Lets the bar repaint during a long job. Other handlers may run here too, so window is not
    // touched after this call.
    pump_.ProcessEvents();
  }
}

void ProgressWindowDisplay::End() { delete window_.data(); }

}  // namespace tq
