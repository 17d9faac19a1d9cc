// The environment's name context: variables and functions of the model, type codes, built-in names
// and the identifier check.
#include <tq/model/ide_varproc.h>

#include <algorithm>
#include <utility>

#include <tq/base/database.h>
#include <tq/base/kinds.h>
#include <tq/base/list.h>
#include <tq/base/memos.h>
#include <tq/base/text.h>
#include <tq/base/values.h>
#include <tq/lang/exp_processor.h>
#include <tq/lang/experror.h>
#include <tq/lang/expression.h>
#include <tq/lang/literal.h>
#include <tq/lang/scanner.h>
#include <tq/lang/typedef.h>
#include <tq/lang/value.h>
#include <tq/lang/varref.h>
#include <tq/model/behav_varproc.h>
#include <tq/model/chart.h>
#include <tq/model/class_varproc.h>
#include <tq/model/equations.h>
#include <tq/model/formula_cycle_finder.h>
#include <tq/model/ide_base.h>
#include <tq/model/instances.h>
#include <tq/model/prj_varproc.h>
#include <tq/model/project_database.h>
#include <tq/model/variables.h>

#include <tq/model/element_ids.h>
#include <tq/model/texts.h>
#include "class_varproc_loading.h"

namespace tq {

namespace {

// Indexed by the stored type code, so the order is fixed by stored data: 1 is doubleET, 9
// vectorET, 11 signalET and 13 listET. Both conversions below read this table, and their bounds of
// 1 and 13 must follow its length.
constexpr TExpType kTypeOfCode[] = {nullET, doubleET, integerET, byteET,   shortET,  booleanET, stringET,
                                    charET, enumET,   vectorET,  matrixET, signalET, arrayET,   listET};

// Declarations and expressions: letters above 0x7F, comments as tokens, keyword texts as written.
constexpr std::uint16_t kExpressionScanner = 0xE000;

const std::string& NameOf(const d_Object* object) {
  // A static empty string lets the function return a reference even for an object without a name.
  static const std::string empty;
  auto* named = ClassCast<TNamedObject>(object);
  return named != nullptr ? named->NameText() : empty;
}

bool g_qualifyGlobals = false;
const bool g_qualifyRegistered = RegisterClassSwitch<QualifyGlobalsSwitch>();

// The variables whose initial values are being evaluated, by base and id (by address when not
// stored). Process-wide, so that a cycle is caught even when it runs through several scopes; scopes
// are used from one thread.
using EvaluatingKey = std::pair<const void*, TOID>;
// Used as a stack: GetValue looks for its variable here before it goes on, and its size is the
// present depth of nested evaluation.
std::vector<EvaluatingKey> g_evaluating;

EvaluatingKey KeyOf(const d_Object* object) {
  // Two copies of one stored variable give the same key, so a cycle is noticed even when each step
  // loads its own copy.
  if (OidIsAssigned(object->Oid())) return {object->Database(), object->Oid()};
  return {object, NullOid};
}

// Pops the last key rather than a particular one, so guards must end in the reverse order of their
// making. Copying is barred because a second destructor would remove the key of an outer
// evaluation.
class EvaluatingGuard {
 public:
  explicit EvaluatingGuard(EvaluatingKey key) { g_evaluating.push_back(key); }
  ~EvaluatingGuard() { g_evaluating.pop_back(); }
  EvaluatingGuard(const EvaluatingGuard&) = delete;
  EvaluatingGuard& operator=(const EvaluatingGuard&) = delete;
};

// The target of an external reference, loaded from its base; nullptr for any other object and for a
// reference that does not resolve.
Owned<d_Object> ExternalTargetOf(d_Object* object) {
  auto* ext = ClassCast<TtqbExtObj>(object);
  if (ext == nullptr) return nullptr;
  TOID target = ext->Target;
  d_Database* base = ext->TargetBase;
  // The target held in the reference is used when complete; otherwise the externals table of the
  // reference's own base is asked, which needs that base to be set.
  if ((base == nullptr || OidIsNull(target)) &&
      (ext->Database() == nullptr || !ext->Database()->Externals().Target(ext->Oid(), target, base)))
    return nullptr;
  if (base == nullptr || OidIsNull(target)) return nullptr;
  Owned<d_Object> loaded = Own(base->LoadObject(target));
  // A reference that leads to another reference is not followed further.
  if (dynamic_cast<TtqbExtObj*>(loaded.get()) != nullptr) return nullptr;
  return loaded;
}

// The object itself, or the target of the external reference it is (held in keep).
d_Object* Resolved(d_Object* object, Owned<d_Object>& keep) {
  // The caller's keep owns a loaded target, so it must live as long as the returned pointer is
  // used. For an object that is no reference, keep ends up empty and the object itself comes back.
  keep = ExternalTargetOf(object);
  return keep ? keep.get() : object;
}

// A stored signal type whose members are the signal parameters a declaration stores (TSParam),
// which the expression layer's reader takes for no type at all: read here, each parameter loaded
// as the base holds it. None for any other record, left to that reader. A member that does not
// load, or is neither a parameter nor a type, makes the record unreadable (TDefException).
TypeDefPtr LoadSignalTypeDef(d_Database* db, TOID id) {
  // The top bit of the kind is masked off before the comparison. A virtual id is turned away
  // first, so its kind is never asked for.
  if (OidIsVirtual(id) || (db->GetKind(id) & 0x7F) != kinds::BinaryMemo) return nullptr;
  Owned<d_AMemo> memo = MakeOwned<d_AMemo>(db);
  memo->SetOid(id);
  memo->Load();
  if (memo->Subtype != memo_subtype::TypeDef || memo->GetSize() == 0) return nullptr;
  const TTypeDefRecord record = TTypeDefRecord::Decode(memo->GetData(), memo->GetSize(), id);
  if (record.type != signalET) return nullptr;
  // Members are held here until all of them have loaded, so an exception halfway frees those
  // already read.
  std::vector<Owned<d_Object>> members;
  bool parameters = false;
  for (TOID member : record.members) {
    Owned<d_Object> loaded = OidIsAssigned(member) && !OidIsVirtual(member) ? db->LoadOwned(member) : Owned<d_Object>();
    if (dynamic_cast<TSParam*>(loaded.get()) != nullptr)
      parameters = true;
    else if (dynamic_cast<TTypeDef*>(loaded.get()) == nullptr)
      throw TDefException("Unreadable signal type definition");
    members.push_back(std::move(loaded));
  }
  // Bare parameter types are the expression layer's own form.
  if (!parameters) return nullptr;
  TypeDefPtr def = MakeTypeDef(db, signalET);
  def->SetOid(id);
  if (OidIsAssigned(record.nameId)) def->SetName(d_String::ReadText(db, record.nameId));
  // Each member is released from the vector into the definition, which holds it from then on.
  for (Owned<d_Object>& m : members) def->AddMember(m.release());
  return def;
}

// True when the list holds the object (same base, same id).
bool ListHolds(d_List* list, const d_Object* object) {
  // An id is unique only within its base, so the bases are compared too; positions start at 1,
  // which makes 0 mean not found.
  return list != nullptr && OidIsAssigned(object->Oid()) && &list->Db() == object->Database() &&
         list->IndexOfOID(object->Oid()) > 0;
}

}  // namespace

bool TideVarProc::QualifyGlobals() { return g_qualifyGlobals; }

void TideVarProc::SetQualifyGlobals(bool on) noexcept { g_qualifyGlobals = on; }

// The scope's own base when that is a project, otherwise the process-wide one, which may be null;
// callers have to test the result.
TTQP* TideVarProc::Project() const {
  if (auto* project = dynamic_cast<TTQP*>(Database())) return project;
  return ideBase();
}

TideVarProc::TideVarProc(d_Database* db) { SetDatabase(db); }

TideVarProc::~TideVarProc() {
  // One release for each entry that AddEnumType stored.
  for (TTypeDef* t : enumTypes_) TTypeDef::Release(t);
  // Nodes before the variables they borrow.
  while (!collected_.empty()) collected_.pop_back();
}

TExpType TideVarProc::VarTypeToExpType(int code) {
  // Stored codes may be damaged, so anything outside the table, such as 0 or 14, reads as no type.
  if (code < 1 || code > 13) return nullET;
  return kTypeOfCode[code];
}

// The reverse look-up in the same table. A type without a stored code, such as objET, gives 0 just
// as nullET does.
int TideVarProc::ExpTypeToVarType(TExpType type) {
  if (type == nullET) return 0;
  for (int c = 1; c <= 13; ++c)
    if (kTypeOfCode[c] == type) return c;
  return 0;
}

// Null stands for no type, no base and an unreadable record alike, so a caller that must tell them
// apart has to look at the id itself.
TypeDefPtr TideVarProc::LoadTypeDef(d_Database* db, TOID id) {
  if (db == nullptr || OidIsNull(id)) return nullptr;
  try {
    if (TypeDefPtr signal = LoadSignalTypeDef(db, id)) return signal;
    Owned<TTypeDef> def = MakeOwned<TTypeDef>(db);
    def->SetOid(id);
    def->Load();
    return TypeDefPtr(def.release());
  } catch (const Exception&) {
    return nullptr;
  }
}

// --- Names and types -------------------------------------------------------------------------------

const std::string* TideVarProc::IndexedName(const d_Object* object) const {
  // The pointer leads into the object's own name text, so it is good only while the object lives;
  // null means the object has no name to be indexed under.
  const auto* named = ClassCast<TNamedObject>(object);
  return named != nullptr ? &named->NameText() : nullptr;
}

// Looks in the base class first, then among the locals, the members of added enumeration types and
// last the lent types. Locals are walked from the newest back, so of two variables called x the
// one added later hides the earlier.
d_Object* TideVarProc::FindName(const std::string& name) {
  if (d_Object* o = TVarProcessor::FindName(name)) return o;
  // Through the index: the cost of a look-up does not grow with the names in scope.
  const NamedEntries& entries = LocalsNamed(name);
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    auto* v = ClassCast<TVariable>(it->object);
    // The entry is checked against the variable's current name, so an index entry alone is not
    // enough for a match.
    if (v == nullptr || v->NameText() != name) continue;
    // In a static scope only constants are visible; an older constant of the same name can still
    // be found after a newer variable is passed over.
    if (Static() && ClassCast<TConstant>(v) == nullptr) continue;
    // An inherited variable of a library base is reached through a reference from this base.
    if (v->Tag() == 1 && v->Database() != Database()) return GetExternalObject(v);
    return v;
  }
  if (auto found = enumMembers_.find(name); found != enumMembers_.end())
    for (d_Object* m : found->second)
      if (ClassCast<TLiteral>(m) != nullptr) return m;
  // Lent types are few and held only while one declaration is read.
  for (const TTypeDef* t : lentEnumTypes_)
    for (d_Object* m : t->Members())
      if (auto* lit = ClassCast<TLiteral>(m); lit != nullptr && lit->AsText() == name) return lit;
  return nullptr;
}

