// The project tree: its fill from the open project (classes with their local classes, constants,
// functions, and the imported packages with what each offers), the check for newer package
// libraries, the command states a selection gives, the popups, opening an element, the in-place
// edit of a constant, the drag and the hint.
#include <tq/shell/file_dialogs.h>
#include <tq/shell/main_window.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <utility>
#include <vector>

#include <QAction>
#include <QMenu>
#include <QScopedValueRollback>
#include <QToolButton>
#include <QTreeWidget>

#include <tq/base/dates.h>
#include <tq/base/files.h>
#include <tq/base/values.h>
#include <tq/base/variant.h>
#include <tq/editor/ide_window.h>
#include <tq/editor/named_icons.h>
#include <tq/editor/qt_font.h>
#include <tq/editor/tree_nodes.h>
#include <tq/editor/wait_cursor.h>
#include <tq/editor/window_routines.h>
#include <tq/lang/ambient.h>
#include <tq/model/element_ids.h>
#include <tq/model/equations.h>
#include <tq/model/ide_var.h>
#include <tq/model/option_letters.h>
#include <tq/model/prj_varproc.h>
#include <tq/model/variables.h>
#include <tq/platform/messages.h>
#include <tq/platform/prj_opt.h>
#include <tq/project/dragged_object.h>
#include <tq/project/editor_window.h>
#include <tq/project/ide_class.h>
#include <tq/translate/element_text.h>

