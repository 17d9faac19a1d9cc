// Iterative literal nodes.
#include <tq/lang/iteration.h>

#include <cstring>
#include <new>
#include <vector>

#include <tq/base/database.h>
#include <tq/base/record_codec.h>
#include <tq/lang/typedef.h>

#include "node_util.h"

namespace tq {

TQ_DEFINE_STORED_CLASS(TIteration, TExpression, 0)

namespace {

// Seven ids of four bytes each, 7 * 4 = 28, in the order Record gives them.
constexpr std::uint32_t kRecordLength = 28;

// Puts the literal's parameters among the current context's local names (and makes them the
// parameters whose element text is written) for the scope, also when an exception passes; the
// parameters stay the literal's.
class ParamScope {
 public:
  ParamScope(TIterParam* p1, TIterParam* p2) : context_(TExpression::CurrentVarProcessor()), p1_(p1), p2_(p2) {
    // Without a current context the scope does nothing, and the destructor makes the same test.
    if (context_ == nullptr) return;
    // Literals can be nested, so the outer one's parameters are kept and put back when the inner
    // scope ends.
    savedI_ = context_->IterParamI();
    savedJ_ = context_->IterParamJ();
    if (p1_ != nullptr) context_->AddLocal(p1_);
    if (p2_ != nullptr) context_->AddLocal(p2_);
    context_->SetIterParams(p1, p2);
  }
  ~ParamScope() {
    if (context_ == nullptr) return;
    // Undone in the reverse order of the constructor.
    if (p2_ != nullptr) context_->RemoveLocal(p2_);
    if (p1_ != nullptr) context_->RemoveLocal(p1_);
    context_->SetIterParams(savedI_, savedJ_);
  }
  // A copied scope would take the same locals out twice.
  ParamScope(const ParamScope&) = delete;
  ParamScope& operator=(const ParamScope&) = delete;

 private:
  TVarProcessor* context_;
  TIterParam* p1_;
  TIterParam* p2_;
  TIterParam* savedI_ = nullptr;
  TIterParam* savedJ_ = nullptr;
};

// The parameters of the literals being copied, innermost last: source (object and id) -> copy.
struct ParamCopy {
  // A reference may hold the parameter object itself or know it only by id, so both are kept for
  // the lookup in CopiedIterParam.
  const d_Object* source;
  TOID sourceId;
  TIterParam* copy;
};
// Used as a stack: each ParamCopyScope pushes its pairs and cuts the vector back to its former
// size at the end.
std::vector<ParamCopy> g_paramCopies;

// Makes the copy's parameters stand for the source's while the body is copied.
class ParamCopyScope {
 public:
  // The size is noted before the pushes. With 2 entries on entry and two parameters the stack
  // grows to 4, and the destructor returns it to 2; with one parameter, 3 goes back to 2 the same
  // way.
  ParamCopyScope(TIterParam* s1, TIterParam* c1, TIterParam* s2, TIterParam* c2) : size_(g_paramCopies.size()) {
    if (s1 != nullptr && c1 != nullptr) g_paramCopies.push_back({s1, s1->Oid(), c1});
    if (s2 != nullptr && c2 != nullptr) g_paramCopies.push_back({s2, s2->Oid(), c2});
  }
  ~ParamCopyScope() { g_paramCopies.resize(size_); }
  ParamCopyScope(const ParamCopyScope&) = delete;
  ParamCopyScope& operator=(const ParamCopyScope&) = delete;