// Finds names of the form library.name among the project's imports, constants before functions.
// For the parts "Lib" and "Max" the text searched is "Lib.Max"; other numbers of parts are left to
// the base class.
d_Object* TideVarProc::FindCompoundName(const std::vector<std::string>& parts) {
  if (d_Object* o = TVarProcessor::FindCompoundName(parts)) return o;
  if (parts.size() != 2) return nullptr;
  try {
    TTQP* project = Project();
    // The prefix is tested first, so a compound name that belongs to no library costs no search of
    // the imports.
    if (project == nullptr || !project->IsOpen() || !LibraryListHasPrefix(project, parts[0])) return nullptr;
    const std::string full = parts[0] + "." + parts[1];
    TOID id = FindImportedConstantOid(project, full);
    if (OidIsNull(id)) id = FindImportedFunctionOid(project, full);
    if (OidIsNull(id)) return nullptr;
    // An import already loaded is handed out again, so repeated uses of a name share one object
    // and externals_ does not grow with each use.
    for (const Owned<d_Object>& e : externals_)
      if (e->Database() == project && e->Oid() == id) return e.get();
    Owned<d_Object> found = Own(project->LoadObject(id));
    if (!found) return nullptr;
    // Counted, like every object the scope hands out: a call node that holds the function and lets
    // it go leaves the scope's copy alive.
    found->SetShared(true);
    externals_.push_back(std::move(found));
    return externals_.back().get();
  } catch (const Exception&) {
    return nullptr;
  }
}

