// The operator node: protocol, storage and text. Inference is in op_result_infer.cpp, evaluation in
// op_result_eval.cpp.
#include <tq/lang/op_result.h>

#include <array>
#include <cstring>
#include <vector>

#include <tq/base/database.h>
#include <tq/base/record_codec.h>
#include <tq/lang/typedef.h>

#include "node_util.h"

namespace tq {

TQ_DEFINE_STORED_CLASS(TOpResult, TExpression, 0)

namespace {

// One operator byte and two 32-bit identifiers: 1 + 4 + 4 = 9. MakeRecord and Load share the
// offsets 0, 1 and 5.
constexpr std::uint32_t kRecordLength = 9;
using Record = std::array<std::uint8_t, kRecordLength>;

// The stored record of a node: the operator, then the identifiers of the operands (null for none).
Record MakeRecord(std::uint8_t op, TExpression* left, TExpression* right) {
  // Identifiers go in low byte first: a left operand with identifier 258 gives 2, 1, 0, 0 in bytes
  // 1 to 4.
  Record rec;
  rec[0] = op;
  TOID l = left != nullptr ? left->Oid() : NullOid;
  TOID r = right != nullptr ? right->Oid() : NullOid;
  PutLE<std::uint32_t>(rec.data() + 1, l);
  PutLE<std::uint32_t>(rec.data() + 5, r);
  return rec;
}

// The operator node below a node, or nullptr (by node kind: cheaper than dynamic_cast on long
// chains).
TOpResult* AsOp(TExpression* e) {
  return e != nullptr && e->NodeKind() == nkOpResult ? static_cast<TOpResult*>(e) : nullptr;
}

// Word operators carry their own spaces, since AsText joins the parts without adding any.
// op::Transp has no case here because AsText returns before asking for its text.
const char* OperatorText(std::uint8_t code) {
  switch (code) {
    case op::Mul: return "*";
    case op::Add: return "+";
    case op::Sub: return "-";
    case op::Div: return "/";
    case op::Pow: return "**";
    case op::Less: return "<";
    case op::Equal: return "=";
    case op::Greater: return ">";
    case op::NotEqual: return "/=";
    case op::GreaterEq: return ">=";
    case op::LessEq: return "<=";
    case op::And: return " and ";
    case op::Or: return " or ";
    case op::Not: return "not ";
    case op::IntDiv: return " div ";
    case op::Mod: return " mod ";
    default: return "?";
  }
}

bool IsLogical(std::uint8_t code) { return code == op::And || code == op::Or || code == op::Not; }

}  // namespace

TOpResult::TOpResult(d_Database* db) : TExpression(db) {}

TOpResult::~TOpResult() {
  ReleaseQuietly(left_);
  ReleaseQuietly(right_);
}

// Takes over the caller's references to both operands. An operand passed again for the same side
// is not released, so it survives the call.
void TOpResult::SetParts(std::uint8_t code, TExpression* left, TExpression* right) {
  if (left_ != left) ReleaseQuietly(left_);
  if (right_ != right) ReleaseQuietly(right_);
  op_ = code;
  left_ = left;
  right_ = right;
  // The inferred type depends on the operator and the operands, so the memo is dropped wherever
  // they change.
  memoEpoch_ = 0;
  SetHasDerivCall((left_ != nullptr && left_->HasDerivCall()) || (right_ != nullptr && right_->HasDerivCall()));
}

bool TOpResult::RefersTo(d_Object* object) {
  return (left_ != nullptr && left_->RefersTo(object)) || (right_ != nullptr && right_->RefersTo(object));
}

// A missing left operand is the unary form and does not count against constancy, so -5 is
// constant; without a right operand the node never is.
bool TOpResult::IsConstant() {
  if (right_ == nullptr) return false;
  return (left_ == nullptr || left_->IsConstant()) && right_->IsConstant();
}

void TOpResult::CollectDerivatives(TtqExpList& list) {
  if (left_ != nullptr) left_->CollectDerivatives(list);
  if (right_ != nullptr) right_->CollectDerivatives(list);
}

void TOpResult::CollectVars(TtqExpList& list) {
  if (left_ != nullptr) left_->CollectVars(list);
  if (right_ != nullptr) right_->CollectVars(list);
}

TExpression* TOpResult::Replace(TExpression* a, TExpression* b) {
  ReplaceChild(left_, a, b);
  ReplaceChild(right_, a, b);
  // Dropped even when both slots keep their pointers: the replacement may have happened deeper in
  // an operand and changed its type.
  memoEpoch_ = 0;
  return TExpression::Replace(a, b);
}

// Checks the left spine of operator nodes (a+b+c+... as the parser builds it) without recursion:
// first each node's own check from the top down, then, from the bottom up, its right operand and its
// type, as the recursive order would; every type is inferred once, from the operands' memo.
bool TOpResult::Check() {
  TypeMemoScope memo;
  // For a+b+c the spine is (a+b)+c, then a+b, and the bottom left operand is a. The last loop then
  // checks b, types a+b, checks c and types the whole.
  std::vector<TOpResult*> spine{this};
  while (TOpResult* l = AsOp(spine.back()->left_)) spine.push_back(l);
  for (TOpResult* node : spine)
    if (!node->TExpression::Check()) return false;
  TExpression* bottomLeft = spine.back()->left_;
  if (bottomLeft != nullptr && !bottomLeft->Check()) return false;
  // Untyped operators fail under every context but the plain one (also without a context).
  const bool client = CurrentVarProcessor() != DefaultVarProcessor();
  for (auto it = spine.rbegin(); it != spine.rend(); ++it) {
    TOpResult* node = *it;
    // Unary operators keep their operand on the right, so a node without a right operand is
    // incomplete and fails.
    if (node->right_ == nullptr || !node->right_->Check()) return false;
    if (client && node->Inferred().type == nullET) return false;
  }
  return true;
}

// --- Text -----------------------------------------------------------------------------------------

std::string TOpResult::AsText() {
  const int priority = OperatorPriority(op_);
  std::string l = left_ != nullptr ? left_->AsText() : std::string();
  if (left_ != nullptr) {
    bool parens = false;
    if (op_ == op::Pow && left_->NodeKind() == nkDerivative) parens = true;
    if (auto* lo = AsOp(left_)) {
      // Equal priority needs no parentheses on the left: (a-b)-c prints as a-b-c. A comparison
      // below a logical operator gets them whatever the priorities, as in (a<b) and (c<d).
      parens = OperatorPriority(lo->op_) < priority || (IsLogical(op_) && op::IsComparison(lo->op_));
    }
    if (parens) l = "(" + l + ")";
  }
  std::string r = right_ != nullptr ? right_->AsText() : std::string();
  if (auto* ro = AsOp(right_)) {
    const int rp = OperatorPriority(ro->op_);
    bool parens = rp < priority || (IsLogical(op_) && op::IsComparison(ro->op_));
    // At equal priority the grouping on the right matters: a-(b-c) keeps its parentheses, while
    // a+(b+c) may print as a+b+c. A unary right operand keeps them even under an associative
    // operator.
    if (rp == priority) {
      const bool associative = op_ == op::Add || op_ == op::Mul || op_ == op::And || op_ == op::Or;
      if (!associative || ro->left_ == nullptr) parens = true;
    }
    // A sign reads as unary only first or after a comparison: a + (-b + c) must not print a+-b+c.
    if (!parens && !op::IsComparison(op_) && !r.empty() && (r[0] == '-' || r[0] == '+')) parens = true;
    if (parens) r = "(" + r + ")";
  }
  if (op_ == op::Transp) return "transp(" + r + ")";
  // These two bring their own outer parentheses, so the result reads as one unit inside a larger
  // expression: (a div b).
  if (op_ == op::IntDiv || op_ == op::Mod) return "(" + l + OperatorText(op_) + r + ")";
  return l + OperatorText(op_) + r;
}

// --- Copies and storage -----------------------------------------------------------------------------

void TOpResult::Clear() {
  TExpression::Clear();
  ReleaseChild(left_);
  ReleaseChild(right_);
  op_ = 0;
  memoEpoch_ = 0;
  ClearBroken();
}

// Copies the operands into the target's database, which may differ from this node's. Both copies
// exist before the target is touched, so an exception while copying leaves it unchanged. A target
// of another class, or the node itself, is ignored.
void TOpResult::CopyTo(d_Object* target) {
  auto* t = dynamic_cast<TOpResult*>(target);
  if (t == nullptr || t == this) return;
  d_Database* db = t->Database();
  Owned<TExpression> l = Own(left_ != nullptr ? left_->CopyInto(db) : nullptr);
  Owned<TExpression> r = Own(right_ != nullptr ? right_->CopyInto(db) : nullptr);
  t->SetParts(op_, l.release(), r.release());
}

// Clones the operands first, so that an operand stored by its own CloneStored already has an
// identifier when the copy's Insert writes its record.
TExpression* TOpResult::CloneStored() {
  Owned<TOpResult> copy = MakeOwned<TOpResult>(Database());
  Owned<TExpression> l = Own(left_ != nullptr ? left_->CloneStored() : nullptr);
  Owned<TExpression> r = Own(right_ != nullptr ? right_->CloneStored() : nullptr);
  copy->SetParts(op_, l.release(), r.release());
  copy->Insert();
  return copy.release();
}

void TOpResult::Load() {
  if (Database() == nullptr || OidIsNull(Oid())) return;
  std::uint8_t rec[kRecordLength] = {};
  // Read before anything is released: when it fails, the node keeps its present operator and
  // operands.
  if (!ReadNodeRecord(rec, kRecordLength)) return;
  ReleaseChild(left_);
  ReleaseChild(right_);
  ClearBroken();
  // The flags are reset before LoadChild runs; doing it afterwards would wipe whatever loading the
  // operands sets.
  SetHasDerivCall(false);
  memoEpoch_ = 0;
  const TOID l = GetLE<std::uint32_t>(rec + 1);
  const TOID r = GetLE<std::uint32_t>(rec + 5);
  op_ = rec[0];
  left_ = LoadChild(l);
  right_ = LoadChild(r);
}

void TOpResult::Update() {
  if (Database() == nullptr) return;
  if (OidIsNull(Oid())) {
    Insert();
    return;
  }
  // Operands go first because an operator node not stored yet receives its identifier in its own
  // Update, and MakeRecord needs it.
  if (left_ != nullptr) left_->Update();
  if (right_ != nullptr) right_->Update();
  const Record rec = MakeRecord(op_, left_, right_);
  WriteNodeRecord(rec.data(), kRecordLength);
}

void TOpResult::Insert() {
  if (Database() == nullptr) return;
  // An identifier assigned beforehand turns the insertion into an update under AutoCreate. The two
  // cannot call each other endlessly, as Update comes here only with a null identifier.
  if (OidIsAssigned(Oid()) && Database()->AutoCreate()) {
    Update();
    return;
  }
  TExpression::Insert();
  // Only operands without an identifier are inserted; stored ones are just referred to. The record
  // is created last, when the identifiers it holds are known.
  if (left_ != nullptr && OidIsNull(left_->Oid())) left_->Insert();
  if (right_ != nullptr && OidIsNull(right_->Oid())) right_->Insert();
  const Record rec = MakeRecord(op_, left_, right_);
  CreateNodeRecord(rec.data(), kRecordLength);
}

// Deletes the stored operands before the node's own record and skips those never stored. The
// operand objects stay attached in memory until Clear or the destructor releases them.
void TOpResult::Delete() {
  if (left_ != nullptr && OidIsAssigned(left_->Oid())) left_->Delete();
  if (right_ != nullptr && OidIsAssigned(right_->Oid())) right_->Delete();
  DeleteNodeRecord();
}

}  // namespace tq
