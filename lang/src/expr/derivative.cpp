// Derivative nodes, their alias variables and the node lists compared by node equality.
#include <tq/lang/derivative.h>

#include <cstring>

#include <tq/base/database.h>
#include <tq/base/kinds.h>
#include <tq/base/record_codec.h>
#include <tq/base/switches.h>
#include <tq/lang/typedef.h>
#include <tq/lang/varprocessor.h>

#include "node_util.h"

namespace tq {

TQ_DEFINE_STORED_CLASS(TDerivative, TExpression, 0)
TQ_DEFINE_STORED_CLASS(TDerivAliasVar, TExpression, 0)

namespace {

// Four bytes for the id of the reference node, then one byte for the order.
constexpr std::uint32_t kRecordLength = 5;

// Process-wide choice between the two text forms of alias variables, reached through
// AliasTextSwitch.
bool g_aliasText = false;

const bool g_registered = RegisterClassSwitch<AliasTextSwitch>();

// An order of 0 or less gives no primes; cast unchecked, a negative one would become a huge
// length.
std::string Primes(std::int32_t order) { return std::string(order > 0 ? static_cast<std::size_t>(order) : 0, '\''); }

}  // namespace

TDerivative::TDerivative(d_Database* db) : TExpression(db) {}

TDerivative::~TDerivative() { DropRef(); }

// Lets go of the reference and releases it unless it is shared. The field is cleared first, so it
// never points to a released node.
void TDerivative::DropRef() {
  TAnyVarRef* r = varRef_;
  varRef_ = nullptr;
  if (r != nullptr && !sharedRef_) ReleaseQuietly(r);
}

// Takes over ref, which DropRef later releases unless sharedRef_ is set. Passing the reference
// already held keeps it and only renews the id, order and marks. The id of an unstored reference
// is filled in by Insert or Update.
void TDerivative::SetVar(TAnyVarRef* ref, std::int32_t order) {
  if (ref != varRef_) DropRef();
  varRef_ = ref;
  varRefOid_ = ref != nullptr ? ref->Oid() : NullOid;
  order_ = order;
  if (ref != nullptr) {
    ref->SetRoleMark(5);
    SetHasDerivCall(ref->HasDerivCall());
  }
}

// The value is the constant 0.0, whatever the variable holds.
ValuePtr TDerivative::Evaluate() { return std::make_unique<TtqValue>(TValueVariant(0.0)); }

bool TDerivative::RefersTo(d_Object* object) { return varRef_ != nullptr && varRef_->RefersTo(object); }

TExpType TDerivative::GetExpType() { return varRef_ != nullptr ? varRef_->GetExpType() : nullET; }

TypeDefPtr TDerivative::GetTypeDef() { return varRef_ != nullptr ? varRef_->GetTypeDef() : nullptr; }

// Needs a valid reference and an order of 1 or 2. After that the current context decides, and
// without a context the derivative passes.
bool TDerivative::Check() {
  if (varRef_ == nullptr || !varRef_->Check()) return false;
  if (order_ != 1 && order_ != 2) return false;
  TVarProcessor* ctx = CurrentVarProcessor();
  return ctx == nullptr || ctx->IsDerivativeAllowed(this);
}

// Compares by IsEqual, so x' used twice in a tree gives one entry, the node met first.
void TDerivative::CollectDerivatives(TtqExpList& list) {
  if (!ExpListContains(list, this)) list.push_back(this);
}

void TDerivative::CollectVars(TtqExpList& list) {
  if (varRef_ != nullptr) varRef_->CollectVars(list);
}

// Equal means the same order and references that name the same target. A node without a reference
// equals nothing, not even itself.
bool TDerivative::IsEqual(d_Object* other) {
  auto* d = dynamic_cast<TDerivative*>(other);
  if (d == nullptr || d->order_ != order_ || varRef_ == nullptr || d->varRef_ == nullptr) return false;
  return varRef_->IsEqual(d->varRef_);
}

// For order 2 of x this is "x''" in prime form and "d2(x)/dt" otherwise; order 1 leaves the number
// out, as in "d(x)/dt".
std::string TDerivative::AsText() {
  if (varRef_ == nullptr) return "?";
  std::string r = varRef_->AsText();
  if (GetDerivAsPrime()) return r + Primes(order_);
  return "d" + (order_ > 1 ? std::to_string(order_) : std::string()) + "(" + r + ")/dt";
}

// Gives the same answers as DerivOrderOfName of the parser's builders: "d" is 1, "d12" is 1 * 10 +
// 2 = 12, and "d0" or "dx" is 0.
std::int32_t TDerivative::OrderOfName(const std::string& text) {
  if (text.empty() || text[0] != 'd') return 0;
  if (text.size() == 1) return 1;
  if (text[1] == '0' || text.size() > 10) return 0;
  std::int64_t n = 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    n = n * 10 + (text[i] - '0');
  }
  return n <= 2147483647 ? static_cast<std::int32_t>(n) : 0;
}