// A model variable, the object of nearly every name a text uses, is of none of the other classes
// asked for here (iteration parameter, independent variable, external reference): it is asked first.
TExpType TideVarProc::GetVarType(d_Object* object) {
  if (auto* v = ClassCast<TVariable>(object)) return VarTypeToExpType(v->TypeCode());
  TExpType t = TVarProcessor::GetVarType(object);
  // undefET is the base class's way of saying that it does not know the object; any other answer
  // is final.
  if (t != undefET) return t;
  Owned<d_Object> keep;
  // From here object may point into keep, which holds the loaded target until the function
  // returns.
  object = Resolved(object, keep);
  if (auto* v = ClassCast<TVariable>(object)) return VarTypeToExpType(v->TypeCode());
  if (ClassCast<TActiveDynObject>(object) != nullptr) return objET;
  return errorET;
}

TypeDefPtr TideVarProc::VarTypeDef(TVariable& variable) {
  // Code 11 is a signal: its stored definition is not handed out as the type of a value, and
  // SignalHasParam reads it directly instead.
  if (variable.TypeCode() == 11) return nullptr;
  return LoadTypeDef(variable.Database(), variable.TypeDefOid());
}

TypeDefPtr TideVarProc::GetVarTypeDef(d_Object* object) {
  // A variable is no external reference: asked first.
  if (auto* v = ClassCast<TVariable>(object)) return VarTypeDef(*v);
  Owned<d_Object> keep;
  auto* v = ClassCast<TVariable>(Resolved(object, keep));
  return v != nullptr ? VarTypeDef(*v) : nullptr;
}

