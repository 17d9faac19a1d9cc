// Node objects of the element trees on Qt.
#include <tq/editor/tree_nodes.h>

#include <vector>

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QTimer>

#include <tq/base/database.h>
#include <tq/base/exceptions.h>
#include <tq/base/memos.h>
#include <tq/base/temp_level.h>
#include <tq/editor/window_routines.h>
#include <tq/lang/ambient.h>
#include <tq/lang/scanner.h>
#include <tq/model/class_varproc.h>
#include <tq/model/diagnostics.h>
#include <tq/model/equations.h>
#include <tq/model/model_class.h>
#include <tq/model/prj_varproc.h>
#include <tq/model/var_def_proc.h>
#include <tq/model/variables.h>
#include <tq/platform/font_spec.h>
#include <tq/platform/ide_cfg.h>
#include <tq/platform/prj_opt.h>
#include <tq/platform/ui_prompter.h>
#include <tq/project/check_driver.h>
#include <tq/project/fun_editor.h>
#include <tq/project/ide_class.h>
#include <tq/project/tide_base.h>
#include <tq/translate/alg_function.h>
#include <tq/translate/element_text.h>

namespace tq {

namespace {

constexpr const char* DeclarationRefused = "Это определение не согласуется с другими элементами проекта";
// The scanner flags of a declaration typed in a tree.
constexpr std::uint16_t DeclarationScan = 0xE000;

// The display text of an element in the scope given, else in the scope of its owner class, or of
// the project when there is none; "" for none and on any failure.
std::string ElementTextInScope(TActiveDynObjectClass* owner, d_Object* element, TideVarProc* given = nullptr) {
  if (element == nullptr) return {};
  try {
    std::unique_ptr<TideVarProc> made;
    // A null owner also fails this cast, so it falls through to the project's scope. The processor
    // made here stays alive until the text has been built, because the scope below holds only a
    // pointer to it.
    if (given == nullptr && dynamic_cast<TtqADOClass*>(owner) != nullptr)
      made = std::make_unique<TideClassVarProc>(*dynamic_cast<TtqADOClass*>(owner));
    else if (given == nullptr)
      made = std::make_unique<TprjVarProc>(element->Database());
    VarProcessorScope current(given != nullptr ? given : made.get());
    return TTreeObj::GetElementText(element);
  } catch (const std::exception&) {
    return {};
  }
}

// The class an element is followed as: the one it is stored under when that is a kind of least
// (so that the node's object is the element the editors work on), else least.
const ClassInfo& FollowedClass(d_Database* db, TOID id, const ClassInfo& least) {
  // With TVariable as least, an id stored under TConstant is followed as TConstant, which is what
  // lets the cast in SetDeclaration succeed. A null base, an unassigned id or a stored class of
  // another kind gives least.
  try {
    const ClassInfo* stored = db != nullptr && OidIsAssigned(id) ? db->ClassOfOid(id) : nullptr;
    if (stored != nullptr && stored->InheritsFrom(&least)) return *stored;
  } catch (const std::exception&) {
    // An id the base does not know is refused by the fetch.
  }
  return least;
}

}  // namespace

void SetNodeImage(QTreeWidgetItem& node, int index, const QIcon& icon) {
  node.setIcon(0, icon);
  // The index is kept beside the icon because a QIcon cannot tell which picture it came from;
  // NodeImage reads it back.
  node.setData(0, TreeImageRole, index);
}

int NodeImage(const QTreeWidgetItem& node) {
  const QVariant v = node.data(0, TreeImageRole);
  // A node whose picture was never set holds an invalid variant, which would otherwise read as
  // index 0.
  return v.isValid() ? v.toInt() : NoImage;
}

// --- QtTreeNode -------------------------------------------------------------------------------------

void QtTreeNode::remove() {
  // The item is copied to a local because freeing the node objects may destroy this reference, and
  // the item must still be deleted afterwards.
  QTreeWidgetItem* item = item_;
  std::vector<QTreeWidgetItem*> nodes{item};
  std::vector<QTreeWidgetItem*> below;
  // The whole subtree is listed before anything is freed. For a node A with children B and C the
  // list becomes A, C, B. Deleting the item removes its children too, but not the objects they
  // carry, hence the separate pass.
  while (!nodes.empty()) {
    QTreeWidgetItem* node = nodes.back();
    nodes.pop_back();
    below.push_back(node);
    for (int i = 0; i < node->childCount(); ++i) nodes.push_back(node->child(i));
  }
  // This node ref belongs to one of these node objects: nothing of it is used past this loop.
  for (QTreeWidgetItem* node : below) FreeNodeObject(*node);
  delete item;
}

void QtTreeNode::setText(const std::string& text) { item_->setText(0, QString::fromStdString(text)); }

void TQtTreeObj::ObjectDeleted(d_Object* object) {
  // The state is read on both sides of the base call so that only the deletion that starts a queue
  // sets the timer: three deletions in one change start one timer, not three. Without an
  // application object no timer is set and the queue stays pending.
  const bool wasPending = RemovalPending();
  TideTreeObj::ObjectDeleted(object);
  // The removal waits until the change has returned; a pass finding the queue empty does nothing.
  if (!wasPending && RemovalPending() && QCoreApplication::instance() != nullptr)
    QTimer::singleShot(0, QCoreApplication::instance(), [] { TideTreeObj::RemoveDeletedNodes(); });
}

TQtTreeObj* NodeTreeObj(const QTreeWidgetItem& node) {
  // NodeObject matches the stored type exactly, so asking for the common base TQtTreeObj would
  // find nothing. Each concrete class is tried in turn, and a new kind of node object must be
  // added here to be found.
  if (auto* cls = NodeObject<TDevClassTreeObj>(node)) return cls;
  if (auto* var = NodeObject<TPVarTreeObj>(node)) return var;
  return NodeObject<TFunTreeObj>(node);
}

// --- TDevClassTreeObj -------------------------------------------------------------------------------

std::unique_ptr<TDevClassTreeObj> TDevClassTreeObj::Create(QTreeWidgetItem* node, int defaultImage,
                                                           const QIcon& defaultIcon, TOID id, d_Database* db) {
  std::unique_ptr<TDevClassTreeObj> made(new TDevClassTreeObj(node, defaultImage, defaultIcon));
  // Binding comes before the picture, since ShowPicture reads the class through the bound object.
  // On failure the new object is destroyed and the caller gets nullptr.
  if (!made->Bind(TideADOClass::StaticClass(), id, db)) return nullptr;
  made->ShowPicture();
  return made;
}

TideADOClass* TDevClassTreeObj::GetClass() const { return ClassCast<TideADOClass>(GetObject()); }

// Prefers the class's own icon and falls back to the default picture when there is no class, no
// icon, an exception, or bytes that do not decode as ICO. OwnIconImage as the index marks a node
// that shows its own icon.
void TDevClassTreeObj::ShowPicture() {
  TideADOClass* cls = GetClass();
  QIcon own;
  try {
    if (Owned<TtqbIcon> icon = cls != nullptr ? cls->GetIcon(0) : nullptr; icon && icon->Icon()) {
      const std::vector<std::uint8_t>& bytes = icon->Icon()->bytes;
      const QImage image = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), "ICO");
      if (!image.isNull()) own = QIcon(QPixmap::fromImage(image));
    }
  } catch (const std::exception&) {
    // An icon that does not read leaves the default picture.
  }
  if (!own.isNull())
    SetNodeImage(*Item(), OwnIconImage, own);
  else
    SetNodeImage(*Item(), defaultImage_, defaultIcon_);
}