bool TDerivative::GetAliasText() { return g_aliasText; }
void TDerivative::SetAliasText(bool on) { g_aliasText = on; }
bool AliasTextSwitch::Get() { return TDerivative::GetAliasText(); }
void AliasTextSwitch::Set(bool on) noexcept { TDerivative::SetAliasText(on); }

// --- Copies and storage -----------------------------------------------------------------------------

void TDerivative::Clear() {
  TExpression::Clear();
  // Must come before sharedRef_ is reset, or a shared reference would be released here.
  DropRef();
  varRefOid_ = NullOid;
  order_ = 1;
  sharedRef_ = false;
  ClearBroken();
}

void TDerivative::CopyTo(d_Object* target) {
  auto* t = dynamic_cast<TDerivative*>(target);
  // A target of another class, or the node itself, is left untouched.
  if (t == nullptr || t == this) return;
  t->DropRef();
  t->sharedRef_ = false;
  t->varRefOid_ = NullOid;
  // The copy gets a reference node of its own, also within one base: sharing the stored node would
  // let deleting either tree delete the other's reference.
  Owned<d_Object> loaded;
  TAnyVarRef* source = varRef_;
  // A reference known only by its id is loaded just for the copy; loaded holds it until the method
  // ends.
  if (source == nullptr && OidIsAssigned(varRefOid_) && Database() != nullptr) {
    loaded = Own(Database()->LoadObject(varRefOid_));
    source = dynamic_cast<TAnyVarRef*>(loaded.get());
  }
  if (source != nullptr) {
    Owned<TExpression> copy = Own(source->CopyInto(t->Database()));
    if (auto* ref = dynamic_cast<TAnyVarRef*>(copy.get())) {
      // SetVar takes the copy over, so the Owned gives it up first. A copy of any other class
      // stays with the Owned and is released.
      copy.release();
      t->SetVar(ref, order_);
      return;
    }
  }
  // Reached when there is no reference to copy; the target then has the order alone.
  t->order_ = order_;
}

// Makes a copy in the same database with a cloned reference of its own, and inserts it before
// returning it. The caller owns the result.
TExpression* TDerivative::CloneStored() {
  Owned<d_Object> loaded;
  TAnyVarRef* source = varRef_;
  if (source == nullptr && OidIsAssigned(varRefOid_) && Database() != nullptr) {
    loaded = Own(Database()->LoadObject(varRefOid_));
    source = dynamic_cast<TAnyVarRef*>(loaded.get());
  }
  Owned<TDerivative> copy = MakeOwned<TDerivative>(Database());
  if (source != nullptr) {
    Owned<TExpression> clone = Own(source->CloneStored());
    if (auto* ref = dynamic_cast<TAnyVarRef*>(clone.get())) {
      clone.release();
      copy->SetVar(ref, order_);
    }
  }
  // SetVar has set the order only if there was a reference, so it is set here for the other case.
  copy->order_ = order_;
  copy->sharedRef_ = false;
  copy->Insert();
  return copy.release();
}