// Gives 2 for a parameter, constant or input, 3 for an output and 1 for everything else, null
// included.
int TideVarProc::GetVarKind(d_Object* object) {
  if (object == nullptr) return 1;
  // Asked of every reference a check reads: one walk up the object's class values answers the four
  // questions.
  const ClassInfo* const valueKinds[] = {&TParameter::StaticClass(), &TConstant::StaticClass(), &TInput::StaticClass()};
  const ClassInfo* const output = &TOutput::StaticClass();
  bool isOutput = false;
  for (const ClassInfo* c = object->Class(); c != nullptr; c = c->parent) {
    if (std::find(std::begin(valueKinds), std::end(valueKinds), c) != std::end(valueKinds)) return 2;
    // An output is only noted here, because a class further up the chain may still be one of those
    // that give 2.
    isOutput = isOutput || c == output;
  }
  return isOutput ? 3 : 1;
}

bool TideVarProc::IsConstVar(d_Object* object) {
  return ClassCast<TParameter>(object) != nullptr || ClassCast<TConstant>(object) != nullptr ||
         ClassCast<TFParam>(object) != nullptr;
}

// Takes the first listed function of the name, whereas FindName takes the last listed variable.
d_Object* TideVarProc::FindFunction(const std::string& name) {
  for (const NamedEntry& e : FunctionsNamed(name))
    if (ClassCast<TFunction>(e.object) != nullptr && NameOf(e.object) == name) return KeepFresh(e.object);
  return nullptr;
}

TExpType TideVarProc::GetFunctionType(d_Object* function) {
  auto* f = ClassCast<TFunction>(function);
  return f != nullptr ? VarTypeToExpType(f->ResultType()) : nullET;
}

TypeDefPtr TideVarProc::GetFunctionTypeDef(d_Object* function) {
  Owned<d_Object> keep;
  auto* f = ClassCast<TFunction>(Resolved(function, keep));
  return f != nullptr ? LoadTypeDef(f->Database(), f->ResultTypeDefOid()) : nullptr;
}

TFormalParamList TideVarProc::GetFormalParams(d_Object* function) {
  Owned<d_Object> keep;
  // keep holds the function for the whole call, since the parameter list read below belongs to it.
  auto* f = ClassCast<TFunction>(Resolved(function, keep));
  TFormalParamList list;
  if (f == nullptr) return list;
  // A function with result code 0 raises an expression error instead of giving a parameter list.
  if (f->ResultType() == 0) TExpression::Raise(0);
  d_List* params = f->Params();
  for (std::int32_t p = 1; p <= params->Count(); ++p) {
    Owned<d_Object> o = params->GetObjectAt(p);
    auto* v = ClassCast<TVariable>(o.get());
    // An element that is not a variable is left out, so the result can be shorter than the stored
    // list.
    if (v == nullptr) continue;
    list.push_back(
        TFormalParam::CreateForType(VarTypeToExpType(v->TypeCode()), LoadTypeDef(v->Database(), v->TypeDefOid())));
  }
  return list;
}

void TideVarProc::CollectFunctionVars(d_Object* function, TtqExpList& list) {
  FormulaCycleFinder* finder = InstalledFormulaCycleFinder();
  Owned<d_Object> keep;
  function = Resolved(function, keep);
  // Without an installed finder, or for an object that is no function, the base class does the
  // collecting.
  if (finder == nullptr || ClassCast<TFunction>(function) == nullptr) {
    TVarProcessor::CollectFunctionVars(function, list);
    return;
  }
  for (Owned<d_Object>& v : finder->CollectFunctionVars(function)) {
    // The node borrows the variable (so that it carries the variable's id); the scope keeps both,
    // the node released first.
    Owned<TVarRef> ref = MakeOwned<TVarRef>(v->Database());
    ref->SetVar(v.get());
    ref->CollectVars(list);
    collected_.push_back(std::move(v));
    collected_.push_back(std::move(ref));
  }
}

bool TideVarProc::IsFunction(d_Object* object) { return ClassCast<TFunction>(object) != nullptr; }

