// The base name context: local names of the language itself and the predefined functions' names,
// types, type definitions and formal parameters. Evaluation of predefined functions is in
// predef_eval.cpp.
#include <tq/lang/varprocessor.h>

#include <algorithm>

#include <tq/base/text.h>
#include <tq/lang/expression.h>
#include <tq/lang/predef.h>
#include <tq/lang/texts.h>
#include <tq/lang/typedef.h>
#include <tq/lang/varref.h>

namespace tq {

TQ_DEFINE_STORED_CLASS(TIterParam, d_String, 0)
TQ_DEFINE_STORED_CLASS(TIndependentVar, d_String, 0)

namespace {
// Goes behind the name in the stored text: "x" is stored as "x$IV". TVarRef::Load looks for it to
// tell an independent variable from an iteration parameter, since it first meets both as plain
// strings.
constexpr std::string_view kIVMarker = "$IV";

// Runs store with the marker of an independent variable behind the name, which is restored however the
// store ends.
template <class Store>
void StoreMarked(TIndependentVar& var, Store&& store) {
  std::string name = var.Value();
  var.SetValue(name + std::string(kIVMarker));
  try {
    store();
  } catch (...) {
    var.SetValue(name);
    throw;
  }
  var.SetValue(name);
}

// For destructors, which never throw.
void ReleaseQuietly(d_Object* o) noexcept {
  try {
    d_Object::Release(o);
  } catch (...) {}
}
}  // namespace

// --- TIndependentVar ---------------------------------------------------------------------------------

void TIndependentVar::Load() {
  d_String::Load();
  // The stored text still carries the marker, so it is cut from the first '$' on: "t$IV" loads as
  // "t". A text without '$' stays as it is.
  std::string text = Value();
  std::size_t dollar = text.find('$');
  if (dollar != std::string::npos) SetValue(text.substr(0, dollar));
}

void TIndependentVar::Update() {
  StoreMarked(*this, [this] { d_String::Update(); });
}

void TIndependentVar::Insert() {
  StoreMarked(*this, [this] { d_String::Insert(); });
}

void TIndependentVar::CopyTo(d_Object* target) {
  d_String::CopyTo(target);
  // The member read by GetValue goes along as well; a target of another class gets just what
  // d_String copies.
  if (auto* t = dynamic_cast<TIndependentVar*>(target)) t->value = value;
}

// --- TVarProcessor: lifetime and local names -----------------------------------------------------

TVarProcessor::TVarProcessor() = default;

// Leaves the stack of processors first, so that expressions no longer reach this context while its
// objects are being released. The counts given back here are those handed over through AddLocal
// and AddFunction.
TVarProcessor::~TVarProcessor() {
  if (onStack_) TExpression::RemoveVarProcessor(this);
  for (d_Object* o : locals_) ReleaseQuietly(o);
  for (d_Object* o : functions_) ReleaseQuietly(o);
}

namespace {

// True for the locals whose own text is their name. They are kept in ownNames_ too, which is the
// list FindName searches.
bool IsOwnName(const d_Object* object) {
  return ClassCast<TIterParam>(object) != nullptr || ClassCast<TIndependentVar>(object) != nullptr;
}

}  // namespace

// The base context indexes nothing, so AddLocal and AddFunction put no entry in the name indexes
// on this answer. Whether an object has a name here must depend on its class alone, because
// RemoveLocal asks again later.
const std::string* TVarProcessor::IndexedName(const d_Object* /*object*/) const { return nullptr; }

// Takes over the caller's count: none is added here, and the destructor releases whatever is still
// listed. The order number comes from a counter that RemoveLocal does not turn back, so a later
// local has a higher number even after removals.
void TVarProcessor::AddLocal(d_Object* object) {
  if (object == nullptr) return;
  locals_.push_back(object);
  const std::uint64_t order = nextLocalOrder_++;
  if (IsOwnName(object)) ownNames_.push_back(object);
  if (const std::string* name = IndexedName(object)) localIndex_.Add(*name, object, order);
}

// The argument is the number of locals about to be added, not the total wanted.
void TVarProcessor::ReserveLocals(std::size_t more) {
  locals_.reserve(locals_.size() + more);
  localIndex_.Reserve(more);
}

// Just queues the entry; the table is brought up to date by Flush, which Find and Remove run
// before they look. The name is copied now, so an object renamed afterwards stays under the name
// it had when it joined.
void TVarProcessor::NameIndex::Add(const std::string& name, d_Object* object, std::uint64_t order) {
  joining_.push_back({name, {object, order}});
}

// Const so that Find can call it, although it moves the queued names into the table.
void TVarProcessor::NameIndex::Flush() const {
  if (joining_.empty()) return;
  // A scope built whole flushes its names at once and gets the table sized for them. Names declared
  // one by one flush one at a time: reserving one more each time would rehash the whole table every
  // few percent of growth, so the table is left to grow by its own doubling.
  const std::size_t names = index_.size() + joining_.size();
  // Reserves only when the load limit would be passed, and then for at least twice the present
  // names. With 100 buckets, a limit of 1.0 and 100 names, one more asks for max(101, 200) = 200,
  // while a batch of 500 asks for 600.
  if (static_cast<float>(names) > static_cast<float>(index_.bucket_count()) * index_.max_load_factor())
    index_.reserve(std::max(names, 2 * index_.size()));
  // Entries of one name keep the order in which they joined, the newest last. Moving the names out
  // of the queue is fine because it is cleared right after.
  for (Joining& j : joining_) index_[std::move(j.name)].push_back(j.entry);
  joining_.clear();
}

// Gives a reference into the table, or to one shared empty list when the name is unknown. Use it
// before names are added or removed: a removal that empties the list erases it from the table.
const TVarProcessor::NamedEntries& TVarProcessor::NameIndex::Find(const std::string& name) const {
  static const NamedEntries none;
  Flush();
  auto it = index_.find(name);
  return it != index_.end() ? it->second : none;
}

void TVarProcessor::NameIndex::Remove(const std::string& name, const d_Object* object) {
  Flush();
  auto drop = [&](std::unordered_map<std::string, NamedEntries>::iterator at) {
    NamedEntries& entries = at->second;
    auto it =
        std::find_if(entries.rbegin(), entries.rend(), [object](const NamedEntry& e) { return e.object == object; });
    if (it == entries.rend()) return false;
    // The base of a reverse iterator stands one past its element, so the next one's base is the
    // element itself.
    entries.erase(std::next(it).base());
    // This ends the life of the iterator passed in; both callers return at once when drop gives
    // true and do not touch it again.
    if (entries.empty()) index_.erase(at);
    return true;
  };
  // The usual case is one lookup under the present name. The scan of the whole table below runs
  // only when the object is not listed there.
  if (auto at = index_.find(name); at != index_.end() && drop(at)) return;
  // Renamed since it joined: found under the name it joined with.
  for (auto at = index_.begin(); at != index_.end(); ++at)
    if (drop(at)) return;
}

void TVarProcessor::RemoveLocal(d_Object* object) {
  // The newest entry first, so that nested scopes of one name unwind in order.
  auto it = std::find(locals_.rbegin(), locals_.rend(), object);
  // An object that is not listed leaves the own names and the index untouched as well.
  if (it == locals_.rend()) return;
  // The entry goes but the object is not released: its count is the caller's again.
  locals_.erase(std::next(it).base());
  if (auto own = std::find(ownNames_.rbegin(), ownNames_.rend(), object); own != ownNames_.rend())
    ownNames_.erase(std::next(own).base());
  // An entry without a name to index by was never indexed (that depends on its class alone).
  if (const std::string* name = IndexedName(object)) localIndex_.Remove(*name, object);
}

// Takes over the caller's count, as AddLocal does. The order number is the position in functions_,
// so the first function gets 0 and the second 1.
void TVarProcessor::AddFunction(d_Object* function) {
  if (function == nullptr) return;
  functions_.push_back(function);
  if (const std::string* name = IndexedName(function))
    functionIndex_.Add(*name, function, static_cast<std::uint64_t>(functions_.size() - 1));
}

const TVarProcessor::NamedEntries& TVarProcessor::LocalsNamed(const std::string& name) const {
  return localIndex_.Find(name);
}

const TVarProcessor::NamedEntries& TVarProcessor::FunctionsNamed(const std::string& name) const {
  return functionIndex_.Find(name);
}

void TVarProcessor::RaiseArgError(int function, const TtqValue& value) {
  throw TExpError(langtext::FunctionWord + GetPredefCodeName(function, 0) + langtext::UndefinedForArgument +
                  value.ToString());
}

void TVarProcessor::RaiseArgError(int function, double value) { RaiseArgError(function, TtqValue(value)); }

// The parts "a", "b" and "c" give "a.b.c"; an empty list gives an empty text.
std::string TVarProcessor::JoinName(const std::vector<std::string>& parts) {
  std::string s;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) s += '.';
    s += parts[i];
  }
  return s;
}

