// The class copy: the class record with its superclass, the variables, functions, initial values,
// local classes and equations. The chart and the structure are in lib_dev_chart.cpp and
// lib_dev_structure.cpp.
#include <tq/project/lib_dev_class.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <tq/base/database.h>
#include <tq/base/list.h>
#include <tq/base/memos.h>
#include <tq/base/temp_level.h>
#include <tq/base/text.h>
#include <tq/lang/ambient.h>
#include <tq/lang/expression.h>
#include <tq/lang/typedef.h>
#include <tq/model/class_varproc.h>
#include <tq/model/element_ids.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/layouts.h>
#include <tq/model/option_letters.h>
#include <tq/model/schema_database.h>
#include <tq/project/project_base.h>
#include <tq/project/texts.h>
#include <tq/translate/alg_function.h>
#include <tq/translate/class_scopes.h>
#include <tq/translate/equation_section.h>
#include <tq/translate/fun_compiler.h>

#include "import_copy.h"
#include "lib_dev_run.h"

namespace tq {

TQ_DEFINE_STORED_CLASS(TLibDevClass, TideADOClass, TActiveDynObjectClass::kCode)

using import_copy::kTextScanner;

namespace {

// The classes being copied in this thread's import, outermost first (by base and id): the nesting
// of imports (superclasses, used classes, local classes) is bounded, and a superclass or local class
// that leads back to one of them (a damaged base) is refused instead of followed.
std::vector<std::pair<const d_Database*, TOID>>& InProgress() {
  static std::vector<std::pair<const d_Database*, TOID>> classes;
  return classes;
}

bool IsInProgress(const d_Database* base, TOID id) {
  for (const auto& c : InProgress())
    if (c.first == base && c.second == id) return true;
  return false;
}

class InProgressScope {
 public:
  explicit InProgressScope(TActiveDynObjectClass& source) {
    if (InProgress().size() >= TLibDevClass::MaxNesting) throw TideException(projecttext::ImportTooDeep);
    InProgress().push_back({source.Database(), source.Oid()});
  }
  InProgressScope(const InProgressScope&) = delete;
  InProgressScope& operator=(const InProgressScope&) = delete;
  ~InProgressScope() { InProgress().pop_back(); }
};

bool IsRootClass(const TActiveDynObjectClass& cls) {
  return cls.NameText() == TtqlBase::RootClassName && cls.Database() != nullptr &&
         cls.Database()->BaseName() == AsciiUpper(TtqlBase::RootLibrary);
}

}  // namespace

TLibDevClass::Run::Run(TLibDevClass& copy, TideADOClass& source)
    : source(source), from(source.Db()), sourceScope(source) {
  copyScope =
      std::make_unique<TideClassVarProc>(Owned<TtqADOClass>(FetchSchemaAs<TideADOClass>(&copy.Db(), copy.Oid())));
}

TLibDevClass::Run::~Run() = default;

TLibDevClass::TLibDevClass(d_Database* db) : TideADOClass(db) {}

void TLibDevClass::Insert() {
  TideADOClass::Insert();
  Equations()->Owner()->SetTarget(Oid());
  Chart()->Owner()->SetTarget(Oid());
  Structure()->Owner()->SetTarget(Oid());
  SetKindCode(options::NewClass);
  if (OidIsNull(LayoutOid())) {
    Owned<TDevClassEdInf> layout = MakeOwned<TDevClassEdInf>(&Db());
    layout->Insert();
    SetLayoutOid(layout->Oid());
  }
  Update();
  // The layout just stored is the one the class holds from now on.
  Load();
}

bool TLibDevClass::Import(TideADOClass& source, bool readOnlyMark) {
  InProgressScope inProgress(source);
  d_Database& db = Db();
  d_Database& from = source.Db();
  TempLevel level(&db);
  if (NameText().empty()) SetNameText(source.NameText());
  ImportSuperclass(source);
  SetAttribute(source.Attribute());
  SetKindCode(source.KindCode());
  Comment()->Lines() = source.Comment()->Lines();
  SetImported(readOnlyMark);
  if (TDevClassEdInf* layout = source.EdInf(); layout != nullptr && EdInf() != nullptr)
    import_copy::CopyBlockLayout(*layout, *EdInf());
  if (OidIsAssigned(source.IconOid())) SetIconOid(import_copy::CopyBinaryMemo(from, source.IconOid(), db));

  // The global classes the chart's activities and the structure's instances are of come first; the
  // local ones are copied with the local classes below.
  for (TOID id : ElementIds(source.Chart()->NL())) {
    Owned<TBChartNode> node = FetchSchemaAs<TBChartNode>(&from, id);
    if (node && OidIsAssigned(node->Activity()->GetTarget())) {
      Owned<TActiveDynObject> activity = FetchSchemaAs<TActiveDynObject>(&from, node->Activity()->GetTarget());
      ImportGlobalClass(activity->ClassRef()->GetTarget(), from);
    }
  }
  for (TOID id : ElementIds(source.Structure()->Instances()))
    if (Owned<TDevInst> instance = FetchSchemaAs<TDevInst>(&from, id))
      ImportGlobalClass(instance->ClassRef()->GetTarget(), from);
  Update();

  const std::pair<d_List*, d_List*> lists[] = {
      {source.PL(), PL()}, {source.IL(), IL()}, {source.OL(), OL()}, {source.SL(), SL()}, {source.CL(), CL()}};
  for (auto [theirs, own] : lists) CopyVariables(theirs, own);
  CopyFunctions(source);
  {
    Run run(*this, source);
    for (auto [theirs, own] : lists) CopyValues(run, theirs, own);
  }
  ImportLocalClasses(source);
  {
    // The values of actual parameters name the copy's variables, its local classes are there.
    Run run(*this, source);
    ImportStructure(run, source);
  }
  ImportEquations(source);
  ImportChart(source);
  Update();
  level.Keep();
  // The initial values went in through a section of their own: the lists this object holds are read
  // again, so that what moves the copy's content on sees all of it.
  Load();
  return true;
}

// --- The classes the copy builds on --------------------------------------------------------------

void TLibDevClass::ImportSuperclass(TideADOClass& source) {
  const TOID ref = source.Reference()->GetTarget();
  // In the same base the superclass is there already: the copy names the same one.
  if (OidIsNull(ref) || source.Database() == Database()) {
    Reference()->SetTarget(ref);
    return;
  }
  Owned<d_Object> loaded = import_copy::LoadThrough(source.Db(), ref);
  auto* super = dynamic_cast<TActiveDynObjectClass*>(loaded.get());
  if (super == nullptr) throw TideException(std::string(projecttext::NoSuperclass) + ": " + source.NameText());
  if (IsInProgress(super->Database(), super->Oid()))
    throw TideException(std::string(projecttext::ImportLoop) + super->NameText());
  TtqlBase* project = dynamic_cast<TtqlBase*>(&Db());
  if (project == nullptr) throw TideException(std::string(projecttext::NotAProjectBase) + NameText());
  // The root class of the system library stays the one class of its library: the copy refers to it
  // as the project's own classes do.
  if (IsRootClass(*super)) {
    if (const TOID root = project->FindRootClassOid(); OidIsAssigned(root)) {
      Reference()->SetTarget(root);
      return;
    }
  }
  Owned<TideADOClass> copy = project->ImportClassAs(*super, asProjectClass_, prompter_);
  Reference()->SetTarget(copy->Oid());
}

Owned<TideADOClass> TLibDevClass::ImportGlobalClass(TOID classRef, d_Database& from) {
  Owned<d_Object> loaded = import_copy::LoadThrough(from, classRef);
  auto* cls = dynamic_cast<TActiveDynObjectClass*>(loaded.get());
  if (cls == nullptr) throw TideException(std::string(projecttext::BadClassGiven) + ": " + OidToStr(classRef));
  if (OidIsAssigned(cls->Owner()->GetTarget())) return nullptr;
  if (cls->Database() == Database()) return FetchSchemaAs<TideADOClass>(&Db(), cls->Oid());
  TtqlBase* project = dynamic_cast<TtqlBase*>(&Db());
  if (project == nullptr) throw TideException(std::string(projecttext::NotAProjectBase) + NameText());
  return project->ImportClassAs(*cls, asProjectClass_, prompter_);
}

Owned<TideADOClass> TLibDevClass::ResolveUsedClass(TOID classRef, TActiveDynObjectClass& source) {
  if (Owned<TideADOClass> global = ImportGlobalClass(classRef, source.Db())) return global;
  // A local class: its path from the source class, found among the copy's local classes (its own
  // and inherited ones), else among those of the classes enclosing the copy.
  Owned<d_Object> loaded = import_copy::LoadThrough(source.Db(), classRef);
  auto& local = static_cast<TActiveDynObjectClass&>(*loaded);
  std::string path = local.NameText();
  {
    d_Database& base = local.Db();
    std::set<TOID> met{local.Oid()};
    TOID up = local.Owner()->GetTarget();
    while (OidIsAssigned(up) && up != source.Oid() && &base == source.Database() && met.insert(up).second) {
      Owned<TActiveDynObjectClass> enclosing = base.FetchOwnedAs<TActiveDynObjectClass>(up);
      if (!enclosing) break;
      path = enclosing->NameText() + "." + path;
      up = enclosing->Owner()->GetTarget();
    }
    if (up != source.Oid()) path = local.NameText();
  }
  Owned<TideADOClass> self = FetchSchemaAs<TideADOClass>(&Db(), Oid());
  if (Owned<TideADOClass> found = self->FindLocalClassByPath(path)) return found;
  for (Owned<TtqADOClass>& enclosing : self->GetEnclosingClasses()) {
    Owned<TideADOClass> e = FetchSchemaAs<TideADOClass>(&enclosing->Db(), enclosing->Oid());
    if (Owned<TideADOClass> found = e->FindLocalClassByPath(local.NameText())) return found;
  }
  throw TideException(std::string(projecttext::BadClassGiven) + ": " + path);
}

// --- Variables ------------------------------------------------------------------------------------

Owned<TVariable> TLibDevClass::CopyVariable(TVariable& source, bool withTypeDef) {
  d_Database& db = Db();
  d_Database& from = source.Db();
  const ClassInfo* stored = from.ClassOfOid(source.Oid());
  if (stored == nullptr || !stored->InheritsFrom(&TVariable::StaticClass()))
    from.RaiseErrorAt(tqberr::SchemaRecord, source.Oid());
  Owned<TVariable> copy = OwnedCast<TVariable>(Own(stored->New(&db)));
  import_copy::CopyNamedFields(source, *copy);
  copy->SetX(source.X());
  copy->SetY(source.Y());
  copy->SetTypeCode(source.TypeCode());
  if (withTypeDef && OidIsAssigned(source.TypeDefOid()))
    copy->SetTypeDefOid(import_copy::CopyTypeDef(from, source.TypeDefOid(), db));
  copy->SetSide(source.Side());
  copy->SetDisp(source.Disp());
  if (auto* param = dynamic_cast<TFParam*>(&source)) static_cast<TFParam&>(*copy).SetMode(param->Mode());
  copy->Insert();
  if (withTypeDef) CopySignalType(source, *copy);
  return copy;
}

void TLibDevClass::CopySignalType(TVariable& source, TVariable& copy) {
  if (OidIsNull(source.TypeDefOid())) return;
  TypeDefPtr theirs = TideVarProc::LoadTypeDef(&source.Db(), source.TypeDefOid());
  if (!theirs || theirs->GetExpType() != signalET) return;
  std::vector<TSParam*> params;
  for (d_Object* m : theirs->Members())
    if (auto* p = dynamic_cast<TSParam*>(m)) params.push_back(p);
  if (params.empty()) return;
  // The parameters are the copy's own: they name the copied signal.
  TypeDefPtr own = TideVarProc::LoadTypeDef(&Db(), copy.TypeDefOid());
  if (!own) Db().RaiseErrorAt(tqberr::SchemaRecord, copy.TypeDefOid());
  for (TSParam* p : params) {
    // A parameter that is a signal itself is no parameter a declaration makes (a damaged base).
    if (TideVarProc::VarTypeToExpType(p->TypeCode()) == signalET)
      throw TideException(projecttext::BadSignalParam + p->NameText());
    Owned<TVariable> param = CopyVariable(*p);
    static_cast<TSParam&>(*param).Signal()->SetTarget(copy.Oid());
    param->Update();
    own->AddMember(param.release());
  }
  own->Update();
}

void TLibDevClass::CopyVariables(d_List* from, d_List* to) {
  d_Database& base = from->Db();
  for (TOID id : ElementIds(from)) {
    if (OidIsNull(id)) continue;
    Owned<TVariable> source = OwnedCast<TVariable>(base.LoadOwned(id));
    if (!source) base.RaiseErrorAt(tqberr::SchemaRecord, id);
    to->Append(CopyVariable(*source).get());
  }
}

void TLibDevClass::CopyValues(Run& run, d_List* from, d_List* to) {
  d_Database& db = Db();
  const std::vector<TOID> targets = ElementIds(to);
  std::size_t i = 0;
  for (TOID id : ElementIds(from)) {
    if (OidIsNull(id)) continue;
    if (i >= targets.size()) break;
    Owned<TVariable> original = FetchSchemaAs<TVariable>(&run.from, id);
    Owned<TVariable> copy = FetchSchemaAs<TVariable>(&db, targets[i++]);
    copy->SetInitOid(
        import_copy::CopyExpression(&run.sourceScope, run.from, original->InitOid(), run.copyScope.get(), db));
    // A size given by an expression names the source's elements: it is read again in the copy.
    import_copy::RebindSizes(run.from, original->TypeDefOid(), &run.sourceScope, db, copy->TypeDefOid(),
                             run.copyScope.get());
    copy->Update();
  }
}

// --- Functions -------------------------------------------------------------------------------------

void TLibDevClass::CopyFunctions(TideADOClass& source) {
  d_Database& db = Db();
  d_Database& from = source.Db();
  struct Pending {
    Owned<TideAlgFunction> original;
    Owned<TideAlgFunction> copy;
    TStrings text;
  };
  std::vector<Pending> pending;
  for (TOID id : ElementIds(source.Functions())) {
    if (OidIsNull(id)) continue;
    Pending p{FetchSchemaAs<TideAlgFunction>(&from, id), MakeOwned<TideAlgFunction>(&db), {}};
    p.original->SetContext(&source, nullptr);
    p.copy->SetNameText(p.original->NameText());
    p.copy->SetKindCode(p.original->KindCode());
    p.copy->Insert();
    Functions()->Append(p.copy.get());
    // A function nobody compiled has no text: it stays such a function, of the same name.
    if (p.original->IsNotCompiled()) {
      p.copy->SetAttribute(p.original->Attribute());
      p.copy->Update();
      continue;
    }
    p.text = p.original->GetSourceText();
    pending.push_back(std::move(p));
  }
  // Every header before any body, so that a body may call a function declared after it.
  for (bool body : {false, true})
    for (Pending& p : pending) import_copy::ReadFunctionText(*p.copy, this, p.text, nullptr, body);
}

// --- Local classes ---------------------------------------------------------------------------------

void TLibDevClass::ImportLocalClasses(TideADOClass& source) {
  d_Database& db = Db();
  d_Database& from = source.Db();
  for (TOID id : ElementIds(source.LocalClasses())) {
    if (OidIsNull(id)) continue;
    Owned<TideADOClass> local = FetchSchemaAs<TideADOClass>(&from, id);
    if (IsInProgress(&from, id)) throw TideException(std::string(projecttext::ImportLoop) + local->NameText());
    Owned<TLibDevClass> copy = MakeOwned<TLibDevClass>(&db);
    copy->Owner()->SetTarget(Oid());
    copy->SetAsProjectClass(asProjectClass_);
    copy->SetPrompter(prompter_);
    copy->Insert();
    copy->Import(*local, false);
    LocalClasses()->Append(copy.get());
  }
  Update();
}

// --- Equations -------------------------------------------------------------------------------------

void TLibDevClass::ImportEquations(TideADOClass& source) {
  d_Database& db = Db();
  d_Database& from = source.Db();
  TideClassScopes scopes;
  TideContinuous theirs(&from, source.Oid(), scopes);
  // The declared unknowns by their names: each names the copy's variable (or instance port) now.
  if (const std::string unknowns = theirs.GetUnknownsText(); !unknowns.empty()) {
    TideContinuous own(&db, Oid(), scopes);
    const TStrings lines{unknowns + ";"};
    TStringArrayScaner scanner(kTextScanner);
    scanner.SetSource(lines);
    own.ParseUnknownList(scanner);
  }

  TEquationsSet& section = *Equations();
  std::unique_ptr<TVarProcessor> sourceScope = scopes.MakeScope(source);
  std::unique_ptr<TVarProcessor> copyScope = scopes.MakeScope(*this);
  for (TOID id : ElementIds(source.Equations()->EquationList())) {
    if (OidIsNull(id)) continue;
    Owned<TEquation> original = FetchSchemaAs<TEquation>(&from, id);
    const TStrings lines{TideEquation(*original, sourceScope.get()).GetStatementText()};
    TStringArrayScaner scanner(kTextScanner);
    scanner.SetSource(lines);
    Owned<TEquation> copy = MakeOwned<TEquation>(&db);
    TideEquation(*copy, copyScope.get()).Compile(scanner, section);
    if (copy->NameText() != original->NameText()) {
      copy->SetNameText(original->NameText());
      copy->Update();
    }
  }
  section.Update();

  TStrings initial = theirs.GetInitialText();
  if (initial.empty()) return;
  for (std::string& line : initial) line += ";";
  TideContinuous own(&db, Oid(), scopes);
  TStringArrayScaner scanner(kTextScanner);
  scanner.SetSource(initial);
  own.ParseInitialValues(scanner);
}

// --- The copy a class makes of itself ---------------------------------------------------------------

Owned<TLibDevClass> TideADOClass::MakeLibraryCopy() {
  TempLevel level(&Db());
  Owned<TLibDevClass> copy = MakeOwned<TLibDevClass>(&Db());
  copy->Insert();
  copy->Import(*this, false);
  level.Keep();
  return copy;
}

}  // namespace tq