 private:
  std::size_t size_;
};

// nullET passes too, so a bound whose type is not known as an integer type is not refused on that
// account.
bool IntegerOrNull(TExpression* e) {
  TExpType t = e->GetExpType();
  return t == nullET || IntegerTypes.Contains(t);
}

std::string NameOf(const TIterParam* p) { return p != nullptr ? p->Value() : std::string("?"); }
std::string TextOf(TExpression* e) { return e != nullptr ? e->AsText() : std::string("?"); }

// Only the name is given to the new parameter, not the loop value. The handle releases it if
// SetValue throws; otherwise the caller becomes the owner.
TIterParam* NewParam(d_Database* db, const std::string& name) {
  Owned<TIterParam> p = MakeOwned<TIterParam>(db);
  p->SetValue(name);
  return p.release();
}

}  // namespace

// Finds the copy that stands for a parameter of a literal now being copied, or nullptr if there is
// none. The search runs from the innermost literal outwards.
TIterParam* CopiedIterParam(const d_Object* source, TOID sourceId) {
  for (auto it = g_paramCopies.rbegin(); it != g_paramCopies.rend(); ++it) {
    if (source != nullptr && source == it->source) return it->copy;
    // Null and virtual ids are not compared: two parameters not yet stored both have a null id and
    // would otherwise be taken for the same one.
    if (OidIsAssigned(sourceId) && !OidIsVirtual(sourceId) && sourceId == it->sourceId) return it->copy;
  }
  return nullptr;
}

TIteration::TIteration(d_Database* db) : TExpression(db) {}

TIteration::~TIteration() { FreeParts(); }

// Each slot is emptied before its object is released, so no slot points to a released object
// meanwhile, and a second call finds nothing to do.
void TIteration::FreeParts() {
  auto drop = [](auto*& slot) {
    d_Object* o = slot;
    slot = nullptr;
    ReleaseQuietly(o);
  };
  drop(param1_);
  drop(param2_);
  drop(low1_);
  drop(high1_);
  drop(low2_);
  drop(high2_);
  drop(body_);
}

// Takes ownership of all seven parts. Unlike TIfExpression::SetParts, it releases the old parts
// before storing the new ones without comparing them, so pass parts this node does not already
// hold.
void TIteration::SetParts(TIterParam* param1, TExpression* low1, TExpression* high1, TIterParam* param2,
                          TExpression* low2, TExpression* high2, TExpression* body) {
  FreeParts();
  param1_ = param1;
  param2_ = param2;
  low1_ = low1;
  high1_ = high1;
  low2_ = low2;
  high2_ = high2;
  body_ = body;
  bool deriv = false;
  for (TExpression* e : {low1_, high1_, low2_, high2_, body_})
    if (e != nullptr && e->HasDerivCall()) deriv = true;
  SetHasDerivCall(deriv);
}

// The number of parameters decides the type: one makes a vector, two make a matrix.
TExpType TIteration::GetExpType() {
  if (param1_ == nullptr) return errorET;
  return param2_ != nullptr ? matrixET : vectorET;
}

// The size follows from the upper bounds alone, since Evaluate also keeps rows and columns below
// the lower bounds. For 3..5 with one parameter that is 5 rows and 1 column. A bound that is not
// positive gives 0.
TypeDefPtr TIteration::GetTypeDef() {
  std::int32_t rows = ConstantInt(high1_);
  std::int32_t cols = param2_ != nullptr ? ConstantInt(high2_) : 1;
  return MakeTypeDef(Database(), GetExpType(), rows > 0 ? rows : 0, cols > 0 ? cols : 0);
}

// Fills a matrix by setting the parameters' values and evaluating the body for each element in
// range. One element decides for the whole: without a value, or with a non-numeric one, the result
// is nullptr; an empty one makes it unassigned.
ValuePtr TIteration::Evaluate() {
  if (IsBroken() || param1_ == nullptr || low1_ == nullptr || high1_ == nullptr || body_ == nullptr) return nullptr;
  if (param2_ != nullptr && (low2_ == nullptr || high2_ == nullptr)) return nullptr;
  try {
    // The bounds: no value gives no result; an undefined upper bound an unassigned one.
    auto bound = [](TExpression* e, std::int32_t& out, bool& undefined) {
      ValuePtr v = e->Evaluate();
      if (!v) return false;
      if (v->IsEmpty()) undefined = true;
      out = VariantToInt32(v->Value());
      return true;
    };
    // The defaults of 1 let the one-parameter form run through the same double loop, as an h1 by 1
    // matrix.
    std::int32_t l1 = 1, h1 = 1, l2 = 1, h2 = 1;
    // An empty lower bound is noted only in ignored, so it does not by itself make the result
    // unassigned.
    bool undefined = false, ignored = false;
    if (!bound(low1_, l1, ignored) || !bound(high1_, h1, undefined)) return nullptr;
    if (param2_ != nullptr && (!bound(low2_, l2, ignored) || !bound(high2_, h2, undefined))) return nullptr;
    if (undefined) return std::make_unique<TtqValue>();
    // A negative upper bound counts as 0: the matrix has no elements and the body is not
    // evaluated.
    if (h1 < 0) h1 = 0;
    if (h2 < 0) h2 = 0;
    // Opened after the bounds are evaluated, so they do not see this literal's parameters as local
    // names. The early returns in the loop close it as well.
    ParamScope scope(param1_, param2_);
    TMatrixData data(h1, h2);
    for (std::int32_t i = 1; i <= h1; ++i)
      for (std::int32_t j = 1; j <= h2; ++j) {
        // For 3..5 the body runs for i = 3, 4 and 5 and rows 1 and 2 are skipped. For -2..2 it
        // runs for 1 and 2 only, because the loops start at 1.
        if (i < l1 || j < l2) continue;  // left 0
        // The value goes straight into the parameter object. The body must therefore refer to this
        // very instance, which is why Load, CopyTo and CloneStored take care over identity.
        param1_->value = i;
        if (param2_ != nullptr) param2_->value = j;
        ValuePtr v = body_->Evaluate();
        if (!v) return nullptr;
        if (v->IsEmpty()) return std::make_unique<TtqValue>();
        if (!NumericTypes.Contains(v->ValType())) return nullptr;
        data.At(i, j) = VariantToDouble(v->Value());
      }
    // The one-parameter form also comes back as a matrix value, with a single column.
    return std::make_unique<TtqMatrixValue>(std::move(data));
  } catch (const EConvertError&) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    // The bounds are values of expressions, so h1 by h2 may ask for more memory than there is;
    // that ends as no result.
    return nullptr;
  }
}