// --- Names, types, values ------------------------------------------------------------------------------

d_Object* TVarProcessor::FindName(const std::string& name) {
  // Iteration parameters and independent variables are d_String values: their text is the name.
  for (auto it = ownNames_.rbegin(); it != ownNames_.rend(); ++it)
    if (static_cast<d_String*>(*it)->Value() == name) return *it;
  // The loop ran from the newest name to the oldest, so an inner parameter hides an outer one of
  // the same name. The name index is not asked here, so nullptr means just that no own name
  // matched.
  return nullptr;
}

d_Object* TVarProcessor::FindCompoundName(const std::vector<std::string>& /*parts*/) { return nullptr; }

TExpType TVarProcessor::GetVarType(d_Object* object) {
  if (ClassCast<TIterParam>(object) != nullptr) return integerET;
  if (ClassCast<TIndependentVar>(object) != nullptr) return doubleET;
  return undefET;
}

// Works from whatever GetVarType reports, so the two answers stay in step. Scalars and undefined
// objects have no elements and give nullET.
TExpType TVarProcessor::GetElemType(d_Object* object) {
  switch (GetVarType(object)) {
    case stringET: return charET;
    case vectorET:
    case matrixET: return doubleET;
    default: return nullET;
  }
}

// The base context holds scalar locals and no user functions, so the lookups from here to
// IsFunction give their empty answers.
TypeDefPtr TVarProcessor::GetVarTypeDef(d_Object* /*object*/) { return nullptr; }
TypeDefPtr TVarProcessor::GetElemTypeDef(d_Object* /*object*/) { return nullptr; }
int TVarProcessor::GetVarKind(d_Object* /*object*/) { return 1; }
d_Object* TVarProcessor::FindFunction(const std::string& /*name*/) { return nullptr; }
TExpType TVarProcessor::GetFunctionType(d_Object* /*function*/) { return nullET; }
TypeDefPtr TVarProcessor::GetFunctionTypeDef(d_Object* /*function*/) { return nullptr; }
TFormalParamList TVarProcessor::GetFormalParams(d_Object* /*function*/) { return {}; }
void TVarProcessor::CollectFunctionVars(d_Object* /*function*/, TtqExpList& /*list*/) {}
bool TVarProcessor::IsFunction(d_Object* /*object*/) { return false; }

