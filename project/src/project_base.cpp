/*
 * Gives a project base its references into other bases, its look-ups by name, its changes to
 * stored classes and declarations, and its progress display. RefOid and ExternalRefOfOwner call
 * each other to turn an object of another base into a reference made of a base name, an owner and
 * a query text. Names pass IsQueryableName before such a query is used. The look-ups share
 * FindInList, which walks a list of ids and loads only elements of a fitting stored class.
 * Progress goes to one global sink, which a base picks up in BeginProgress and holds until
 * EndProgress.
 */
#include <tq/project/project_base.h>

#include <tq/base/exceptions.h>
#include <tq/base/kernel.h>
#include <tq/base/kinds.h>
#include <tq/base/memos.h>
#include <tq/base/object_space.h>
#include <tq/base/text.h>
#include <tq/base/values.h>
#include <tq/lang/scanner.h>
#include <tq/lang/schema_records.h>
#include <tq/model/chart.h>
#include <tq/model/class_records.h>
#include <tq/model/equations.h>
#include <tq/model/ide_base.h>
#include <tq/model/instances.h>
#include <tq/model/progress.h>
#include <tq/model/schema_database.h>
#include <tq/model/variables.h>
#include <tq/project/ide_class.h>

#include <tq/model/element_ids.h>
#include <tq/model/prj_varproc.h>
#include <tq/model/texts.h>
#include <tq/project/texts.h>