bool TIteration::Check() {
  if (!TExpression::Check()) return false;
  if (param1_ == nullptr || low1_ == nullptr || high1_ == nullptr) return false;
  if (!IntegerOrNull(low1_) || !IntegerOrNull(high1_)) return false;
  // The second pair of bounds matters only with a second parameter; without one it may be missing.
  if (param2_ != nullptr) {
    if (low2_ == nullptr || high2_ == nullptr) return false;
    if (!IntegerOrNull(low2_) || !IntegerOrNull(high2_)) return false;
  }
  return true;
}

// The bounds count as well as the body: a literal with a parameter is not constant if one of that
// parameter's bounds is missing or varies.
bool TIteration::IsConstant() {
  if (body_ == nullptr || !body_->IsConstant()) return false;
  if (param1_ != nullptr && !(low1_ != nullptr && high1_ != nullptr && low1_->IsConstant() && high1_->IsConstant()))
    return false;
  if (param2_ != nullptr && !(low2_ != nullptr && high2_ != nullptr && low2_->IsConstant() && high2_->IsConstant()))
    return false;
  return true;
}

void TIteration::CollectDerivatives(TtqExpList& list) {
  if (body_ != nullptr) body_->CollectDerivatives(list);
}

void TIteration::CollectVars(TtqExpList& list) {
  if (body_ != nullptr) body_->CollectVars(list);
}

TExpression* TIteration::Replace(TExpression* a, TExpression* b) {
  ReplaceChild(body_, a, b);
  return TExpression::Replace(a, b);
}