std::string TVarProcessor::GetCodeName(d_Object* object) {
  if (object == nullptr) return "?";
  if (auto* p = ClassCast<TIterParam>(object)) return p->Value();
  if (auto* v = ClassCast<TIndependentVar>(object)) return v->Value();
  // Objects without a name in this context are spelled by id: a qualified name by the ids of its
  // owner and its member, the rest by "var" and their own id.
  if (auto* q = dynamic_cast<TQuaVar*>(object))
    return "q_var(" + OidToStr(q->OwnerOid()) + "," + OidToStr(q->TargetOid()) + ")";
  return "var" + OidToStr(object->Oid());
}

// Makes a new value for the caller at each call. An object that is not a local of the language
// gives nullptr, which TVarRef::Evaluate hands on unchanged.
ValuePtr TVarProcessor::GetValue(d_Object* object) {
  if (auto* p = ClassCast<TIterParam>(object)) return std::make_unique<TtqValue>(TValueVariant(p->value));
  if (auto* v = ClassCast<TIndependentVar>(object)) return std::make_unique<TtqValue>(v->value);
  return nullptr;
}

bool TVarProcessor::GetRealValue(d_Object* /*object*/, double& /*value*/) { return false; }
bool TVarProcessor::GetIntValue(d_Object* /*object*/, std::int32_t& /*value*/) { return false; }