namespace tq {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The pictures of the tree by index.
constexpr const char* TreeIcons[] = {"UMLCLASS", "CONICO", "FPICO", "LIBICO", "BCICO", "CFICO"};
// The values index TreeIcons, so both must keep the same order: ConstantImage is 1 and picks
// "CONICO".
enum TreeImage {
  ClassImage = 0,
  ConstantImage = 1,
  FunctionImage = 2,
  PackageImage = 3,
  HybridImage = 4,
  ContinuousImage = 5
};
// Painted once: a large tree shows each many times.
QIcon TreeIcon(int index) {
  // The icons are made at the first call, not while static data is set up, because Qt needs its
  // application object before it can work with pixmaps.
  static const std::vector<QIcon> icons = [] {
    std::vector<QIcon> made;
    for (const char* name : TreeIcons) made.push_back(NamedIcon(name));
    return made;
  }();
  // An index outside the table gives an empty icon. AddClassNodes checks for an empty icon after
  // it has made a top-level node.
  return index >= 0 && index < static_cast<int>(icons.size()) ? icons[static_cast<std::size_t>(index)] : QIcon();
}

// The roots by their order.
enum Root { ClassesRoot = 0, ConstantsRoot = 1, FunctionsRoot = 2, PackagesRoot = 3 };

constexpr const char* MissingCaption = "Ошибка";
constexpr const char* RootPackageName = "DuvUvo";
// Stands in for a date that is absent from an entry or cannot be read, so that such a package
// counts as recorded long ago.
constexpr const char* PackageDateless = "01.01.1900";

// The stored elements of a list that load as T, in list order; an element that does not is passed
// over, so that one damaged record costs the tree one node, not the whole fill.
template <class T>
std::vector<Owned<T>> Elements(d_List* list) {
  std::vector<Owned<T>> out;
  if (list == nullptr) return out;
  d_Database& db = list->Db();
  for (TOID id : ElementIds(list)) {
    // Null ids are passed over before the fetch, so the result can be shorter than the list and
    // its positions need not match those in the list.
    if (OidIsNull(id)) continue;
    try {
      // As stored, so that the tree and the editors share one instance of each element.
      Owned<d_Object> stored = db.FetchOwned(id);
      // The object as stored is taken when it is already a T. Otherwise a second fetch asks the
      // database for the element as a T, and an element that gives none is left out.
      if (ClassCast<T>(stored.get()) != nullptr)
        out.push_back(OwnedCast<T>(std::move(stored)));
      else if (Owned<T> element = db.FetchOwnedAs<T>(id))
        out.push_back(std::move(element));
    } catch (const std::exception&) {}
  }
  return out;
}

// The package's name and recorded date of a package entry "<name>|<date>".
std::pair<std::string, std::string> SplitPackageEntry(const std::string& entry) {
  // The first bar divides the entry: "Lib|05.03.2020" gives "Lib" and "05.03.2020", while plain
  // "Lib" gives "Lib" and "01.01.1900". Any later bar stays in the date part.
  const std::size_t bar = entry.find('|');
  if (bar == std::string::npos) return {entry, PackageDateless};
  return {entry.substr(0, bar), entry.substr(bar + 1)};
}

// The date-time of a file date packed as the base kernel gives it; nothing for one that is no date.
std::optional<double> PackedFileDate(std::uint32_t packed) {
  try {
    // From the top, 7 bits hold the years since 1980, 4 the month and 5 the day. For 0x506563CA
    // that is 40, 3 and 5, thus 5 March 2020.
    const double date = EncodeDate(static_cast<int>(packed >> 25) + 1980, static_cast<int>((packed >> 21) & 15),
                                   static_cast<int>((packed >> 16) & 31));
    // The low 16 bits hold 5 bits of hours, 6 of minutes and 5 of seconds counted in twos. In the
    // same example 0x63CA gives 12, 30 and 10, thus 12:30:20.
    const double time = EncodeTime(static_cast<int>((packed >> 11) & 31), static_cast<int>((packed >> 5) & 63),
                                   static_cast<int>(packed & 31) * 2);
    return CombineDateTime(date, time);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// A recorded date that does not read counts as the oldest one.
double RecordedDate(const std::string& text) {
  try {
    return TextToDateTime(text);
  } catch (const std::exception&) {
    return TextToDateTime(PackageDateless);
  }
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters of b as a has. The
  // casts are needed since toupper is undefined for a negative char.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

template <class T>
void SortedByName(std::vector<Owned<T>>& list) {
  EditorWindowCore::SortByName(list);
}

}  // namespace

// --- The fill ----------------------------------------------------------------------------------------

void TwMainTQW4::ClearProjectTree() {
  // The drag's reference is dropped first, then the node data is freed while the items still
  // exist, and the items go last. The top-level items stay, since RootNode and the tests on
  // parents depend on them.
  DraggedObject() = nullptr;
  FreeTreeNodeData(*tree_);
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) qDeleteAll(tree_->topLevelItem(i)->takeChildren());
}

QTreeWidgetItem* TwMainTQW4::AddClassNode(QTreeWidgetItem* parent, TideADOClass& cls, int image) {
  // The constructor appends the item to its parent, which then owns it, so the order of calls is
  // the order on screen.
  auto* node = new QTreeWidgetItem(parent);
  node->setText(0, Q(cls.NameText()));
  // The data is made from the class's own id and database, so a class of a package refers to that
  // package and not to base_. If Create gives nothing, the node stays with its text only.
  if (std::unique_ptr<TDevClassTreeObj> data =
          TDevClassTreeObj::Create(node, image, TreeIcon(image), cls.Oid(), cls.Database()))
    SetNodeObject(*node, std::move(data));
  return node;
}

void TwMainTQW4::AddClassNodes(std::vector<Owned<TideADOClass>> classes) {
  QTreeWidgetItem* root = RootNode(ClassesRoot);
  SortedByName(classes);
  // The local classes below each class, to any depth, walked without recursion.
  std::vector<std::pair<QTreeWidgetItem*, Owned<TideADOClass>>> pending;
  // The vector works as a stack, so names are pushed in reverse to come off in order. With classes
  // A and B, and X and Y local to A, the pushes are B, A; A comes off and pushes Y, X; the nodes
  // then appear as A, X, Y, B.
  for (auto it = classes.rbegin(); it != classes.rend(); ++it) pending.emplace_back(root, std::move(*it));
  while (!pending.empty()) {
    // The pair is moved into locals before pop_back destroys the slot. The pushes further down may
    // also move the vector's storage, so no reference into it may be kept.
    auto [parent, cls] = std::move(pending.back());
    pending.pop_back();
    const bool local = parent != root;
    int image = ClassImage;
    // Continuous is asked first, so a class that answers yes to both questions gets the continuous
    // picture. A local class that is neither gets no picture.
    if (local) image = cls->IsContinuous() ? ContinuousImage : cls->IsHybrid() ? HybridImage : NoImage;
    QTreeWidgetItem* node = AddClassNode(parent, *cls, image);
    // A top-level class still gets its picture when AddClassNode could not attach data or the data
    // set no icon.
    if (!local && node->icon(0).isNull()) SetNodeImage(*node, ClassImage, TreeIcon(ClassImage));
    std::vector<Owned<TideADOClass>> locals = Elements<TideADOClass>(cls->LocalClasses());
    SortedByName(locals);
    for (auto it = locals.rbegin(); it != locals.rend(); ++it) pending.emplace_back(node, std::move(*it));
  }
}

// The image also tells what kind of list this is: ConstantImage makes constant nodes, and any
// other value makes function nodes. Elements come sorted by name, whatever their order in the
// list.
void TwMainTQW4::AddElementNodes(QTreeWidgetItem* root, d_List* list, int image, TideVarProc& scope) {
  std::vector<Owned<TNamedObject>> elements = Elements<TNamedObject>(list);
  SortedByName(elements);
  for (const Owned<TNamedObject>& element : elements) {
    auto* node = new QTreeWidgetItem(root);
    node->setText(0, Q(element->NameText()));
    SetNodeImage(*node, image, TreeIcon(image));
    if (image == ConstantImage) {
      // Only constants can be edited in the tree itself; TreeEdited takes up the typed text.
      node->setFlags(node->flags() | Qt::ItemIsEditable);
      if (std::unique_ptr<TPVarTreeObj> data = TPVarTreeObj::Create(node, 0, element->Oid(), &base_, &scope)) {
        data->SetOwner(nullptr, &ui_.prompter);
        SetNodeObject(*node, std::move(data));
      }
    } else if (std::unique_ptr<TFunTreeObj> data = TFunTreeObj::Create(node, 0, element->Oid(), &base_, &scope)) {
      data->SetOwner(nullptr, nullptr, static_cast<std::int64_t>(id_));
      SetNodeObject(*node, std::move(data));
    }
  }
}

void TwMainTQW4::AddPackageNodes(QTreeWidgetItem* packageNode, TTQP& package) {
  TprjVarProc scope(&package);
  // Declared after the processor it points to, so it is destroyed before it.
  VarProcessorScope current(&scope);
  // These leaves carry no data object. TreeStartDrag therefore offers nothing for a package's
  // constant or function, only for its classes.
  auto leaf = [&](const std::string& text, int image) {
    auto* node = new QTreeWidgetItem(packageNode);
    node->setText(0, Q(text));
    SetNodeImage(*node, image, TreeIcon(image));
  };
  // An access letter of 'R' keeps a constant out of the tree, and functions below follow the same
  // rule. Both keep the order of the package's lists, unlike the project's own elements.
  for (const Owned<TVariable>& constant : Elements<TVariable>(package.CNL()))
    if (constant->Letter(options::Access) != 'R') leaf(TidePhaseVar::GetVarText(constant.get()), ConstantImage);
  for (const Owned<TFunction>& function : Elements<TFunction>(package.FPL()))
    if (function->Letter(options::Access) != 'R') leaf(TTreeObj::GetElementText(function.get()), FunctionImage);
  std::vector<Owned<TideADOClass>> classes = Elements<TideADOClass>(package.CL());
  try {
    const TOID model = package.PrjH()->ModelClass()->GetTarget();
    // The model class is reached through the project header, apart from the class list, and is
    // offered only if it is public. A null target skips the fetch.
    if (Owned<TideADOClass> cls = OidIsAssigned(model) ? package.FetchOwnedAs<TideADOClass>(model) : nullptr;
        cls && cls->IsPublic())
      classes.push_back(std::move(cls));
  } catch (const std::exception&) {
    // A package whose model class does not read offers its other classes.
  }
  for (const Owned<TideADOClass>& cls : classes) {
    if (cls->NameText() == TtqlBase::RootClassName || cls->IsPrivate()) continue;
    QTreeWidgetItem* node = AddClassNode(packageNode, *cls, ClassImage);
    // Marks the class as belonging to a package, which makes EditSelected pass it by instead of
    // opening a class window on it.
    if (auto* data = NodeObject<TDevClassTreeObj>(*node)) data->LibraryClass = true;
  }
}

void TwMainTQW4::LoadProjectTree() {
  // This processor is current for the whole fill, and AddPackageNodes puts the package's own in
  // front of it for each package.
  TprjVarProc scope(&base_);
  VarProcessorScope current(&scope);
  tree_->setFont(ToQFont(config_->WindowFont));
  ClearProjectTree();
  if (base_.IsOpen()) {
    try {
      base_.CL()->Load();
      std::vector<Owned<TideADOClass>> classes = Elements<TideADOClass>(base_.CL());
      // The model class is added before the sort in AddClassNodes, so it takes its place by name
      // among the others.
      const TOID model = base_.PrjH()->ModelClass()->GetTarget();
      if (Owned<TideADOClass> cls = OidIsAssigned(model) ? base_.FetchOwnedAs<TideADOClass>(model) : nullptr)
        classes.push_back(std::move(cls));
      AddClassNodes(std::move(classes));
      base_.CNL()->Load();
      AddElementNodes(RootNode(ConstantsRoot), base_.CNL(), ConstantImage, scope);
      base_.FPL()->Load();
      AddElementNodes(RootNode(FunctionsRoot), base_.FPL(), FunctionImage, scope);
    } catch (const std::exception&) {
      // A list that does not read leaves its root short; the rest of the tree is still shown.
    }
    AddPackages();
  }
  // Each root has its own stored flag for being open. Without options the roots keep the state
  // they have.
  if (TPrjOpt* options = PrjOpt()) {
    RootNode(ClassesRoot)->setExpanded(options->PkgNClassEx);
    RootNode(ConstantsRoot)->setExpanded(options->PkgNConEx);
    RootNode(FunctionsRoot)->setExpanded(options->PkgNFunEx);
    RootNode(PackagesRoot)->setExpanded(options->PkgNLibEx);
  }
  // After a failed conversion one fill goes by without the check for newer libraries; the flag is
  // cleared here, so the next fill checks again.
  if (convertFailed_) {
    convertFailed_ = false;
  } else if (base_.IsOpen()) {
    TStrings newer = FindNewerLibraries();
    if (!newer.empty()) {
      // The names are stored before the message is posted, so they are in place when it is
      // handled.
      newerLibraries_ = std::move(newer);
      PostToMain(MsgRebuildProject, 0, 0);
    }
  }
  // The fill has replaced the nodes, so the command states are worked out again for whatever item
  // is current now.
  UpdateTreeCommands(tree_->currentItem());
}

void TwMainTQW4::AddPackages() {
  QTreeWidgetItem* root = RootNode(PackagesRoot);
  TStrings missing;
  for (Owned<d_ChStr>& entry : Elements<d_ChStr>(base_.LL())) {
    // The name is copied out before release() below hands the entry to the node, since afterwards
    // this loop no longer holds it.
    const std::string name = SplitPackageEntry(entry->Value()).first;
    auto* node = new QTreeWidgetItem(root);
    node->setText(0, Q(name));
    SetNodeImage(*node, PackageImage, TreeIcon(PackageImage));
    SetNodeObject(*node, entry.release());
    // The cast turns both a base that did not open and one of another type into null. Such a
    // package keeps its node, without elements, and is listed as missing.
    auto* package = dynamic_cast<TTQP*>(base_.Externals().OpenBase(name));
    if (package == nullptr) {
      missing.push_back(name);
      continue;
    }
    try {
      AddPackageNodes(node, *package);
    } catch (const std::exception&) {
      // A package that does not read keeps what it showed so far.
    }
  }
  // Missing packages are gathered over the loop and told in one message, so that several of them
  // do not bring up a box each.
  if (missing.size() == 1) {
    ui_.prompter.Error(MissingCaption, "Пакет " + missing[0] + " не найден");
  } else if (missing.size() > 1) {
    std::string names;
    for (const std::string& name : missing) names += (names.empty() ? "" : ", ") + name;
    ui_.prompter.Error(MissingCaption, "Пакеты " + names + " не найдены");
  }
}

TStrings TwMainTQW4::FindNewerLibraries() {
  WaitCursor wait;
  TStrings newer;
  std::vector<std::string> imported;
  // The part before the first dot is the package: "Lib.Shape" gives "Lib". A name without a dot is
  // taken whole, as substr then runs to the end.
  for (const Owned<TNamedObject>& spec : Elements<TNamedObject>(base_.CCL()))
    imported.push_back(spec->NameText().substr(0, spec->NameText().find('.')));
  for (const Owned<d_ChStr>& entry : Elements<d_ChStr>(base_.LL())) {
    const std::pair<std::string, std::string> split = SplitPackageEntry(entry->Value());
    const std::string& name = split.first;
    const std::string& recorded = split.second;
    d_Database* package = base_.Externals().OpenBase(name);
    if (package == nullptr) continue;
    const std::optional<double> fileDate = PackedFileDate(package->GetFileDate());
    // An equal date is not newer. An entry without a date counts as 1900, and a packed date cannot
    // lie before 1980, so for such an entry any readable file date is newer.
    if (!fileDate || *fileDate <= RecordedDate(recorded)) continue;
    // A newer package is reported only if the project's imported list names it; case does not
    // matter in the match.
    if (std::any_of(imported.begin(), imported.end(),
                    [&](const std::string& n) { return SameNameIgnoringCase(n, name); }))
      newer.push_back(name);
  }
  return newer;
}

// --- Selection and commands ------------------------------------------------------------------------

bool TwMainTQW4::IsRootNode(const QTreeWidgetItem* node) const { return node != nullptr && node->parent() == nullptr; }

bool TwMainTQW4::IsChildOf(const QTreeWidgetItem* node, int root) const {
  // True for direct children only. A local class below another class is no child of ClassesRoot by
  // this test, which the popup and command rules rely on.
  return node != nullptr && node->parent() != nullptr && node->parent() == RootNode(root);
}

bool TwMainTQW4::IsPackageElement(const QTreeWidgetItem* node) const {
  // The grandparent must be the packages root. AddPackageNodes puts every element right below its
  // package, so no deeper level is needed.
  return node != nullptr && IsChildOf(node->parent(), PackagesRoot);
}

void TwMainTQW4::UpdateTreeCommands(QTreeWidgetItem* node) {
  // The rules below compare with the four roots, so nothing is done until all of them are there.
  if (tree_->topLevelItemCount() < 4) return;
  addVisible_ = node != nullptr;
  // A root allows adding only; any node below one also allows editing and deleting, apart from the
  // package excepted next.
  editAllowed_ = deleteAllowed_ = node != nullptr && !IsRootNode(node);
  if (IsChildOf(node, PackagesRoot) && node->text(0) == RootPackageName) deleteAllowed_ = false;
  if (config_) {
    config_->SetCanUndo(treeUndoCount_ > 0);
    config_->SetCanEditAsText(IsChildOf(node, ConstantsRoot) || IsChildOf(node, FunctionsRoot));
  }
  Action("cmAdd")->setEnabled(addVisible_);
  Action("cmDelete")->setEnabled(deleteAllowed_);
  Action("cmDelLib")->setEnabled(deleteAllowed_);
  Action("cmEdit")->setEnabled(editAllowed_);
  PostToMain(MsgApplyCommandStates, 0, 0);
}

// Works on the current item and on the flags that UpdateTreeCommands left, so the selection must
// be settled before this runs. TreeMouseDown selects the node before it opens a popup.
void TwMainTQW4::PM2Popup() {
  QTreeWidgetItem* node = tree_->currentItem();
  QAction* exportItem = Action("cmExport");
  QAction* privateItem = Action("cmPrivate");
  exportItem->setEnabled(IsChildOf(node, ClassesRoot) || IsChildOf(node, FunctionsRoot) ||
                         IsChildOf(node, ConstantsRoot));
  if (node != nullptr && NodeObject<TDevClassTreeObj>(*node) != nullptr) {
    // A local class and the class shown as "Model" can be neither exported nor deleted from here.
    // A local class also takes no new element, as the line for cmAdd decides.
    if (!IsChildOf(node, ClassesRoot) || node->text(0) == "Model") {
      exportItem->setEnabled(false);
      Action("cmDelete")->setEnabled(false);
    }
    Action("cmAdd")->setEnabled(IsChildOf(node, ClassesRoot));
  }
  const TQtTreeObj* data = node != nullptr ? NodeTreeObj(*node) : nullptr;
  if (auto* named = data != nullptr ? ClassCast<TNamedObject>(data->GetObject()) : nullptr) {
    const std::string letters = options::Padded(named->KindCode());
    privateItem->setEnabled(true);
    privateItem->setCheckable(true);
    // The item is shown ticked in both states; its text tells which one holds. A blank or 'P' at
    // index 6 reads "Public", any other letter "Private".
    privateItem->setChecked(true);
    privateItem->setText(letters[6] == ' ' || letters[6] == 'P' ? "Public" : "Private");
  } else {
    privateItem->setChecked(false);
    privateItem->setEnabled(false);
  }
  // What is disabled is hidden as well, so this must come after all the rules that set the enabled
  // state.
  exportItem->setVisible(exportItem->isEnabled());
  privateItem->setVisible(privateItem->isEnabled());
  Action("cmAdd")->setVisible(addVisible_);
  Action("cmDelete")->setVisible(deleteAllowed_);
  Action("cmEdit")->setVisible(editAllowed_);
  const char* addCaption = nullptr;
  auto under = [&](int root) { return node == RootNode(root) || IsChildOf(node, root); };
  if (under(ClassesRoot))
    addCaption = "Новый класс...";
  else if (under(FunctionsRoot))
    addCaption = "Новая алгоритмическая функция или процедура...";
  else if (under(ConstantsRoot))
    addCaption = "Новая константа...";
  else if (node == RootNode(PackagesRoot))
    addCaption = "Добавить импортируемый пакет...";
  // On a package's own node no caption applies, and the command keeps the text it had.
  if (addCaption != nullptr) Action("cmAdd")->setText(QString::fromUtf8(addCaption));
}

void TwMainTQW4::PMHPopup() {
  QTreeWidgetItem* node = tree_->currentItem();
  // Only a direct child of the packages root can be removed, so the command is off when the popup
  // opens on an element inside a package.
  Action("cmDelLib")->setEnabled(IsChildOf(node, PackagesRoot) && node->text(0) != RootPackageName);
}

QMenu* TwMainTQW4::TreeMouseDown(Qt::MouseButton button, QPoint at) {
  if (button != Qt::RightButton) return nullptr;
  QTreeWidgetItem* node = tree_->itemAt(at);
  if (node != nullptr) tree_->setCurrentItem(node);
  // Empty space leaves no node selected, so that the new-element popup opens there.
  if (node == nullptr) tree_->setCurrentItem(nullptr);
  QMenu* popup = nullptr;
  // Packages are tested before the general case, since their nodes would otherwise get the popup
  // of the project's own elements.
  if (node != nullptr && (IsChildOf(node, PackagesRoot) || IsPackageElement(node)))
    popup = Menu("PMH");
  else if (node != nullptr)
    popup = Menu("PM2");
  else
    popup = Menu("PM3");
  // The mouse position is in the viewport's coordinates, as itemAt expects, and is mapped to the
  // screen for the menu. popup() returns at once, without waiting for a choice.
  popup->popup(tree_->viewport()->mapToGlobal(at));
  return popup;
}

// --- Opening, editing in place, dragging, the hint ----------------------------------------------

bool TwMainTQW4::EditSelected(bool newElement) {
  QTreeWidgetItem* node = tree_->currentItem();
  if (node == nullptr) return newElement;
  // Opening a class window does not change this value, so for a class the answer is just
  // newElement and only a new one refreshes the tree. Constants and functions replace it with what
  // their dialog returns.
  bool result = newElement;
  const bool packageNode = IsChildOf(node, PackagesRoot);
  if (auto* cls = NodeObject<TDevClassTreeObj>(*node); cls != nullptr && !cls->LibraryClass) {
    OpenClassWindow(*cls);
  } else if (auto* var = IsChildOf(node, ConstantsRoot) ? NodeObject<TPVarTreeObj>(*node) : nullptr) {
    TprjVarProc scope(&base_);
    VarProcessorScope current(&scope);
    // The flag is raised for this one call and lowered after it, so that a later edit of the same
    // node is not taken for a new element.
    var->NewElement = newElement;
    result = var->Edit();
    var->NewElement = false;
  } else if (auto* fun = IsChildOf(node, FunctionsRoot) ? NodeObject<TFunTreeObj>(*node) : nullptr) {
    TprjVarProc scope(&base_);
    VarProcessorScope current(&scope);
    result = fun->Edit();
  } else if (packageNode || IsPackageElement(node)) {
    // The package's help comes with the commands of the packages.
    result = false;
  }
  if (newElement && !packageNode && !result) {
    // A new element whose dialog was cancelled goes with the main window's undo step, which the
    // new-element commands open.
  } else if (result) {
    RefreshProjectTree();
  }
  return result;
}

void TwMainTQW4::OpenClassWindow(TDevClassTreeObj& node) {
  TideADOClass* cls = node.GetClass();
  if (cls == nullptr) return;
  // A class whose controller is already a window gets that window brought to the front instead of
  // a second one.
  if (auto* window = dynamic_cast<TideWindow*>(cls->GetController())) {
    BringToTop(window);
    return;
  }
  TideWindow* window = CreateDesktopWindow(TideWindow::ClassWindowType);
  if (window == nullptr) return;
  // The window receives its own owned reference, fetched by id, and does not depend on the one the
  // tree node gives.
  Owned<TideADOClass> held = base_.FetchOwnedAs<TideADOClass>(cls->Oid());
  if (held) window->OpenClassObject(std::move(held));
}

void TwMainTQW4::TreeEdited(QTreeWidgetItem* node) {
  // The check of a declaration lets the windows repaint; an edit ending meanwhile waits its turn.
  if (applyingEdit_ || !IsChildOf(node, ConstantsRoot)) return;
  // The guard is reset on every way out, including the early returns and an exception.
  const QScopedValueRollback applying(applyingEdit_, true);
  auto* var = NodeObject<TPVarTreeObj>(*node);
  if (var == nullptr) return;
  const std::string typed = node->text(0).toStdString();
  TprjVarProc scope(&base_);
  // The typed text is tried as the constant's declaration. When accepted, the kept text is
  // cleared, so a later cancel has nothing to restore.
  if (var->SetDeclaration(typed, &scope)) {
    keptTreeText_.clear();
    return;
  }
  // The declaration as stored, put back when the person gives up the edit.
  keptTreeText_ = TidePhaseVar::GetVarText(var->GetVariable());
  // Posted rather than called, so the node opens for editing again only after this handler has
  // returned. The refused text stays in the node meanwhile.
  PostToMain(MsgEditTreeNode, 0, 0);
}

void TwMainTQW4::TreeEditCancelled() {
  // Text is kept only after a refused declaration, so cancelling an ordinary edit changes nothing
  // here.
  if (keptTreeText_.empty()) return;
  if (QTreeWidgetItem* node = tree_->currentItem()) {
    // Setting the text makes the tree signal a changed item; the blocker keeps this restoring from
    // passing for another edit.
    QSignalBlocker quiet(tree_);
    node->setText(0, Q(keptTreeText_));
  }
  keptTreeText_.clear();
}

void TwMainTQW4::TreeStartDrag() {
  QTreeWidgetItem* node = tree_->currentItem();
  // Cleared before any test, so that a node that cannot be dragged does not leave the object of an
  // earlier drag behind.
  DraggedObject() = nullptr;
  if (node == nullptr) return;
  bool belowClasses = false;
  // The whole chain of parents is walked because local classes can lie at any depth, where
  // IsChildOf sees one level only.
  for (const QTreeWidgetItem* p = node->parent(); p != nullptr; p = p->parent())
    belowClasses |= p == RootNode(ClassesRoot);
  const TQtTreeObj* data = NodeTreeObj(*node);
  d_Object* object = data != nullptr ? data->GetObject() : nullptr;
  if (belowClasses || IsChildOf(node, ConstantsRoot) || IsChildOf(node, FunctionsRoot))
    DraggedObject() = Shared<d_Object>::Also(object);
  else if (IsPackageElement(node) && NodeObject<TDevClassTreeObj>(*node) != nullptr)
    DraggedObject() = Shared<d_Object>::Also(object);
}

void TwMainTQW4::TreeMouseMove(QTreeWidgetItem* node) {
  const auto* cls = node != nullptr ? NodeObject<TDevClassTreeObj>(*node) : nullptr;
  // The hint belongs to the whole tree, so it is set to empty over any node that is not a class;
  // otherwise the last class's comment would stay.
  tree_->setToolTip(cls != nullptr ? Q(cls->CommentText()) : QString());
}

// --- Connecting a package -----------------------------------------------------------------------

QTreeWidgetItem* TwMainTQW4::ConnectPackage(const std::string& file) {
  if (!base_.IsOpen()) return nullptr;
  // Declared outside the block, so that the entry outlives the opened package and the wait cursor,
  // which both end with it.
  Owned<d_ChStr> entry;
  {
    WaitCursor wait;
    TtqlBase package;
    try {
      package.Open(file);
      entry = base_.ConnectPackage(package, file);
    } catch (const std::exception&) {
      entry = nullptr;
    }
    // Closing has its own try, so a failure there does not lose an entry already made.
    try {
      package.CloseBase(false);
    } catch (const std::exception&) {}
  }
  if (!entry) return nullptr;
  // Reached only with an entry in hand, so a failed connection leaves the tree as it was. The node
  // gets no elements below it here; AddPackages makes those in a full fill.
  auto* node = new QTreeWidgetItem(RootNode(PackagesRoot));
  node->setText(0, Q(FileBaseName(file)));
  SetNodeImage(*node, PackageImage, TreeIcon(PackageImage));
  SetNodeObject(*node, entry.release());
  if (TPrjOpt* options = PrjOpt()) options->AddLibPath(ParentDir(file), &base_);
  return node;
}

QTreeWidgetItem* TwMainTQW4::AddPackage() {
  const std::optional<std::string> file =
      AskOpenFileName(ui_.dialogs, this, "OpenPackage", "", ParentDir(config_->ProjectFile),
                      "Библиотеки классов (*.tqb *.TQB)|*.tqb;*.TQB|Все файлы (*.*)|*.*", "*.tqb");
  // A cancelled dialog gives null, the same answer as a package that could not be connected.
  return file ? ConnectPackage(*file) : nullptr;
}

void TwMainTQW4::AddElement() {
  QTreeWidgetItem* node = tree_->currentItem();
  if (node == nullptr) return;
  auto under = [&](int root) { return node == RootNode(root) || IsChildOf(node, root); };
  // New classes, constants and functions come with their dialogs.
  if (!under(PackagesRoot)) return;
  if (QTreeWidgetItem* added = AddPackage()) {
    tree_->setCurrentItem(added);
    // The new package must be current first, as EditSelected reads the current item. For a package
    // node it returns false and does not refresh the tree.
    EditSelected(true);
  }
}

void TwMainTQW4::AddUnder(int root) {
  // AddElement decides by the current item, so the root is selected before the call.
  tree_->setCurrentItem(RootNode(root));
  AddElement();
}

}  // namespace tq