// Two parameters give a text such as "[ for i in 1..3, j in 1..2 | body ]"; missing parts appear
// as "?".
std::string TIteration::AsText() {
  std::string s = "[ for " + NameOf(param1_) + " in " + TextOf(low1_) + ".." + TextOf(high1_);
  if (param2_ != nullptr) s += ", " + NameOf(param2_) + " in " + TextOf(low2_) + ".." + TextOf(high2_);
  std::string body;
  {
    // The body's text is made with this literal's parameters current, and the bounds' text outside
    // the scope, just as Evaluate treats them.
    ParamScope scope(param1_, param2_);
    body = TextOf(body_);
  }
  return s + " | " + body + " ]";
}

// --- Copies and storage -----------------------------------------------------------------------------

void TIteration::Clear() {
  TExpression::Clear();
  FreeParts();
  ClearBroken();
}

// The body's references to the parameters follow the copy's own parameters, which are stored
// first so that the references can write their ids (a copy must never name the source's parameters:
// it would read their values and lose them when the source is deleted).
void TIteration::CopyTo(d_Object* target) {
  auto* t = dynamic_cast<TIteration*>(target);
  if (t == nullptr || t == this) return;
  d_Database* db = t->Database();
  auto copy = [db](TExpression* e) { return Own(e != nullptr ? e->CopyInto(db) : nullptr); };
  // The copy gets parameters of its own that share only the name with the source's.
  Owned<TIterParam> p1 = Own(param1_ != nullptr ? NewParam(db, param1_->Value()) : nullptr);
  Owned<TIterParam> p2 = Own(param2_ != nullptr ? NewParam(db, param2_->Value()) : nullptr);
  for (TIterParam* p : {p1.get(), p2.get()})
    if (p != nullptr && db != nullptr) p->Insert();
  // The bounds are copied before the parameter pairs are registered, so only references inside the
  // body are redirected.
  Owned<TExpression> l1 = copy(low1_), h1 = copy(high1_);
  Owned<TExpression> l2 = param2_ != nullptr ? copy(low2_) : nullptr;
  Owned<TExpression> h2 = param2_ != nullptr ? copy(high2_) : nullptr;
  Owned<TExpression> body;
  {
    // The scope closes before the parts are handed over, so later copies do not find these pairs.
    ParamCopyScope params(param1_, p1.get(), param2_, p2.get());
    body = copy(body_);
  }
  t->SetParts(p1.release(), l1.release(), h1.release(), p2.release(), l2.release(), h2.release(), body.release());
}

// Follows the same order as CopyTo, but stays in this node's database and has the children clone
// themselves as stored nodes.
TExpression* TIteration::CloneStored() {
  Owned<TIteration> copy = MakeOwned<TIteration>(Database());
  auto clone = [](TExpression* e) { return Own(e != nullptr ? e->CloneStored() : nullptr); };
  Owned<TIterParam> p1 = Own(param1_ != nullptr ? NewParam(Database(), param1_->Value()) : nullptr);
  Owned<TIterParam> p2 = Own(param2_ != nullptr ? NewParam(Database(), param2_->Value()) : nullptr);
  for (TIterParam* p : {p1.get(), p2.get()})
    if (p != nullptr && Database() != nullptr) p->Insert();
  Owned<TExpression> l1 = clone(low1_), h1 = clone(high1_), l2 = clone(low2_), h2 = clone(high2_);
  Owned<TExpression> body;
  {
    ParamCopyScope params(param1_, p1.get(), param2_, p2.get());
    body = clone(body_);
  }
  copy->SetParts(p1.release(), l1.release(), h1.release(), p2.release(), l2.release(), h2.release(), body.release());
  // The parameters and clones that were stored above have ids by now, so Insert updates them
  // instead of creating them again.
  copy->Insert();
  return copy.release();
}