// Asks for a real first and for an integer second, so an object that answers both arrives as a
// real. On false nothing has been put into out, and TVarRef::EvaluateInto falls back to GetValue.
bool TVarProcessor::GetNumber(d_Object* object, TEvalValue& out) {
  if (double d = 0; GetRealValue(object, d)) {
    out.SetReal(d);
    return true;
  }
  if (std::int32_t k = 0; GetIntValue(object, k)) {
    out.SetInt(k);
    return true;
  }
  return false;
}

bool TVarProcessor::IsConstVar(d_Object* /*object*/) { return false; }
ValuePtr TVarProcessor::EvalFunction(d_Object* /*function*/, const TArgList& /*args*/) { return nullptr; }
bool TVarProcessor::EvalFunctionInto(d_Object* /*function*/, const TArgList& /*args*/, TEvalValue& /*out*/) {
  return false;
}

// --- Predefined functions: names and types --------------------------------------------------------------

int TVarProcessor::FindPredefFunction(const std::string& name) {
  std::string upper = AsciiUpper(name);
  // The search is linear and compares with the upper-case spelling, so the case of ASCII letters
  // in the name does not matter. It starts at 1, so code 0 is not found by name; UserFunction is
  // the answer for an unknown name.
  for (int i = 1; i < pdf::Count; ++i)
    if (PredefFunctionName(i) == upper) return i;
  return pdf::UserFunction;
}

int TVarProcessor::FindPredefProc(const std::string& name) {
  std::string upper = AsciiUpper(name);
  if (upper == "MESSAGE") return pdf::MESSAGE;
  if (upper == "STOP") return pdf::STOP;
  if (upper == "CLEARDIAGRAMS") return pdf::CLEARDIAGRAMS;
  if (upper == "BREAKDIAGRAMS") return pdf::BREAKDIAGRAMS;
  if (upper == "MATRIXTOFILE") return pdf::MATRIXTOFILE;
  return pdf::UserFunction;
}

// The type depends on the code alone, without a look at the arguments. Codes not listed, PI and
// DET among them, fall to doubleET, so a new function with another result type needs a case here.
TExpType TVarProcessor::GetPredefType(int index) {
  using namespace pdf;
  switch (index) {
    case ABS:
    case MIN:
    case MAX:
    case DERIV: return operET;
    case SIGN:
    case ROUND:
    case TRUNC:
    case SIZE:
    case LENGTH:
    case MAINWINHANDLE: return integerET;
    case ZEROS:
    case ONES:
    case EYE:
    case INV:
    case ROW:
    case COLUMN:
    case SUBMATRIX:
    case PUTROW:
    case PUTCOLUMN:
    case VECTORFROMFILE:
    case MATRIXFROMFILE:
    case TRANSP: return matrixET;
    case TOSTRING: return stringET;
    case ISNAN:
    case ISINFINITE: return booleanET;
    default: return doubleET;
  }
}