// The name to write for an object in generated text. "?" marks null or a kind without a name here;
// an empty string marks a reference that does not resolve or a failure while reading.
std::string TideVarProc::GetCodeName(d_Object* object) {
  if (object == nullptr) return "?";
  try {
    if (ClassCast<TIterParam>(object) != nullptr || ClassCast<TIndependentVar>(object) != nullptr)
      return TVarProcessor::GetCodeName(object);
    if (ClassCast<TtqbExtObj>(object) != nullptr) {
      Owned<d_Object> target = ExternalTargetOf(object);
      // The recursion goes one level deep, since ExternalTargetOf does not return another
      // reference.
      return target ? GetCodeName(target.get()) : std::string();
    }
    const bool variable = ClassCast<TVariable>(object) != nullptr;
    const bool function = ClassCast<TFunction>(object) != nullptr;
    if (variable || function) {
      const std::string& name = NameOf(object);
      // Only constants and functions can be qualified; other variables keep the bare name whatever
      // the switch says.
      if (!QualifyGlobals() || (variable && ClassCast<TConstant>(object) == nullptr)) return name;
      // A global of the project the object lives in, named as that project's package names it.
      auto* project = dynamic_cast<TTQP*>(object->Database());
      // The object must be in its project's own list of constants or functions. With the switch
      // on, a listed constant Max in a project named Plant gives "Plant.Max", while a constant
      // stored in a class stays "Max".
      if (project == nullptr || !ListHolds(variable ? project->CNL() : project->FPL(), object)) return name;
      return ProjectNameOf(project) + "." + name;
    }
    if (ClassCast<TActiveDynObject>(object) != nullptr || ClassCast<TBChartNode>(object) != nullptr)
      return NameOf(object);
    return "?";
  } catch (const Exception&) {
    return {};
  }
}

// Evaluates the variable's initial value, using a lent tree when there is one and loading it
// otherwise. Null means that no value can be given: no initial value, a tree that does not load, a
// cycle or nesting that is too deep.
ValuePtr TideVarProc::GetValue(d_Object* object) {
  if (ValuePtr v = TVarProcessor::GetValue(object)) return v;
  if (object == nullptr) return nullptr;
  Owned<d_Object> keep;
  object = Resolved(object, keep);
  // A formal parameter has no value while editing; an empty value object, unlike null, tells
  // callers that it is merely unassigned.
  if (ClassCast<TFParam>(object) != nullptr) return std::make_unique<TtqValue>();
  auto* v = ClassCast<TVariable>(object);
  if (v == nullptr || OidIsNull(v->InitOid()) || v->Database() == nullptr) return nullptr;
  const EvaluatingKey key = KeyOf(v);
  // With a = b + 1 and b = a, evaluating a reaches b and then a again; a is still on the stack, so
  // that inner request gives null and the recursion ends.
  if (std::find(g_evaluating.begin(), g_evaluating.end(), key) != g_evaluating.end()) return nullptr;
  // A long chain without a cycle would pass the test above, so its depth is bounded separately.
  if (g_evaluating.size() >= static_cast<std::size_t>(MaxValueNesting)) return nullptr;
  EvaluatingGuard guard(key);
  // Trees are filed by id alone and two bases may use the same id, so the base is compared for
  // each candidate.
  for (auto [at, end] = lentValues_.equal_range(v->InitOid()); at != end; ++at)
    if (at->second.first == v->Database()) return at->second.second->Evaluate();
  Owned<TExpression> init = TExpression::LoadOwned(v->Database(), v->InitOid());
  if (!init) return nullptr;
  return init->Evaluate();
}

// The tree is borrowed, not owned: the lender must keep it alive for as long as GetValue may be
// called on this scope. A null argument or an unassigned id is ignored.
void TideVarProc::LendValueTree(const d_Database* db, TOID treeId, TExpression* tree) {
  if (db == nullptr || tree == nullptr || !OidIsAssigned(treeId)) return;
  // A class's trees are lent one after the other: room for a few dozen at once.
  if (lentValues_.capacity() == 0) lentValues_.reserve(32);
  lentValues_.emplace(treeId, std::pair{db, tree});
}

// --- Built-in names --------------------------------------------------------------------------------

int TideVarProc::FindPredefFunction(const std::string& name) {
  // Built-in names ignore ASCII case, so "time" and "Time" both give TimeCode. A new built-in also
  // needs its type, parameters and code name in the methods below, which switch on the same codes.
  const std::string upper = AsciiUpper(name);
  if (upper == "TIME") return TimeCode;
  if (upper == "LOCALTIME") return LocalTimeCode;
  if (upper == "DELAY") return DelayCode;
  if (upper == "FINALIZED") return FinalizedCode;
  return TVarProcessor::FindPredefFunction(name);
}

int TideVarProc::FindPredefProc(const std::string& name) {
  if (AsciiUpper(name) == "INPUTVAR") return InputVarCode;
  return TVarProcessor::FindPredefProc(name);
}

TExpType TideVarProc::GetPredefType(int index) {
  switch (index) {
    case TimeCode:
    case LocalTimeCode: return doubleET;
    case DelayCode: return operET;
    case FinalizedCode: return booleanET;
    default: return TVarProcessor::GetPredefType(index);
  }
}