namespace tq {

namespace {

// Null means that no progress is shown. The sink is not owned here.
ProgressSink* g_progress = nullptr;
const bool g_registered = RegisterClassSwitch<ProgressDisplaySwitch>();

bool Is(const d_Object* object, const ClassInfo& cls) {
  // Null gives false, and a descendant of cls counts as cls.
  return object != nullptr && object->Class()->InheritsFrom(&cls);
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The query "select <cls> from <list> where Name='<name>';".
std::string ByName(std::string_view cls, std::string_view list, std::string_view name) {
  // The name goes between the apostrophes unchanged, so a name taken from another base has to pass
  // IsQueryableName before the query is used.
  return "select " + std::string(cls) + " from " + std::string(list) + " where Name='" + std::string(name) + "';";
}

// The query that finds a variable of another base in its owner's list of its kind; empty for a
// kind that cannot be re-bound.
std::string VariableQuery(const d_Object* v, const std::string& name) {
  // The kind picks the list: a state named "h" gives "select TVariable from SL where Name='h';".
  if (Is(v, TConstant::StaticClass())) return ByName("TVariable", "CL", name);
  if (Is(v, TInput::StaticClass())) return ByName("TVariable", "IL", name);
  if (Is(v, TOutput::StaticClass())) return ByName("TVariable", "OL", name);
  if (Is(v, TState::StaticClass())) return ByName("TVariable", "SL", name);
  if (Is(v, TParameter::StaticClass())) return ByName("TVariable", "PL", name);
  return {};
}

// The object as its stored class makes it: the query is chosen by what the object is in its base, not
// by the class it was loaded as (a parameter loaded as a plain variable is re-bound as a parameter).
// An object loaded as its stored class or a descendant, or never stored, is itself.
d_Object* AsStored(d_Object* object, Owned<d_Object>& keep) {
  // The result may belong to keep, so the caller must hold keep for as long as it uses the
  // pointer.
  d_Database* db = object->Database();
  if (db == nullptr || OidIsNull(object->Oid()) || OidIsVirtual(object->Oid())) return object;
  const ClassInfo* stored = db->ClassOfOid(object->Oid());
  if (stored == nullptr || object->Class()->InheritsFrom(stored)) return object;
  keep = Own(db->LoadObject(object->Oid()));
  // If the reload gives nothing, the object is used as it was loaded.
  return keep ? keep.get() : object;
}

}  // namespace

std::string IdentifierProblem(std::string_view text) {
  // Keywords are tested first so that they get a message of their own. An empty result means that
  // the text can be used.
  if (TScaner::KeywordIndex(text) >= 0) return Quoted(text) + modeltext::KeywordMessage;
  if (!TScaner::IsIdentifier(text)) return Quoted(text) + projecttext::IsNoIdentifier;
  return {};
}

// Each part between dots must be an identifier: "Lib.Tank" passes, while "Lib..Tank" and "Tank."
// fail on an empty part.
bool IsQueryableName(std::string_view name) {
  if (name.empty()) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = name.find('.', start);
    const std::string_view part =
        name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty() || !TScaner::IsIdentifier(part)) return false;
    // An identifier of the scanner never holds an apostrophe; the test stays explicit so that no
    // change of the scanner can open the query text.
    if (part.find('\'') != std::string_view::npos) return false;
    // No further dot: this was the last part, and all of them passed.
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

TtqlBase::TtqlBase() = default;

// A display still running is ended, so its sink gets the End that belongs to its Begin.
TtqlBase::~TtqlBase() { EndProgress(); }

// --- Re-binding ---------------------------------------------------------------------------------------

TOID TtqlBase::RefOid(d_Object* context, d_Object* object) {
  // The inherited look-up goes first; an external reference is tried only when it finds nothing.
  if (TOID own = TTQP::RefOid(context, object); OidIsAssigned(own)) return own;
  if (object == nullptr || context == nullptr) return NullOid;

  TtqbExtObj* owner = nullptr;
  // A context that is itself an external reference of this base serves as the owner; otherwise the
  // owner is worked out from the context's class. The mask leaves out the top bit of the kind.
  if (context->Database() == this && OidIsAssigned(context->Oid()) &&
      (GetKind(context->Oid()) & 0x7F) == kinds::ExternalRef)
    owner = Externals().GetRef(context->Oid());
  else
    owner = ExternalRefOfOwner(context);
  if (owner == nullptr) return NullOid;

  // Declared outside the tests below because object may point into it until the reference is made.
  Owned<d_Object> keep;
  object = AsStored(object, keep);
  auto* named = dynamic_cast<TNamedObject*>(object);
  if (named == nullptr) return NullOid;
  const std::string& name = named->NameText();
  std::string query;
  if (Is(object, TVariable::StaticClass())) {
    query = VariableQuery(object, name);
  } else if (Is(object, TBChart::StaticClass())) {
    // The main chart is reached through BC without a name, so its query is also exempt from the
    // name check below.
    query = name == "MainBehavChart" ? std::string("select TBChart from BC;") : ByName("TBChart", "LBC", name);
  } else if (Is(object, TCFunction::StaticClass())) {
    query = ByName("TCFunction", "LCF", name);
  } else if (Is(object, TBChartNode::StaticClass())) {
    query = ByName("TBChartNode", "NL", name);
  } else if (Is(object, TDevInst::StaticClass())) {
    query = ByName("TDevInst", "LS", name);
  }
  // Objects of other kinds have no query and cannot be re-bound.
  if (query.empty()) return NullOid;
  // A name from another base goes into the query only when it is an identifier (dots allowed): an
  // apostrophe or any other character would break the query or change what it finds.
  if (query != "select TBChart from BC;" && !IsQueryableName(name)) return NullOid;
  // The reference carries the owner's base and id together with the query, so the lists named in
  // the query are those of the owner.
  return Externals().MakeRef(owner->BaseName, owner->Oid(), query);
}

// Returns the external reference for a class, or for a chart or continuous function by way of its
// class. For a chart it first gets the reference of the owning class and then has RefOid look the
// chart up from there. Null when no step leads to an external reference.
TtqbExtObj* TtqlBase::ExternalRefOfOwner(d_Object* object) {
  if (object == nullptr || object->Database() == nullptr) return nullptr;
  Owned<d_Object> keep;
  object = AsStored(object, keep);
  TOID id = NullOid;
  if (Is(object, TBChart::StaticClass()) || Is(object, TCFunction::StaticClass())) {
    // Version-3 charts and continuous functions are reached through the class that owns them.
    const auto* behaviour = static_cast<TBehavior*>(object);
    d_Database* base = object->Database();
    // Loaded from the object's own base, because the id in Owner belongs to that base and not to
    // this one.
    Owned<TActiveDynObjectClass> cls = FetchSchemaAs<TActiveDynObjectClass>(base, behaviour->Owner()->GetTarget());
    if (!cls) return nullptr;
    TtqbExtObj* owner = ExternalRefOfOwner(cls.get());
    if (owner == nullptr) return nullptr;
    id = RefOid(owner, object);
  } else if (Is(object, TActiveDynObjectClass::StaticClass())) {
    const std::string& name = static_cast<TNamedObject*>(object)->NameText();
    if (!IsQueryableName(name)) return nullptr;
    // The null owner makes the query start at the base itself, whose CL holds its classes.
    id = Externals().MakeRef(object->Database()->BaseName(), NullOid, ByName("TActiveDynObjectClass", "CL", name));
  }
  // Only an external reference may be handed to GetRef; an id of another kind ends here.
  if (OidIsNull(id) || (GetKind(id) & 0x7F) != kinds::ExternalRef) return nullptr;
  return Externals().GetRef(id);
}

TOID TtqlBase::FindRootClassOid() {
  // RootClassName is a constant of the program, so it needs no check before it enters the query.
  return Externals().MakeRef(std::string(RootLibrary), NullOid, ByName("TActiveDynObjectClass", "CL", RootClassName));
}

void TtqlBase::ChangeObjectClass(TOID id, std::uint8_t classIndex) {
  // Raised before the kernel call, which needs the handles of an open base.
  if (!IsOpen()) RaiseError(tqberr::NotOpen);
  if (!kernel::ChangeUserDescr(Handle1(), Handle2(), id, classIndex)) {
    std::int32_t code = 0;
    TOID at = NullOid;
    GetLastError(code, at);
    // The kernel's own code is preferred; SchemaRecord stands in when it left 0.
    RaiseErrorAt(code != 0 ? code : tqberr::SchemaRecord, id);
  }
  SetModified(true);
  // The object space hears of the change only when the base both keeps dependences and tracks
  // changes.
  if (Dependence() && TrackChanges() && ObjSpace() != nullptr) ObjSpace()->ClassChanged(id);
}

// Declares the project's root variable as a list of the given class by rewriting its stored
// definition. Both names must already be known to the schema; otherwise it raises an error and
// writes nothing.
void TtqlBase::SetRootElementClass(std::string_view root, std::string_view schemaClass) {
  const TOID projectId = GetProjectOid();
  if (OidIsNull(projectId)) RaiseError(tqberr::SchemaRecord);
  Owned<TPRJ> project = MakeOwned<TPRJ>(this);
  project->SetOid(projectId);
  project->Load();
  // The finders leave these null when a name is unknown, which the checks after them rely on.
  TOID varId = NullOid, classId = NullOid;
  std::uint16_t position = 0;
  FindVarDefByName(this, project.get(), std::string(root), varId);
  FindTypeDefByName(this, project.get(), std::string(schemaClass), position, classId);
  if (OidIsNull(varId)) RaiseErrorAt(tqberr::SchemaRecord, projectId);
  if (OidIsNull(classId)) RaiseErrorAt(tqberr::SchemaRecord, projectId);
  Owned<TVDF> variable = MakeOwned<TVDF>(this);
  variable->SetOid(varId);
  variable->Load();
  constexpr std::uint8_t kList = 19, kOfClass = 9;
  // Already declared that way: nothing is written and the schema model stays, so the call can be
  // repeated before each import.
  if (variable->TypeCode == kList && variable->Selector == kOfClass && variable->TypeArg == classId) return;
  variable->TypeCode = kList;
  variable->Selector = kOfClass;
  variable->TypeArg = classId;
  variable->Update();
  // Queries read the declarations through the schema model: it is built again from the records.
  FreeProjectModel();
}

// --- Look-ups ---------------------------------------------------------------------------------------

TOID TtqlBase::FindInList(d_List* list, std::string_view name, const ClassInfo* cls) {
  // The first element with exactly this name wins; NullOid means none. The cls filter may be null,
  // and then any named object counts.
  if (list == nullptr) return NullOid;
  for (TOID id : ElementIds(list)) {
    if (OidIsNull(id) || OidIsVirtual(id)) continue;
    if ((GetKind(id) & 0x7F) != kinds::UserObject) continue;
    // The class is read from the id alone, so elements of other classes are skipped without being
    // loaded.
    const ClassInfo* stored = ClassOfOid(id);
    if (stored == nullptr || !stored->InheritsFrom(&TNamedObject::StaticClass())) continue;
    if (cls != nullptr && !stored->InheritsFrom(cls)) continue;
    Owned<TNamedObject> element = FetchSchemaAs<TNamedObject>(this, id);
    if (element->NameText() == name) return id;
  }
  return NullOid;
}

TOID TtqlBase::FindClassOid(std::string_view name) {
  // A dot marks an imported class, looked up in CCL under its full name such as "Pkg.Tank".
  // "Model" comes from the project record, and any other name is searched in CL.
  if (name.find('.') != std::string_view::npos) return FindLibraryClassOid(name);
  if (name == "Model") return PrjH() != nullptr ? PrjH()->ModelClass()->GetTarget() : NullOid;
  return FindInList(CL(), name, &TActiveDynObjectClass::StaticClass());
}

TOID TtqlBase::FindLibraryClassOid(std::string_view qualifiedName) {
  // The qualified name is compared whole, since imported elements are stored with the package name
  // in front.
  return FindInList(CCL(), qualifiedName, &TActiveDynObjectClass::StaticClass());
}

TOID TtqlBase::FindLibraryConstantOid(std::string_view qualifiedName) {
  return FindInList(CCL(), qualifiedName, &TConstant::StaticClass());
}

TOID TtqlBase::FindLibraryFunctionOid(std::string_view qualifiedName) {
  return FindInList(CCL(), qualifiedName, &TFunction::StaticClass());
}

void TtqlBase::PurgeInstancePorts(TtqADOClass& changed) {
  auto purge = [&](TOID id) {
    // The changed class is passed over, so its own instance ports are not touched here.
    if (OidIsNull(id) || id == changed.Oid()) return;
    Owned<TideADOClass> cls = FetchSchemaAs<TideADOClass>(this, id);
    cls->PurgeInstancePortsOf(changed);
  };
  for (TOID id : ElementIds(CL())) purge(id);
  // The model class is reached through the project record, so it gets its own call besides those
  // for CL.
  if (PrjH() != nullptr) purge(PrjH()->ModelClass()->GetTarget());
}

bool TtqlBase::IsLibraryConnected(std::string_view name, bool ignoreCase) {
  // With ignoreCase the wanted name and each entry go through AsciiUpper, so "hydro" finds the
  // entry "Hydro|x".
  const std::string wanted = ignoreCase ? AsciiUpper(name) : std::string(name);
  for (TOID id : ElementIds(LL())) {
    if (OidIsNull(id)) continue;
    Owned<d_Object> entry = LoadOwned(id);
    auto* value = dynamic_cast<d_Value*>(entry.get());
    if (value == nullptr) continue;
    std::string text = value->GetVariant().AsString();
    // Only the text before the first "|" names the package; an entry without one names none.
    const std::size_t bar = text.find('|');
    text = bar == std::string::npos ? std::string() : text.substr(0, bar);
    if (ignoreCase) text = AsciiUpper(text);
    if (text == wanted) return true;
  }
  return false;
}

std::string TtqlBase::CheckNewElementName(std::string_view name) {
  // A name that is not usable at all is reported first; the lists are searched only for a proper
  // identifier.
  if (std::string problem = IdentifierProblem(name); !problem.empty()) return problem;
  // The project's classes, constants and functions, by exact name, as the queries over CL, CNL and
  // FPL would find them.
  const bool taken = name == "Model" || OidIsAssigned(FindInList(CL(), name, nullptr)) ||
                     OidIsAssigned(FindInList(CNL(), name, nullptr)) || OidIsAssigned(FindInList(FPL(), name, nullptr));
  return taken ? projecttext::ProjectElement + Quoted(name) + projecttext::AlreadyExists : std::string();
}

std::string TtqlBase::GetProjectName() { return ProjectNameOf(this); }

// --- Progress ---------------------------------------------------------------------------------------

void TtqlBase::BeginProgress(const std::string& caption, int total) {
  // A display still running is closed first, so that Begin calls do not nest on a sink.
  EndProgress();
  steps_ = 0;
  // Fetched once and kept: a later Set does not affect a display that is running, so the sink must
  // live until EndProgress.
  progress_ = ProgressDisplaySwitch::Get();
  if (progress_ != nullptr) progress_->Begin(caption, total);
}

void TtqlBase::StepProgress(int steps) {
  steps_ += steps;
  // The sink gets the running total, not the increment: steps of 1, 1 and 3 are reported as 1, 2
  // and 5.
  if (progress_ != nullptr) progress_->Step(steps_);
}

void TtqlBase::EndProgress() {
  if (progress_ != nullptr) {
    ProgressSink* sink = progress_;
    // Cleared before End is called, so a second EndProgress, even one made from within End, finds
    // nothing left to close.
    progress_ = nullptr;
    sink->End();
  }
}

ProgressDisplaySwitch::Type ProgressDisplaySwitch::Get() { return g_progress; }
void ProgressDisplaySwitch::Set(Type sink) noexcept { g_progress = sink; }

// Null when there is no current base or when it is not a TtqlBase, so callers must test the
// result.
TtqlBase* ideProjectBase() { return dynamic_cast<TtqlBase*>(ideBase()); }

}  // namespace tq