void TDerivative::Load() {
  if (Database() == nullptr || OidIsNull(Oid())) return;
  std::uint8_t rec[kRecordLength] = {};
  // A failed read returns before the old reference is dropped, so the node keeps what it had.
  if (!ReadNodeRecord(rec, kRecordLength)) return;
  DropRef();
  sharedRef_ = false;
  ClearBroken();
  varRefOid_ = GetLE<std::uint32_t>(rec);
  order_ = rec[4];
  // A null id is a derivative without a reference, which does not count as broken.
  if (OidIsNull(varRefOid_)) return;
  // An expression record is what every base loads through the expression layer's own load (and what
  // none of them makes anything else of when that gives nothing): it is asked straight away, without
  // the base's way round through the record's kind and class again.
  Owned<TExpression> ref;
  if (Database()->GetKind(varRefOid_) == kinds::Expression) ref = Own(LoadStored(Database(), varRefOid_));
  // The reference is kept only if it is of a reference class; otherwise ref still owns the node
  // and releases it.
  if (auto* r = ClassCast<TAnyVarRef>(ref.get())) {
    ref.release();
    varRef_ = r;
    varRef_->SetRoleMark(5);
    if (r->HasDerivCall()) SetHasDerivCall(true);
  } else {
    // With the load check on, an unusable reference raises an error; with it off, the node loads
    // without one and is marked broken.
    if (GetLoadCheck()) Raise(expmsg::Invalid);
    MarkBroken();
  }
}

void TDerivative::Update() {
  if (Database() == nullptr) return;
  if (OidIsNull(Oid())) {
    Insert();
    return;
  }
  // The reference is written first and its id read afterwards, so the record holds the id it has
  // now.
  if (varRef_ != nullptr) {
    varRef_->Update();
    varRefOid_ = varRef_->Oid();
  }
  std::uint8_t rec[kRecordLength];
  PutLE<std::uint32_t>(rec, varRefOid_);
  rec[4] = static_cast<std::uint8_t>(order_);
  WriteNodeRecord(rec, kRecordLength);
}

void TDerivative::Insert() {
  if (Database() == nullptr) return;
  // A node that already has an id goes through Update when the database creates records by itself.
  if (OidIsAssigned(Oid()) && Database()->AutoCreate()) {
    Update();
    return;
  }
  TExpression::Insert();
  if (varRef_ != nullptr) {
    // Only an unstored reference is inserted; one that has an id keeps its record. Either way its
    // id must be known before the record below is written.
    if (OidIsNull(varRef_->Oid())) varRef_->Insert();
    varRefOid_ = varRef_->Oid();
  }
  std::uint8_t rec[kRecordLength];
  PutLE<std::uint32_t>(rec, varRefOid_);
  rec[4] = static_cast<std::uint8_t>(order_);
  CreateNodeRecord(rec, kRecordLength);
}

void TDerivative::Delete() {
  // Deletes the record of the reference along with the node's own, but only for a reference that
  // is held; one known by id alone is not loaded for it.
  if (varRef_ != nullptr && OidIsAssigned(varRef_->Oid())) varRef_->Delete();
  DeleteNodeRecord();
}

// --- Alias variables ----------------------------------------------------------------------------------

ValuePtr TDerivAliasVar::Evaluate() { return std::make_unique<TtqValue>(TValueVariant(0.0)); }

// Without a derivative the type is undefET, whereas a derivative without a reference gives nullET.
TExpType TDerivAliasVar::GetExpType() { return derivative_ != nullptr ? derivative_->GetExpType() : undefET; }

TypeDefPtr TDerivAliasVar::GetTypeDef() { return derivative_ != nullptr ? derivative_->GetTypeDef() : nullptr; }

// For order 2 of x this is "__dd_x" with the alias text on and "x''" with it off. A missing
// derivative gives "__" or "?", and a missing reference puts "?" in place of the name.
std::string TDerivAliasVar::AsText() {
  TAnyVarRef* ref = derivative_ != nullptr ? derivative_->VarRef() : nullptr;
  if (TDerivative::GetAliasText()) {
    if (derivative_ == nullptr) return "__";
    std::string d(derivative_->Order() > 0 ? static_cast<std::size_t>(derivative_->Order()) : 0, 'd');
    return "__" + d + "_" + (ref != nullptr ? ref->AsText() : std::string("?"));
  }
  if (derivative_ == nullptr) return "?";
  return (ref != nullptr ? ref->AsText() : std::string("?")) + Primes(derivative_->Order());
}

// --- The d-form reader and node lists -----------------------------------------------------------------

bool ExpListContains(const TtqExpList& list, TExpression* node) { return ExpListIndexOf(list, node) >= 0; }

// Gives the index of the first entry that calls itself equal to node, or -1. Null entries are
// skipped but still count in the index.
int ExpListIndexOf(const TtqExpList& list, TExpression* node) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i] != nullptr && list[i]->IsEqual(node)) return static_cast<int>(i);
  return -1;
}

}  // namespace tq