TypeDefPtr TideVarProc::GetPredefTypeDef(int index, const TArgList& args) {
  // Only Delay has a type that depends on its arguments here; the base class answers for the other
  // codes.
  if (index != DelayCode) return TVarProcessor::GetPredefTypeDef(index, args);
  TExpression* first = args.empty() ? nullptr : args[0];
  // An empty argument list leaves first null and the cast then fails too, so a missing argument
  // and one that is no variable reference raise the same error.
  if (dynamic_cast<TAnyVarRef*>(first) == nullptr) throw TExpError(modeltext::DelayArgument);
  if (first->GetExpType() != vectorET) return nullptr;
  TypeDefPtr def = first->GetTypeDef();
  // The result is a column with as many rows as the argument: 3 rows give 3 by 1. A row count that
  // is not a positive number, or a missing definition, gives 0 rows.
  const std::int32_t rows = def && def->Rows() > 0 ? def->Rows() : 0;
  return MakeTypeDef(Database(), vectorET, rows, 1);
}

// Functions and procedures share this switch, InputVarCode being the procedure, so their codes
// must not coincide. Delay takes a number or vector and then a number; the argument of Finalized
// may be left out.
TFormalParamList TideVarProc::GetPredefParams(int index) {
  TFormalParamList list;
  switch (index) {
    case TimeCode:
    case LocalTimeCode: break;
    case DelayCode:
      list.push_back(std::make_unique<TFormalParam>(NumericTypes | TExpTypes{vectorET}));
      list.push_back(std::make_unique<TFormalParam>(NumericTypes));
      break;
    case FinalizedCode: list.push_back(std::make_unique<TOptionalFormalParam>(ObjectTypes)); break;
    case InputVarCode: list.push_back(std::make_unique<TFormalParam>(ValueTypes)); break;
    default: return TVarProcessor::GetPredefParams(index);
  }
  return list;
}

// Gives one fixed spelling however the name was typed, so "DELAY" in the source is written as
// "Delay".
std::string TideVarProc::GetPredefCodeName(int index, int argCount) {
  switch (index) {
    case TimeCode: return "Time";
    case LocalTimeCode: return "LocalTime";
    case DelayCode: return "Delay";
    case FinalizedCode: return "Finalized";
    default: return TVarProcessor::GetPredefCodeName(index, argCount);
  }
}

std::string TideVarProc::GetPredefProcCodeName(int code) {
  if (code == InputVarCode) return "InputVar";
  return TVarProcessor::GetPredefProcCodeName(code);
}

bool TideVarProc::NeedsProcArgCheck(int code) { return code == InputVarCode || TVarProcessor::NeedsProcArgCheck(code); }

bool TideVarProc::CheckProcArgs(int code, const TArgList& args) {
  if (code != InputVarCode) return TVarProcessor::CheckProcArgs(code, args);
  if (args.size() != 1) return false;
  auto* ref = dynamic_cast<TVarRef*>(args[0]);
  // InputVar takes exactly one argument, a reference to a variable that was found and is not a
  // parameter.
  return ref != nullptr && ref->Target() != nullptr && dynamic_cast<TParameter*>(ref->Target()) == nullptr;
}

// --- Identifiers -------------------------------------------------------------------------------------

bool TideVarProc::SignalHasParam(d_Object* variable, const std::string& name) {
  auto* v = dynamic_cast<TVariable*>(variable);
  if (v == nullptr || v->TypeCode() != 11) return false;
  TypeDefPtr def = LoadTypeDef(v->Database(), v->TypeDefOid());
  if (!def) return false;
  // A signal type may hold named parameters or bare types, the two forms LoadSignalTypeDef tells
  // apart, so both are compared by name.
  for (d_Object* m : def->Members()) {
    if (auto* p = dynamic_cast<TSParam*>(m); p != nullptr && p->NameText() == name) return true;
    if (auto* t = dynamic_cast<TTypeDef*>(m); t != nullptr && t->Name() == name) return true;
  }
  return false;
}

