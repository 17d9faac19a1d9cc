// The main window's project panel: the tree of the open project with its four root nodes and their
// icons, the header with its hide button, the popups, and the panel's showing and width.
#include <tq/shell/main_window.h>

#include <vector>

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QMenu>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <tq/base/object.h>
#include <tq/editor/named_icons.h>
#include <tq/editor/tree_nodes.h>
#include <tq/editor/window_routines.h>
#include <tq/shell/wall_panel.h>

#include "project_tree_view.h"

namespace tq {

namespace {

// The captions are UTF-8 literals with Cyrillic letters, so they are decoded explicitly.
QString Q(const char* s) { return QString::fromUtf8(s); }

// The images of the tree, in index order.
constexpr const char* TreeIcons[] = {"UMLCLASS", "CONICO", "FPICO", "LIBICO", "BCICO", "CFICO"};

// The root nodes: caption and image.
struct RootDef {
  const char* caption;
  // An index into TreeIcons, not an icon name.
  int image;
};
// The position here is the index used for RootNode, StoreRootExpansion and AddUnder, so a new
// order has to be carried through all of them.
constexpr RootDef Roots[] = {
    {"Классы", 0}, {"Константы проекта", 1}, {"Процедуры и функции проекта", 2}, {"Импортируемые пакеты", 3}};

// The popups of the tree and their items.
struct PopupItem {
  const char* popup;
  const char* name;
  const char* caption;
};
// Each popup named here must be among the menus BuildProjectPanel creates, as the result of the
// lookup is used unchecked.
constexpr PopupItem PopupItems[] = {
    {"PMH", "cmHelp", "Помощь"},
    {"PMH", "cmDelLib", "Удалить"},
    {"PM2", "cmAdd", "Добавить..."},
    {"PM2", "cmDelete", "Удалить"},
    {"PM2", "cmEdit", "Изменить..."},
    {"PM2", "cmExport", "Экспортировать ..."},
    {"PM2", "cmPrivate", "Public"},
    {"PM3", "cmNewClass", "Новый класс..."},
    {"PM3", "cmNewConstant", "Новая константа..."},
    {"PM3", "cmNewFunction", "Новая алгоритмическая функция или процедура..."},
    {"PM3", "cmAddPackage", "Добавить импортируемый пакет..."},
};

constexpr int HeaderHeight = 12;
constexpr int DefaultPanelWidth = 150;

}  // namespace

// Expects mdi_ and toolBar_ to exist already, since it places them in its layouts. Widgets made
// without a parent get one when they are added to the splitter or set as the central widget.
void TwMainTQW4::BuildProjectPanel() {
  panel_ = new QWidget;
  panel_->setObjectName("pnPrj");
  auto* header = new QWidget(panel_);
  header->setObjectName("pnPrjMan");
  header->setFixedHeight(HeaderHeight);
  auto* bevel = new QFrame(header);
  bevel->setObjectName("bvPrjMan");
  bevel->setFrameStyle(QFrame::HLine | QFrame::Sunken);
  auto* hide = new QToolButton(header);
  hide->setObjectName("btPrjMan");
  hide->setText("X");
  hide->setToolTip(Q("Скрыть менеджер проекта"));
  hide->setStatusTip(hide->toolTip());
  hide->setAutoRaise(true);
  hide->setFixedSize(HeaderHeight, HeaderHeight);
  connect(hide, &QToolButton::clicked, this, [this] { ShowProjectManager(false); });
  auto* headerLayout = new QHBoxLayout(header);
  headerLayout->setContentsMargins(0, 0, 4, 0);
  headerLayout->setSpacing(5);
  headerLayout->addWidget(bevel, 1);
  headerLayout->addWidget(hide);

  // Kept under its own type for the hooks set below, which a plain QTreeWidget does not have; the
  // other methods use tree_.
  auto* view = new ProjectTreeView(panel_);
  tree_ = view;
  tree_->setObjectName("tvPrj");
  tree_->setHeaderHidden(true);
  tree_->setIndentation(19);
  tree_->setIconSize(QSize(NamedIconSize, NamedIconSize));
  tree_->setDragEnabled(true);
  // Without tracking, itemEntered and viewportEntered come only while a mouse button is held.
  tree_->setMouseTracking(true);
  // Double click is left out because it opens the element through EditSelected; a name is edited
  // by clicking the selected node or by the edit key.
  tree_->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  view->dragStarting = [this] { TreeStartDrag(); };
  view->mousePressed = [this](Qt::MouseButton button, QPoint at) { TreeMouseDown(button, at); };
  view->enterPressed = [this] { EditSelected(false); };
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) { UpdateTreeCommands(node); });
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] { EditSelected(false); });
  connect(tree_, &QTreeWidget::itemEntered, this, [this](QTreeWidgetItem* node) { TreeMouseMove(node); });
  // A null node tells TreeMouseMove that the mouse is over no item.
  connect(tree_, &QTreeWidget::viewportEntered, this, [this] { TreeMouseMove(nullptr); });
  // Connected after the view's own: the node holds the typed text when this runs.
  connect(tree_->itemDelegate(), &QAbstractItemDelegate::commitData, this,
          [this] { TreeEdited(tree_->currentItem()); });
  connect(tree_->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
          [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
            // This is the hint an editor gives when it is left with Escape; other endings are not
            // treated as a cancel.
            if (hint == QAbstractItemDelegate::RevertModelCache) TreeEditCancelled();
          });
  auto* layout = new QVBoxLayout(panel_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(header);
  layout->addWidget(tree_, 1);

  splitter_ = new QSplitter(Qt::Horizontal);
  splitter_->setObjectName("spPrj");
  // Dragging cannot squeeze the panel to nothing, so it is hidden only through ShowProjectManager,
  // which keeps the option and buttons in step.
  splitter_->setChildrenCollapsible(false);
  splitter_->addWidget(panel_);
  splitter_->addWidget(mdi_);
  // The window area takes the extra space when the main window grows, and the panel keeps its
  // width.
  splitter_->setStretchFactor(1, 1);
  splitter_->setSizes({DefaultPanelWidth, 1000});
  connect(splitter_, &QSplitter::splitterMoved, this, [this] {
    // There are no options while no project is open, and the width is then not remembered.
    if (TPrjOpt* options = PrjOpt()) options->PrjManSize = panel_->width();
  });

  auto* central = new QWidget;
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(toolBar_);
  column->addWidget(splitter_, 1);
  setCentralWidget(central);

  // Created before the items, which find their menu by this name.
  for (const char* popup : {"PMH", "PM2", "PM3"}) (new QMenu(this))->setObjectName(popup);
  for (const PopupItem& item : PopupItems) {
    QAction* action = Menu(item.popup)->addAction(Q(item.caption));
    // The name goes on before the connections below, which look the actions up by it.
    action->setObjectName(item.name);
  }
  connect(Menu("PM2"), &QMenu::aboutToShow, this, [this] { PM2Popup(); });
  connect(Menu("PMH"), &QMenu::aboutToShow, this, [this] { PMHPopup(); });
  connect(Action("cmEdit"), &QAction::triggered, this, [this] { EditSelected(false); });
  connect(Action("cmAdd"), &QAction::triggered, this, [this] { AddElement(); });
  // In the order of Roots, since the position is passed to AddUnder: "cmNewFunction" is 2, the
  // functions' node.
  const char* newItems[] = {"cmNewClass", "cmNewConstant", "cmNewFunction", "cmAddPackage"};
  for (int root = 0; root < 4; ++root)
    connect(Action(newItems[root]), &QAction::triggered, this, [this, root] { AddUnder(root); });
}