// Works out the size of a result from the arguments without evaluating the call. A dimension of 0
// stands for one that the argument's definition does not supply; nullptr means the result has no
// definition.
TypeDefPtr TVarProcessor::GetPredefTypeDef(int index, const TArgList& args) {
  using namespace pdf;
  // An argument that was not given becomes nullptr instead of a read past the end of the list.
  auto arg = [&](std::size_t n) -> TExpression* { return n < args.size() ? args[n] : nullptr; };
  auto constant = [&](std::size_t n) { return TExpression::ConstantInt(arg(n)); };
  auto firstDef = [&]() -> TypeDefPtr { return arg(0) ? arg(0)->GetTypeDef() : nullptr; };
  auto matrix = [&](std::int32_t rows, std::int32_t cols) { return MakeTypeDef(database_, matrixET, rows, cols); };
  switch (index) {
    case ZEROS:
    case ONES: {
      std::int32_t rows = constant(0);
      // With one argument the result is a column: ZEROS(3) is 3 x 1. A size that comes out as zero
      // or less gives no definition at all.
      std::int32_t cols = args.size() > 1 ? constant(1) : 1;
      if (rows <= 0 || cols <= 0) return nullptr;
      return matrix(rows, cols);
    }
    case EYE: {
      std::int32_t n = constant(0);
      return matrix(n, n);
    }
    case INV: return firstDef();
    case ROW: {
      TypeDefPtr d = firstDef();
      return matrix(1, d ? d->Cols() : 0);
    }
    case COLUMN: {
      TypeDefPtr d = firstDef();
      return matrix(d ? d->Rows() : 0, 1);
    }
    // Counted from 0, arguments 3 and 4 are the sizes: SUBMATRIX(m, 1, 1, 2, 3) is 2 x 3.
    case SUBMATRIX: return matrix(constant(3), constant(4));
    case PUTROW:
    case PUTCOLUMN: {
      TypeDefPtr d = firstDef();
      return matrix(d ? d->Rows() : 0, d ? d->Cols() : 0);
    }
    case VECTORFROMFILE:
    case MATRIXFROMFILE: return matrix(0, 0);
    case DERIV: {
      // Of the derivatives, just that of a vector has a definition: as many rows as the argument,
      // or 0 when they are not known, and one column.
      if (!arg(0) || arg(0)->GetExpType() != vectorET) return nullptr;
      TypeDefPtr d = firstDef();
      std::int32_t rows = d && d->Rows() > 0 ? d->Rows() : 0;
      return MakeTypeDef(database_, vectorET, rows, 1);
    }
    case TRANSP: {
      TypeDefPtr d = firstDef();
      // Rows and columns change places: a 2 x 3 argument gives 3 x 2.
      return matrix(d ? d->Cols() : 0, d ? d->Rows() : 0);
    }
    default: return nullptr;
  }
}