// Tells whether the object's name may be used, leaving the reason in message_ when it may not. On
// success message_ is untouched and can still hold an older text, so the result has to be tested
// first.
bool TideVarProc::CheckNewIdentifier(TNamedObject* object) {
  if (object == nullptr) return false;
  const std::string& name = object->NameText();
  // Keywords are tested before the form of the name, so that a keyword gets its own message.
  if (TScaner::KeywordIndex(name) >= 0) {
    message_ = "\"" + name + "\"" + modeltext::KeywordMessage;
    return false;
  }
  if (!TScaner::IsIdentifier(name)) {
    message_ = modeltext::BadIdentifier + name;
    return false;
  }
  bool refused = false;
  // A signal parameter is compared only with the members of its own signal; the names in scope do
  // not matter to it.
  if (auto* sp = dynamic_cast<TSParam*>(object)) {
    Owned<d_Object> signal =
        OidIsAssigned(sp->Signal()->GetTarget()) ? Own(sp->Database()->LoadObject(sp->Signal()->GetTarget())) : nullptr;
    refused = SignalHasParam(signal.get(), name);
  } else {
    // The names added since the global part was marked (all of them while none is).
    const std::uint64_t first = markedLocals_ >= 0 ? static_cast<std::uint64_t>(markedLocals_) : 0;
    // With the mark at 10, an entry of order 7 is a global and may be hidden, while one of order
    // 12 clashes. An entry with the object's own id does not count, so a stored object can be
    // checked against a scope that holds it.
    for (const NamedEntry& e : LocalsNamed(name))
      if (!refused && e.order >= first) refused = NameOf(e.object) == name && e.object->Oid() != object->Oid();
    if (auto found = enumMembers_.find(name); !refused && found != enumMembers_.end())
      for (d_Object* m : found->second)
        if (m->Oid() != object->Oid()) refused = true;
  }
  if (refused) message_ = modeltext::UsedIdentifier + name;
  return !refused;
}

// To be called after the globals are added and before the narrower names: whatever comes later
// counts as local in CheckNewIdentifier and is passed over by FindMarked.
void TideVarProc::MarkGlobals() {
  markedLocals_ = static_cast<std::int64_t>(NextLocalOrder());
  markedFunctions_ = static_cast<std::int64_t>(Functions().size());
}

// Finds the global that the object's name would hide; null when there is none or when MarkGlobals
// has not been called.
d_Object* TideVarProc::FindMarked(TNamedObject* object) {
  if (object == nullptr || markedLocals_ < 0) return nullptr;
  const std::string& name = object->NameText();
  // The newest global of that name first, variables before functions.
  auto newestGlobal = [&](const NamedEntries& entries, std::int64_t mark) -> d_Object* {
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
      if (it->order < static_cast<std::uint64_t>(mark) && NameOf(it->object) == name &&
          it->object->Oid() != object->Oid())
        return it->object;
    return nullptr;
  };
  if (d_Object* variable = newestGlobal(LocalsNamed(name), markedLocals_)) return variable;
  return newestGlobal(FunctionsNamed(name), markedFunctions_);
}

// --- Evaluation and value checks ---------------------------------------------------------------------

ValuePtr TideVarProc::EvaluateText(const std::string& text) {
  // Blank text gives null without touching message_, so it is not reported as an error.
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return nullptr;
  try {
    // Makes this scope the current one for both parsing and evaluation, and ends with the try
    // block.
    VarProcessorScope current(this);
    TStringScaner scanner(kExpressionScanner);
    scanner.SetText(text);
    TExpProcessor parser(Database());
    Owned<TExpression> root = parser.ParseOwned(scanner, 0);
    if (!root) {
      // A parser that gives no tree has kept its reason, which is copied before the parser goes
      // out of scope.
      message_ = parser.Message();
      return nullptr;
    }
    // Text after the expression is refused, not silently dropped.
    if (scanner.Lexem().kind != lkEnd) TExpression::Raise(0);
    // The tree is freed on return; the value is handed over to the caller.
    return root->Evaluate();
  } catch (const TunknIdException& e) {
    message_ = e.Message();
  } catch (const Exception& e) {
    message_ = e.what();
  }
  return nullptr;
}

std::string TideVarProc::EvaluateToText(const std::string& text) {
  ValuePtr value = EvaluateText(text);
  if (!value) return {};
  try {
    // The scope set inside EvaluateText has already ended, so it is made current again while the
    // value is turned into text.
    VarProcessorScope current(this);
    return value->ToString();
  } catch (const Exception& e) {
    message_ = e.what();
    return {};
  }
}

bool TideVarProc::CheckValueType(d_Object* variable, TExpression* expression) {
  return CheckValueInScope(variable, expression, this);
}

// The scope is passed in, so a value can be checked under a processor other than this one. A null
// argument or an Exception counts as a value that does not fit.
bool TideVarProc::CheckValueInScope(d_Object* variable, TExpression* expression, TVarProcessor* scope) {
  if (variable == nullptr || expression == nullptr || scope == nullptr) return false;
  try {
    // Set before the type is asked for, so the type, its definition and the expression are all
    // read under the same scope.
    VarProcessorScope current(scope);
    const TExpType type = scope->GetVarType(variable);
    TypeDefPtr def = scope->GetVarTypeDef(variable);
    return expression->CheckType(type, def.get());
  } catch (const Exception&) {
    return false;
  }
}