void TDevClassTreeObj::ObjectChanged(d_Object* object) {
  TQtTreeObj::ObjectChanged(object);
  // The base class handles the change first; the class is then fetched again, because it may no
  // longer be there. Name and icon are both refreshed, as either may be what changed.
  if (TideADOClass* cls = GetClass()) {
    Node()->setText(cls->NameText());
    ShowPicture();
  }
}

std::string TDevClassTreeObj::CommentText() const {
  TideADOClass* cls = GetClass();
  if (cls == nullptr) return {};
  std::string text;
  // A line break goes in front of a line once there is text before it, so "a" and "b" give "a\nb".
  for (const std::string& line : cls->Comment()->Lines()) text += (text.empty() ? "" : "\n") + line;
  return text;
}

// --- TPVarTreeObj -----------------------------------------------------------------------------------

std::unique_ptr<TPVarTreeObj> TPVarTreeObj::Create(QTreeWidgetItem* node, std::uint8_t inherited, TOID id,
                                                   d_Database* db, TideVarProc* scope) {
  std::unique_ptr<TPVarTreeObj> made(new TPVarTreeObj(node));
  if (!made->Bind(FollowedClass(db, id, TVariable::StaticClass()), id, db)) return nullptr;
  made->SetInherited(inherited);
  // The scope given serves this first text only. Later texts come from DisplayText, which works
  // from the owner set by SetOwner.
  made->Node()->setText(ElementTextInScope(nullptr, made->GetVariable(), scope));
  return made;
}

TVariable* TPVarTreeObj::GetVariable() const { return ClassCast<TVariable>(GetObject()); }

// Until this is called, DisplayText uses the project's scope, SetDeclaration cannot limit its
// check to one class, and a refused declaration is reported by the return value alone.
void TPVarTreeObj::SetOwner(TideADOClass* ownerClass, UiPrompter* prompter) {
  owner_ = ownerClass;
  prompter_ = prompter;
}

std::string TPVarTreeObj::DisplayText() { return ElementTextInScope(owner_, GetVariable()); }