// The two parameters come first, at offsets 0 and 4, then the bounds low1, high1, low2, high2 at 8
// to 20, and the body at 24. Load relies on this order.
void TIteration::Record(std::uint8_t* rec) const {
  const d_Object* parts[7] = {param1_, param2_, low1_, high1_, low2_, high2_, body_};
  for (int k = 0; k < 7; ++k) {
    TOID id = parts[k] != nullptr ? parts[k]->Oid() : NullOid;
    PutLE<std::uint32_t>(rec + 4 * k, id);
  }
}

void TIteration::Load() {
  if (Database() == nullptr || OidIsNull(Oid())) return;
  std::uint8_t rec[kRecordLength] = {};
  // As long as the read has not succeeded, the present parts are kept.
  if (!ReadNodeRecord(rec, kRecordLength)) return;
  FreeParts();
  ClearBroken();
  SetHasDerivCall(false);
  TOID ids[7];
  for (int k = 0; k < 7; ++k) ids[k] = GetLE<std::uint32_t>(rec + 4 * k);
  auto param = [this](TOID id) -> TIterParam* {
    if (OidIsNull(id)) return nullptr;
    auto* p = dynamic_cast<TIterParam*>(Database()->FetchObjectAs(id, &TIterParam::StaticClass()));
    // An id that yields no TIterParam raises an error under the load check; otherwise the node is
    // marked broken and Evaluate returns nullptr.
    if (p == nullptr) {
      if (GetLoadCheck()) Raise(expmsg::Invalid);
      MarkBroken();
    }
    return p;
  };
  // The body's references to the parameters take these very instances: the loop sets them.
  SharedLocalsScope shared;
  param1_ = param(ids[0]);
  // Must come before the body is loaded, or its references could not find this instance.
  RegisterSharedLocal(Database(), ids[0], param1_);
  if (OidIsAssigned(ids[1])) {
    param2_ = param(ids[1]);
    RegisterSharedLocal(Database(), ids[1], param2_);
  }
  low1_ = LoadChild(ids[2]);
  high1_ = LoadChild(ids[3]);
  body_ = LoadChild(ids[6]);
  // The second bounds are read only if the record names a second parameter.
  if (OidIsAssigned(ids[1])) {
    low2_ = LoadChild(ids[4]);
    high2_ = LoadChild(ids[5]);
  }
}

void TIteration::Update() {
  if (Database() == nullptr) return;
  if (OidIsNull(Oid())) {
    Insert();
    return;
  }
  // The parameters come first so that they have ids by the time the body, which refers to them, is
  // written. The list is typed on d_Object because parameters and expressions are mixed.
  for (d_Object* o : std::initializer_list<d_Object*>{param1_, param2_, low1_, high1_, low2_, high2_, body_})
    if (o != nullptr) o->Update();
  std::uint8_t rec[kRecordLength];
  Record(rec);
  WriteNodeRecord(rec, kRecordLength);
}

void TIteration::Insert() {
  if (Database() == nullptr) return;
  // As in TIfExpression, an id that is already assigned turns this into an update when AutoCreate
  // is on.
  if (OidIsAssigned(Oid()) && Database()->AutoCreate()) {
    Update();
    return;
  }
  TExpression::Insert();
  for (d_Object* o : std::initializer_list<d_Object*>{param1_, param2_, low1_, high1_, low2_, high2_, body_})
    if (o != nullptr) {
      // Parts that already have an id are written again, not skipped, so changes made to them
      // since they were stored are saved too.
      if (OidIsNull(o->Oid()))
        o->Insert();
      else
        o->Update();
    }
  std::uint8_t rec[kRecordLength];
  Record(rec);
  CreateNodeRecord(rec, kRecordLength);
}

// Deletes the stored parts, parameters included, before the node's own record.
void TIteration::Delete() {
  for (d_Object* o : std::initializer_list<d_Object*>{param1_, param2_, low1_, high1_, low2_, high2_, body_})
    if (o != nullptr && OidIsAssigned(o->Oid())) o->Delete();
  DeleteNodeRecord();
}

}  // namespace tq
