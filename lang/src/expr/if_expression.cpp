// Conditional expression nodes.
#include <tq/lang/if_expression.h>

#include <cstring>

#include <tq/base/database.h>
#include <tq/base/record_codec.h>
#include <tq/lang/op_result.h>
#include <tq/lang/typedef.h>

#include "node_util.h"

namespace tq {

TQ_DEFINE_STORED_CLASS(TIfExpression, TExpression, 0)

namespace {
// Three child ids of four bytes each, 3 * 4 = 12, as Record lays them out.
constexpr std::uint32_t kRecordLength = 12;
}

TIfExpression::TIfExpression(d_Database* db) : TExpression(db) {}

// The node owns its three children and gives them up here.
TIfExpression::~TIfExpression() {
  ReleaseQuietly(cond_);
  ReleaseQuietly(then_);
  ReleaseQuietly(else_);
}

// Takes ownership of the three arguments. An old child is released only when its slot gets a
// different pointer, so passing the present child for its own slot keeps it alive.
void TIfExpression::SetParts(TExpression* cond, TExpression* thenExp, TExpression* elseExp) {
  if (cond_ != cond) ReleaseQuietly(cond_);
  if (then_ != thenExp) ReleaseQuietly(then_);
  if (else_ != elseExp) ReleaseQuietly(else_);
  cond_ = cond;
  then_ = thenExp;
  else_ = elseExp;
  // The flag is worked out afresh from the new children, so one left by earlier parts does not
  // linger.
  bool deriv = false;
  for (TExpression* e : {cond_, then_, else_})
    if (e != nullptr && e->HasDerivCall()) deriv = true;
  SetHasDerivCall(deriv);
}

// Tells two outcomes apart: nullptr means no result could be had, while an empty TtqValue means
// the result is unassigned.
ValuePtr TIfExpression::Evaluate() {
  if (IsBroken() || cond_ == nullptr || then_ == nullptr || else_ == nullptr) return nullptr;
  ValuePtr c = cond_->Evaluate();
  if (!c) return nullptr;
  // An unassigned condition chooses neither branch, so neither is evaluated.
  if (c->IsEmpty()) return std::make_unique<TtqValue>();
  bool which = false;
  try {
    which = VariantToBool(c->Value());
  } catch (const EConvertError&) {
    return nullptr;
  }
  // Only the chosen branch runs. A branch that would yield nullptr does no harm while the
  // condition selects the other one.
  ValuePtr v = (which ? then_ : else_)->Evaluate();
  if (!v) return nullptr;
  // A matrix value holds its matrix outside the plain value, which stays empty: it is no unassigned
  // value.
  if (v->IsEmpty() && v->ValType() != matrixET) return std::make_unique<TtqValue>();
  return v;
}

bool TIfExpression::RefersTo(d_Object* object) {
  for (TExpression* e : {cond_, then_, else_})
    if (e != nullptr && e->RefersTo(object)) return true;
  return false;
}

// The type is settled without knowing the condition, so both branches count; a missing one counts
// as nullET. The order of the tests matters: with an integer and a real branch the real test comes
// first and RealResultType decides.
TExpType TIfExpression::GetExpType() {
  TExpType a = then_ != nullptr ? then_->GetExpType() : nullET;
  TExpType b = else_ != nullptr ? else_->GetExpType() : nullET;
  if (RealTypes.Contains(a) || RealTypes.Contains(b)) return RealResultType(a, b);
  if (IntegerTypes.Contains(a) || IntegerTypes.Contains(b)) return IntegerResultType(a, b);
  // From here on the then branch leads; the else branch is consulted again only for charET, which
  // needs both sides to agree.
  if (MatrixTypes.Contains(a)) return matrixET;
  if (a == charET && b == charET) return charET;
  if (StringTypes.Contains(a)) return stringET;
  return a;
}

TypeDefPtr TIfExpression::GetTypeDef() {
  // Only a matrix result carries a definition; callers get nullptr for other types.
  if (!MatrixTypes.Contains(GetExpType())) return nullptr;
  // The type is set before the size: only a matrix definition takes sizes.
  TypeDefPtr def = MakeTypeDef(Database(), nullET);
  def->SetExpType(matrixET);
  TypeDefPtr a = then_ != nullptr ? then_->GetTypeDef() : nullptr;
  TypeDefPtr b = else_ != nullptr ? else_->GetTypeDef() : nullptr;
  // A size is promised only if it holds whichever branch is taken: 3x3 and 3x3 give 3x3, whereas
  // 3x3 and 2x3, or an open size on either side, give 0 by 0.
  if (a && b && !a->IsSizeOpen() && !b->IsSizeOpen() && a->GetRows() == b->GetRows() && a->GetCols() == b->GetCols())
    def->SetMatrixSize(a->Rows(), a->Cols());
  else
    def->SetMatrixSize(0, 0);
  return def;
}

// The expected type concerns the result, so it is passed to both branches and not to the
// condition.
bool TIfExpression::CheckType(TExpType expected, TTypeDef* expectedDef) {
  return then_ != nullptr && else_ != nullptr && then_->CheckType(expected, expectedDef) &&
         else_->CheckType(expected, expectedDef);
}

// Stops at the first failure: once ok is false, the later children are not checked.
bool TIfExpression::Check() {
  bool ok = TExpression::Check();
  if (ok) ok = cond_ != nullptr && cond_->Check();
  if (ok) ok = then_ != nullptr && then_->Check();
  if (ok) ok = else_ != nullptr && else_->Check();
  return ok;
}

// Asks for all three parts to be constant, even though a constant condition would leave one branch
// unused.
bool TIfExpression::IsConstant() {
  return cond_ != nullptr && then_ != nullptr && else_ != nullptr && cond_->IsConstant() && then_->IsConstant() &&
         else_->IsConstant();
}

void TIfExpression::CollectDerivatives(TtqExpList& list) {
  for (TExpression* e : {cond_, then_, else_})
    if (e != nullptr) e->CollectDerivatives(list);
}

void TIfExpression::CollectVars(TtqExpList& list) {
  for (TExpression* e : {cond_, then_, else_})
    if (e != nullptr) e->CollectVars(list);
}

TExpression* TIfExpression::Replace(TExpression* a, TExpression* b) {
  ReplaceChild(cond_, a, b);
  ReplaceChild(then_, a, b);
  ReplaceChild(else_, a, b);
  return TExpression::Replace(a, b);
}

// A missing part is written as "?", so an incomplete node still has a text, such as "(if ? then a
// else b)".
std::string TIfExpression::AsText() {
  auto text = [](TExpression* e) { return e != nullptr ? e->AsText() : std::string("?"); };
  return "(if " + text(cond_) + " then " + text(then_) + " else " + text(else_) + ")";
}

// --- Copies and storage -----------------------------------------------------------------------------

void TIfExpression::Clear() {
  TExpression::Clear();
  ReleaseChild(cond_);
  ReleaseChild(then_);
  ReleaseChild(else_);
  // Without this, a node once marked broken would keep returning nullptr from Evaluate after being
  // filled again.
  ClearBroken();
}

// Replaces the target's parts with copies made for the target's database, which may differ from
// this node's. A target of another class, or the node itself, is left as it is.
void TIfExpression::CopyTo(d_Object* target) {
  auto* t = dynamic_cast<TIfExpression*>(target);
  if (t == nullptr || t == this) return;
  d_Database* db = t->Database();
  auto copy = [db](TExpression* e) { return Own(e != nullptr ? e->CopyInto(db) : nullptr); };
  // The Owned handles keep the copies until all three exist; if a later one throws, the earlier
  // ones are released and the target is unchanged.
  Owned<TExpression> c = copy(cond_), a = copy(then_), b = copy(else_);
  t->SetParts(c.release(), a.release(), b.release());
}

// The children are cloned before the copy is inserted, so their ids can go into its record. Insert
// skips children that already have an id, and the caller takes over the returned node.
TExpression* TIfExpression::CloneStored() {
  Owned<TIfExpression> copy = MakeOwned<TIfExpression>(Database());
  auto clone = [](TExpression* e) { return Own(e != nullptr ? e->CloneStored() : nullptr); };
  Owned<TExpression> c = clone(cond_), a = clone(then_), b = clone(else_);
  copy->SetParts(c.release(), a.release(), b.release());
  copy->Insert();
  return copy.release();
}

// Writes the ids little-endian: condition at offset 0, then branch at 4, else branch at 8, with
// NullOid for a missing part. Children need their ids before this is called.
void TIfExpression::Record(std::uint8_t* rec) const {
  TExpression* parts[3] = {cond_, then_, else_};
  for (int k = 0; k < 3; ++k) {
    TOID id = parts[k] != nullptr ? parts[k]->Oid() : NullOid;
    PutLE<std::uint32_t>(rec + 4 * k, id);
  }
}

void TIfExpression::Load() {
  if (Database() == nullptr || OidIsNull(Oid())) return;
  std::uint8_t rec[kRecordLength] = {};
  // The record is read before anything is released, so a failed read leaves the present children
  // in place.
  if (!ReadNodeRecord(rec, kRecordLength)) return;
  ReleaseChild(cond_);
  ReleaseChild(then_);
  ReleaseChild(else_);
  ClearBroken();
  SetHasDerivCall(false);
  TOID ids[3];
  for (int k = 0; k < 3; ++k) ids[k] = GetLE<std::uint32_t>(rec + 4 * k);
  cond_ = LoadChild(ids[0]);
  then_ = LoadChild(ids[1]);
  else_ = LoadChild(ids[2]);
}

void TIfExpression::Update() {
  if (Database() == nullptr) return;
  if (OidIsNull(Oid())) {
    Insert();
    return;
  }
  // Children go first: Update on a node like this one inserts it if it has no id yet, and the
  // record below needs that id.
  for (TExpression* e : {cond_, then_, else_})
    if (e != nullptr) e->Update();
  std::uint8_t rec[kRecordLength];
  Record(rec);
  WriteNodeRecord(rec, kRecordLength);
}

void TIfExpression::Insert() {
  if (Database() == nullptr) return;
  // A node that already has an id is rewritten instead when AutoCreate is on. Update comes back
  // here only for a null id, so the two cannot call each other endlessly.
  if (OidIsAssigned(Oid()) && Database()->AutoCreate()) {
    Update();
    return;
  }
  TExpression::Insert();
  // Only children without an id are stored; the record is built afterwards because it holds their
  // ids.
  for (TExpression* e : {cond_, then_, else_})
    if (e != nullptr && OidIsNull(e->Oid())) e->Insert();
  std::uint8_t rec[kRecordLength];
  Record(rec);
  CreateNodeRecord(rec, kRecordLength);
}

// Stored children are deleted with the node, its own record last. Children that have no id are
// passed over.
void TIfExpression::Delete() {
  for (TExpression* e : {cond_, then_, else_})
    if (e != nullptr && OidIsAssigned(e->Oid())) e->Delete();
  DeleteNodeRecord();
}

}  // namespace tq