void TPVarTreeObj::ObjectChanged(d_Object* object) {
  TQtTreeObj::ObjectChanged(object);
  // An object that is gone or is no variable leaves the last text on the node.
  if (GetVariable() != nullptr) Node()->setText(DisplayText());
}

void TPVarTreeObj::GetTextLines(TStrings& lines) {
  TQtTreeObj::GetTextLines(lines);
  lines.push_back(DisplayText());
}

// Parses the text straight into the constant inside a temporary level of the base, checks the
// result if the project asks for a full check, and keeps the level only when all of that succeeds.
// Parse errors and failed checks leave by the same exception path, which reloads the constant.
// Returns false for a node that holds no constant.
bool TPVarTreeObj::SetDeclaration(const std::string& text, TideVarProc* scope) {
  auto* constant = ClassCast<TConstant>(GetObject());
  if (constant == nullptr) return false;
  d_Database* db = constant->Database();
  VarProcessorScope current(scope);
  try {
    // The level lives inside the try block, so on an exception it is destroyed before the handler
    // runs, and the reload there happens with the level already ended.
    TempLevel level(db);
    TStringScaner scanner(DeclarationScan);
    scanner.SetText(text);
    TVarDefProc parser(db, &scanner);
    parser.ParseConstant(constant);
    const TPrjOpt* options = PrjOpt();
    if (options != nullptr && options->FullCheck) {
      TErrorList items;
      // This starts as false, so when neither check can run, with no class to check alone and a
      // base that is not a TideBase, the declaration is refused.
      bool passed = false;
      auto* base = dynamic_cast<TideBase*>(db);
      // A change that no other class can see is checked within its class.
      const bool classAlone = owner_ != nullptr && ClassCast<TItfComp>(constant) == nullptr &&
                              ClassCast<TParameter>(constant) == nullptr && !IsSuperclassInProject(owner_);
      if (classAlone)
        passed = RunCheck([&](TErrorList& found) { return owner_->Check(found); });
      else if (base != nullptr)
        passed = RunCheck([&](TErrorList& found) { return base->CheckProject(found); });
      if (!passed) throw TideException(DeclarationRefused);
    }
    // Keep must come after the last step that may refuse the declaration.
    level.Keep();
    Node()->setText(DisplayText());
    return true;
  } catch (const std::exception& e) {
    // The parser may already have changed the constant in memory, so it is loaded again. A failure
    // of that load is swallowed so that the first error still reaches the person.
    try {
      constant->Load();
    } catch (const std::exception&) {
      // The node shows what the base still holds, or nothing.
    }
    if (prompter_ != nullptr) prompter_->Error(text, MessageOf(e));
    return false;
  }
}

// --- TFunTreeObj ------------------------------------------------------------------------------------

std::unique_ptr<TFunTreeObj> TFunTreeObj::Create(QTreeWidgetItem* node, std::uint8_t inherited, TOID id, d_Database* db,
                                                 TideVarProc* scope) {
  std::unique_ptr<TFunTreeObj> made(new TFunTreeObj(node));
  // As for variables, the stored class is followed when it is a kind of TFunction.
  if (!made->Bind(FollowedClass(db, id, TFunction::StaticClass()), id, db)) return nullptr;
  made->SetInherited(inherited);
  made->Node()->setText(ElementTextInScope(nullptr, made->GetFunction(), scope));
  return made;
}

TFunction* TFunTreeObj::GetFunction() const { return ClassCast<TFunction>(GetObject()); }

// Besides giving DisplayText its scope, these values are handed to the function editor when Edit
// runs, so they must be set before it.
void TFunTreeObj::SetOwner(TActiveDynObjectClass* ownerClass, TBehav* behaviour, std::int64_t ownerWindow) {
  owner_ = ownerClass;
  behaviour_ = behaviour;
  ownerWindow_ = ownerWindow;
}

std::string TFunTreeObj::DisplayText() { return ElementTextInScope(owner_, GetFunction()); }

void TFunTreeObj::ObjectChanged(d_Object* object) {
  TQtTreeObj::ObjectChanged(object);
  if (GetFunction() != nullptr) Node()->setText(DisplayText());
}

bool TFunTreeObj::Edit() {
  TFunction* function = GetFunction();
  if (function == nullptr) return false;
  // The editor works on the bound function itself, so the node needs only a new text afterwards.
  TFunEditor editor(owner_, function, ownerWindow_, behaviour_);
  FunEditorOptions options;
  // Without a configuration or project options the defaults of FunEditorOptions stay in force.
  if (const TIDEcfg* cfg = IdeCfg()) {
    options.installFolder = cfg->InstallDir;
    options.editorFont = FontToText(cfg->EditorFont);
  }
  if (const TPrjOpt* prj = PrjOpt()) options.fullCheck = prj->FullCheck;
  editor.SetOptions(std::move(options));
  const bool changed = editor.Edit();
  if (changed) Node()->setText(DisplayText());
  return changed;
}

}  // namespace tq