// Builds a new list at each call, in the order of the arguments. Procedures such as MESSAGE and
// STOP share the switch with the functions; a code without a case gets one numeric parameter, so a
// function with no arguments has to be listed.
TFormalParamList TVarProcessor::GetPredefParams(int index) {
  using namespace pdf;
  TFormalParamList list;
  auto add = [&](TExpTypes mask) { list.push_back(std::make_unique<TFormalParam>(mask)); };
  auto optional = [&](TExpTypes mask) { list.push_back(std::make_unique<TOptionalFormalParam>(mask)); };
  static constexpr TExpTypes kVector{vectorET};
  static constexpr TExpTypes kString{stringET};
  switch (index) {
    case UNIFORM:
    case NORMAL:
      add(NumericTypes);
      add(NumericTypes);
      break;
    case PI:
    case MAINWINHANDLE:
    case NAN_:
    case INFINITY_:
    case STOP:
    case CLEARDIAGRAMS:
    case BREAKDIAGRAMS: break;
    case SIZE:
      add(MatrixTypes);
      optional(IntegerTypes);
      break;
    case ZEROS:
    case ONES:
      add(IntegerTypes);
      optional(IntegerTypes);
      break;
    case EYE: add(IntegerTypes); break;
    case SCALAR:
      add(MatrixTypes);
      add(MatrixTypes);
      break;
    case INV:
    case NORM1:
    case NORME:
    case NORMINF:
    case NORMSPECTR:
    case NORM_M:
    case DET:
    case TRANSP:
    case MEAN:
    case VARIANCE:
    case SUM: add(MatrixTypes); break;
    case ROW:
    case COLUMN:
      add(MatrixTypes);
      add(IntegerTypes);
      break;
    case SUBMATRIX:
      add(MatrixTypes);
      // With the matrix this makes five parameters, the last two being the sizes that
      // GetPredefTypeDef reads.
      for (int i = 0; i < 4; ++i) add(IntegerTypes);
      break;
    case VNORM1:
    case VNORM2:
    case VNORMINF: add(kVector); break;
    case LENGTH:
    case MATRIXFROMFILE: add(kString); break;
    case TOSTRING: add(ValueTypes); break;
    case MIN:
    case MAX: list.push_back(std::make_unique<TFormalParamSet>(MatrixTypes | NumericTypes)); break;
    case PUTROW:
    case PUTCOLUMN:
      add(MatrixTypes);
      add(IntegerTypes);
      add(MatrixTypes);
      break;
    case INTEGRAL:
    case ROOT:
    case MINFUN:
    case MAXFUN:
      // Five arguments in this order: the independent variable, the function, and three numbers.
      list.push_back(std::make_unique<TIndependentPar>(TExpTypes{doubleET}));
      list.push_back(std::make_unique<TIndependentFun>(NumericTypes));
      for (int i = 0; i < 3; ++i) add(NumericTypes);
      break;
    case INTERPOL:
      add(MatrixTypes);
      add(MatrixTypes);
      add(NumericTypes);
      break;
    case VECTORFROMFILE:
      add(kString);
      optional(IntegerTypes | kString);
      break;
    case DERIV: add(TExpTypes{realET, floatET, doubleET, vectorET}); break;
    case MESSAGE:
      add(StringTypes);
      add(StringTypes);
      break;
    case MATRIXTOFILE:
      add(MatrixTypes);
      add(StringTypes);
      break;
    default:  // ABS..TRUNC, EXPON, SH..ARTH, ISNAN, ISINFINITE and any code not listed
      add(NumericTypes);
      break;
  }
  return list;
}

std::string TVarProcessor::GetPredefCodeName(int index, int /*argCount*/) {
  switch (index) {
    case pdf::NAN_: return "NaN";
    case pdf::INFINITY_: return "Infinity";
    case pdf::ISNAN: return "IsNaN";
    case pdf::ISINFINITE: return "IsInfinite";
    default: break;
  }
  // Stands before the table lookup, so that a code outside the table is never used as an index and
  // gets a text with its number instead.
  if (index < 0 || index >= pdf::Count) return "predeffun_" + std::to_string(index);
  std::string name(PredefFunctionName(index));
  // Changes the letters A to Z only, whatever the locale: "ROUND" becomes "round".
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name;
}

std::string TVarProcessor::GetPredefProcCodeName(int code) {
  switch (code) {
    case pdf::MESSAGE: return "Message";
    case pdf::STOP: return "Stop";
    case pdf::CLEARDIAGRAMS: return "ClearDiagrams";
    case pdf::BREAKDIAGRAMS: return "BreakDiagrams";
    case pdf::MATRIXTOFILE: return "MatrixToFile";
    default: return "?";
  }
}

bool TVarProcessor::NeedsProcArgCheck(int /*code*/) { return false; }
bool TVarProcessor::CheckProcArgs(int /*code*/, const TArgList& /*args*/) { return true; }
std::string TVarProcessor::GetProcCallCode(int /*code*/, const TArgList& /*args*/) { return {}; }
ValuePtr TVarProcessor::TranslateCode(ValuePtr value) { return value; }
bool TVarProcessor::IsDerivativeAllowed(TExpression* /*derivative*/) { return true; }
// The base context holds no stored objects, so TAnyVarRef::FetchTarget goes on to the database.
d_Object* TVarProcessor::HeldObject(const d_Database* /*db*/, TOID /*id*/) { return nullptr; }

}  // namespace tq