// Appends the loaded elements to target, which owns them, and marks each with the tag; FindName
// later reads tag 1 as inherited. Null ids and objects that come back null are skipped, while an
// exception from loading is passed on.
void TideVarProc::AppendStoredList(d_List* list, std::vector<Owned<d_Object>>& target, std::uint8_t tag) {
  if (list == nullptr) return;
  d_Database& db = list->Db();
  // The ids are taken in one pass first, so loading an element cannot disturb the walk through the
  // list.
  for (TOID id : ElementIds(list)) {
    if (OidIsNull(id)) continue;
    Owned<d_Object> element = Own(db.LoadObject(id));
    if (!element) continue;
    element->SetTag(tag);
    target.push_back(std::move(element));
  }
}

// A behaviour gets a scope over its owner class, and a class gets one over itself. Null comes back
// for another kind of object and for a class that does not load.
std::unique_ptr<TideVarProc> TideVarProc::CreateForContext(d_Object* object) {
  if (auto* behaviour = dynamic_cast<TBehav*>(object)) {
    Owned<TtqADOClass> owner = scope_loading::LoadModelClass(behaviour->Database(), behaviour->Owner()->GetTarget());
    if (!owner) return nullptr;
    return std::make_unique<TideBehavVarProc>(std::move(owner), behaviour);
  }
  auto* cls = dynamic_cast<TActiveDynObjectClass*>(object);
  if (cls == nullptr) return nullptr;
  // A class without an id cannot be loaded again, so the scope works on the caller's object, which
  // must outlive it. A stored class is loaded anew and its copy belongs to the scope.
  if (OidIsNull(cls->Oid())) {
    auto* model = dynamic_cast<TtqADOClass*>(cls);
    return model != nullptr ? std::make_unique<TideClassVarProc>(*model) : nullptr;
  }
  Owned<TtqADOClass> loaded = scope_loading::LoadModelClass(cls->Database(), cls->Oid());
  if (!loaded) return nullptr;
  return std::make_unique<TideClassVarProc>(std::move(loaded));
}

// Lends out a variable the scope already holds, which saves loading it again. The pointer stays
// the scope's own, and null means that the caller has to load the object itself.
d_Object* TideVarProc::HeldObject(const d_Database* db, TOID id) {
  if (!lends_ || db == nullptr || db != Database() || OidIsNull(id) || OidIsVirtual(id)) return nullptr;
  // The table is rebuilt when the next order number or the number of locals has changed. The two
  // together also notice one local removed and another added, which leaves the number as it was.
  if (lentAt_ != std::pair<std::uint64_t, std::size_t>{NextLocalOrder(), Locals().size()}) RelendVariables(db);
  auto it = std::lower_bound(lent_.begin(), lent_.end(), id, [](const auto& e, TOID key) { return e.first < key; });
  return it != lent_.end() && it->first == id ? it->second : nullptr;
}

// Collects the stored variables of this base as pairs sorted by id, the order that the binary
// search in HeldObject relies on.
void TideVarProc::RelendVariables(const d_Database* db) {
  lent_.clear();
  lent_.reserve(Locals().size());
  for (d_Object* o : Locals())
    if (ClassCast<TVariable>(o) != nullptr && o->Database() == db && OidIsAssigned(o->Oid()))
      lent_.emplace_back(o->Oid(), o);
  // The locals come mostly in the order of their ids already: sorted only when they do not.
  auto byId = [](const auto& a, const auto& b) { return a.first < b.first; };
  // The stable sort keeps variables with equal ids in the order of the locals, so the search finds
  // the first of them.
  if (!std::is_sorted(lent_.begin(), lent_.end(), byId)) std::stable_sort(lent_.begin(), lent_.end(), byId);
  lentAt_ = {NextLocalOrder(), Locals().size()};
}

// Takes over one reference to the type, which the destructor releases, so adding the same type
// twice needs two references. The members are indexed by their text and stay the property of the
// type.
void TideVarProc::AddEnumType(TTypeDef* type) {
  if (type == nullptr) return;
  enumTypes_.push_back(type);
  for (d_Object* m : type->Members()) enumMembers_[m->AsText()].push_back(m);
}

// Unlike AddEnumType this takes no ownership: the type must stay alive until ReturnEnumType
// removes it.
void TideVarProc::LendEnumType(const TTypeDef* type) {
  if (type != nullptr) lentEnumTypes_.push_back(type);
}

void TideVarProc::ReturnEnumType(const TTypeDef* type) {
  // The latest loan of the type is removed, so nested loans end in the right order: after lending
  // A, B, A, returning A leaves A, B. A type that was not lent is ignored.
  if (auto it = std::find(lentEnumTypes_.rbegin(), lentEnumTypes_.rend(), type); it != lentEnumTypes_.rend())
    lentEnumTypes_.erase(std::next(it).base());
}

}  // namespace tq