void TwMainTQW4::BuildTreeSkeleton() {
  tree_->clear();
  for (const RootDef& root : Roots) {
    // Giving the tree as parent appends the node and makes the tree its owner.
    auto* node = new QTreeWidgetItem(tree_);
    node->setText(0, Q(root.caption));
    node->setIcon(0, NamedIcon(TreeIcons[root.image]));
  }
}

QTreeWidgetItem* TwMainTQW4::RootNode(int index) const { return tree_->topLevelItem(index); }

// The one place where the panel's visibility, the stored option, the menu check and the show
// button change together; the show button works only while the panel is hidden.
void TwMainTQW4::ShowProjectManager(bool on) {
  panel_->setVisible(on);
  if (TPrjOpt* options = PrjOpt()) options->PrjManVis = on;
  Action("cmProjectMan")->setChecked(on);
  Button("btPrjManShow")->setEnabled(!on);
}

void TwMainTQW4::SetProjectManagerWidth(int width) {
  QList<int> sizes = splitter_->sizes();
  const int total = sizes.value(0) + sizes.value(1);
  // The total is kept: from 150 and 850, a width of 200 gives 200 and 800. A width beyond the
  // total still leaves 1 for the window area instead of a negative size.
  splitter_->setSizes({width, std::max(total - width, 1)});
  panel_->resize(width, panel_->height());
}

// Reads all four roots unchecked, so the skeleton must have been built.
void TwMainTQW4::StoreRootExpansion() {
  if (TPrjOpt* options = PrjOpt()) {
    options->PkgNClassEx = RootNode(0)->isExpanded();
    options->PkgNConEx = RootNode(1)->isExpanded();
    options->PkgNFunEx = RootNode(2)->isExpanded();
    options->PkgNLibEx = RootNode(3)->isExpanded();
  }
}

void TwMainTQW4::RefreshProjectTree() {
  FreeTreeNodeData(*tree_);
  // Read from the old nodes before the reload, or what the person expanded would be lost.
  StoreRootExpansion();
  LoadProjectTree();
}

// Goes through the tree depth first, from top to bottom, and selects the first node whose object
// has this id. If there is none, the current item stays.
void TwMainTQW4::SelectTreeElement(TOID element) {
  std::vector<QTreeWidgetItem*> nodes;
  // Pushed last to first, so the first root is popped first; children go in the same way and are
  // visited before the next root.
  for (int i = tree_->topLevelItemCount() - 1; i >= 0; --i) nodes.push_back(tree_->topLevelItem(i));
  while (!nodes.empty()) {
    QTreeWidgetItem* node = nodes.back();
    nodes.pop_back();
    const TQtTreeObj* data = NodeTreeObj(*node);
    // A node carries either a tree object that leads to its element or the persistent object
    // directly; nodes with neither, such as plain captions, give null and are passed over.
    const d_Object* object = data != nullptr ? data->GetObject() : NodePersistentObject(*node);
    if (object != nullptr && object->Oid() == element) {
      // Changing the current item also fires currentItemChanged, which updates the tree's
      // commands.
      tree_->setCurrentItem(node);
      return;
    }
    for (int i = node->childCount() - 1; i >= 0; --i) nodes.push_back(node->child(i));
  }
}

}  // namespace tq
