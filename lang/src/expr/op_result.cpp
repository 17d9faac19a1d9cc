// The operator node: protocol, storage and text. Inference is in op_result_infer.cpp, evaluation in
// op_result_eval.cpp.
#include <tq/lang/op_result.h>

#include <array>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/container/small_vector.hpp>

#include <tq/base/database.h>
#include <tq/base/kinds.h>
#include <tq/base/record_codec.h>
#include <tq/lang/typedef.h>

#include "node_read_ahead.h"
#include "node_table.h"
#include "node_util.h"
#include "op_walk.h"
#include "record_delete.h"

namespace tq {

TQ_DEFINE_STORED_CLASS(TOpResult, TExpression, 0)

namespace {

constexpr std::uint32_t kRecordLength = 9;
using Record = std::array<std::uint8_t, kRecordLength>;

// The stored record of a node: the operator, then the identifiers of the operands (null for none).
Record MakeRecord(std::uint8_t op, TExpression* left, TExpression* right) {
  Record rec;
  rec[0] = op;
  TOID l = left != nullptr ? left->Oid() : NullOid;
  TOID r = right != nullptr ? right->Oid() : NullOid;
  PutLE<std::uint32_t>(rec.data() + 1, l);
  PutLE<std::uint32_t>(rec.data() + 5, r);
  return rec;
}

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

namespace {
std::vector<TExpression*> g_pendingRelease;
bool g_releasing = false;
}  // namespace

void ReleaseNodeDeferred(TExpression* node) noexcept {
  if (node == nullptr) return;
  try {
    g_pendingRelease.push_back(node);
  } catch (...) {
    ReleaseQuietly(node);  // no room to queue it: release it here
    return;
  }
  if (g_releasing) return;
  g_releasing = true;
  while (!g_pendingRelease.empty()) {
    TExpression* n = g_pendingRelease.back();
    g_pendingRelease.pop_back();
    ReleaseQuietly(n);
  }
  g_releasing = false;
}

TOpResult::TOpResult(d_Database* db) : TExpression(db) {}

TOpResult::~TOpResult() {
  ReleaseNodeDeferred(left_);
  ReleaseNodeDeferred(right_);
}

void TOpResult::SetParts(std::uint8_t code, TExpression* left, TExpression* right) {
  if (left_ != left) ReleaseNodeDeferred(left_);
  if (right_ != right) ReleaseNodeDeferred(right_);
  op_ = code;
  left_ = left;
  right_ = right;
  memoEpoch_ = 0;
  SetHasDerivCall((left_ != nullptr && left_->HasDerivCall()) || (right_ != nullptr && right_->HasDerivCall()));
}

bool TOpResult::RefersTo(d_Object* object) {
  bool found = false;
  WalkOps(this, [&](OpStep step, TOpResult*, TExpression* child) {
    if ((step == OpStep::Left || step == OpStep::Right) && child != nullptr && child->RefersTo(object)) found = true;
    return !found;
  });
  return found;
}

bool TOpResult::IsConstant() {
  return WalkOps(this, [](OpStep step, TOpResult* n, TExpression* child) {
    switch (step) {
      case OpStep::Enter: return n->right_ != nullptr;
      case OpStep::Left: return child == nullptr || child->IsConstant();
      case OpStep::Right: return child->IsConstant();
      default: return true;
    }
  });
}

void TOpResult::CollectDerivatives(TtqExpList& list) {
  WalkOps(this, [&](OpStep step, TOpResult*, TExpression* child) {
    if ((step == OpStep::Left || step == OpStep::Right) && child != nullptr) child->CollectDerivatives(list);
    return true;
  });
}

void TOpResult::CollectVars(TtqExpList& list) {
  WalkOps(this, [&](OpStep step, TOpResult*, TExpression* child) {
    if ((step == OpStep::Left || step == OpStep::Right) && child != nullptr) child->CollectVars(list);
    return true;
  });
}

// An operator node equals no other node, so only operands below it are replaced, in the order of a
// recursive walk.
TExpression* TOpResult::Replace(TExpression* a, TExpression* b) {
  WalkOps(this, [&](OpStep step, TOpResult* n, TExpression*) {
    if (step == OpStep::Left) ReplaceChild(n->left_, a, b);
    if (step == OpStep::Right) ReplaceChild(n->right_, a, b);
    if (step == OpStep::Exit) n->memoEpoch_ = 0;
    return true;
  });
  return TExpression::Replace(a, b);
}

// Each node's own check before its operands, then its operands (an operator operand walked into),
// then its type: the order of a recursive check, each type inferred once from the operands' memo.
bool TOpResult::Check() {
  TypeMemoScope memo;
  // Untyped operators fail under every context but the plain one (also without a context).
  const bool client = CurrentVarProcessor() != DefaultVarProcessor();
  return WalkOps(this, [client](OpStep step, TOpResult* n, TExpression* child) {
    switch (step) {
      case OpStep::Enter: return n->TExpression::Check();
      case OpStep::Left: return child == nullptr || child->Check();
      case OpStep::Right: return child != nullptr && child->Check();
      case OpStep::Mid: return true;
      case OpStep::Exit: return !(client && n->Inferred().type == nullET);
    }
    return true;
  });
}

// --- Text -----------------------------------------------------------------------------------------

namespace {

bool LeftNeedsParens(std::uint8_t op, TExpression* left) {
  if (op == op::Pow && left->NodeKind() == nkDerivative) return true;
  if (auto* lo = AsOp(left))
    return OperatorPriority(lo->Op()) < OperatorPriority(op) || (IsLogical(op) && op::IsComparison(lo->Op()));
  return false;
}

// first: the first character of the right operand's text (0 for an empty text).
bool RightNeedsParens(std::uint8_t op, TExpression* right, char first) {
  bool parens = false;
  if (auto* ro = AsOp(right)) {
    const int priority = OperatorPriority(op);
    const int rp = OperatorPriority(ro->Op());
    parens = rp < priority || (IsLogical(op) && op::IsComparison(ro->Op()));
    if (rp == priority) {
      const bool associative = op == op::Add || op == op::Mul || op == op::And || op == op::Or;
      if (!associative || ro->Left() == nullptr) parens = true;
    }
  }
  // A sign reads as unary only first or after a comparison: a + (-b + c) must not print a+-b+c.
  if (!parens && !op::IsComparison(op) && (first == '-' || first == '+')) parens = true;
  return parens;
}

}  // namespace

// Written in one pass into one text (no text of a subtree is copied into its parent's), after a first
// pass that finds what decides the parentheses: the texts of the other operands and the first
// character of each operator subtree's text.
std::string TOpResult::AsText() {
  std::unordered_map<TExpression*, std::string> leafText;
  std::unordered_map<TOpResult*, char> firstChar;
  auto firstOf = [&](TExpression* e) -> char {
    if (e == nullptr) return 0;
    if (auto* o = AsOp(e)) return firstChar[o];
    const std::string& t = leafText[e];
    return t.empty() ? 0 : t[0];
  };
  WalkOps(this, [&](OpStep step, TOpResult* n, TExpression* child) {
    if ((step == OpStep::Left || step == OpStep::Right) && child != nullptr && !leafText.count(child))
      leafText.emplace(child, child->AsText());
    if (step == OpStep::Exit) {
      char c = 0;
      if (n->op_ == op::Transp) {
        c = 't';
      } else if (n->op_ == op::IntDiv || n->op_ == op::Mod) {
        c = '(';
      } else if (n->left_ != nullptr && LeftNeedsParens(n->op_, n->left_)) {
        c = '(';
      } else if (n->left_ != nullptr && firstOf(n->left_) != 0) {
        c = firstOf(n->left_);
      } else {
        c = OperatorText(n->op_)[0];
      }
      firstChar[n] = c;
    }
    return true;
  });
  std::string out;
  std::vector<std::pair<bool, bool>> parens;  // per open node: left and right operand in parentheses
  WalkOps(
      this,
      [&](OpStep step, TOpResult* n, TExpression* child) {
        switch (step) {
          case OpStep::Enter: {
            const bool lp = n->op_ != op::Transp && n->left_ != nullptr && LeftNeedsParens(n->op_, n->left_);
            const bool rp = n->right_ != nullptr && RightNeedsParens(n->op_, n->right_, firstOf(n->right_));
            parens.emplace_back(lp, rp);
            if (n->op_ == op::Transp) out += "transp(";
            if (n->op_ == op::IntDiv || n->op_ == op::Mod) out += '(';
            if (lp) out += '(';
            break;
          }
          case OpStep::Left:
          case OpStep::Right:
            // The left operand of a transposition is never written.
            if (child != nullptr && !(step == OpStep::Left && n->op_ == op::Transp)) out += leafText[child];
            break;
          case OpStep::Mid:
            if (parens.back().first) out += ')';
            if (n->op_ != op::Transp) out += OperatorText(n->op_);
            if (parens.back().second) out += '(';
            break;
          case OpStep::Exit:
            if (parens.back().second) out += ')';
            if (n->op_ == op::Transp || n->op_ == op::IntDiv || n->op_ == op::Mod) out += ')';
            parens.pop_back();
            break;
        }
        return true;
      },
      [](TOpResult* n, TOpResult* child) { return !(n->Op() == op::Transp && child == n->Left()); });
  return out;
}

// --- Copies and storage -----------------------------------------------------------------------------

void TOpResult::Clear() {
  TExpression::Clear();
  TExpression* l = left_;
  TExpression* r = right_;
  left_ = right_ = nullptr;
  ReleaseNodeDeferred(l);
  ReleaseNodeDeferred(r);
  op_ = 0;
  memoEpoch_ = 0;
  ClearBroken();
}

namespace {

// The copies made so far of a walk that copies a tree, released when the walk fails.
struct CopyStack {
  std::vector<TExpression*> nodes;
  ~CopyStack() {
    for (TExpression* n : nodes) ReleaseQuietly(n);
  }
  TExpression* Pop() {
    TExpression* n = nodes.back();
    nodes.pop_back();
    return n;
  }
  // Replaces the two operand copies on top, pushed left then right, by a new stored node of db
  // that joins them with op.
  void JoinTop(d_Database* db, std::uint8_t op) {
    Owned<TExpression> r = Own(Pop());
    Owned<TExpression> l = Own(Pop());
    Owned<TOpResult> copy = MakeOwned<TOpResult>(db);
    copy->SetParts(op, l.release(), r.release());
    copy->Insert();
    nodes.push_back(copy.release());
  }
};

}  // namespace

// Deep copies: every operand copied (an operator operand by the same walk), the copies of a node's
// operands joined by a copy of the node once both are made.
void TOpResult::CopyTo(d_Object* target) {
  auto* t = dynamic_cast<TOpResult*>(target);
  if (t == nullptr || t == this) return;
  d_Database* db = t->Database();
  CopyStack copies;
  WalkOps(this, [&](OpStep step, TOpResult* n, TExpression* child) {
    switch (step) {
      case OpStep::Left:
      case OpStep::Right: copies.nodes.push_back(child != nullptr ? child->CopyInto(db) : nullptr); break;
      case OpStep::Exit:
        if (n == this) {
          Owned<TExpression> r = Own(copies.Pop());
          Owned<TExpression> l = Own(copies.Pop());
          t->SetParts(op_, l.release(), r.release());
        } else {
          copies.JoinTop(db, n->op_);
        }
        break;
      default: break;
    }
    return true;
  });
}

TExpression* TOpResult::CloneStored() {
  CopyStack copies;
  WalkOps(this, [&](OpStep step, TOpResult* n, TExpression* child) {
    switch (step) {
      case OpStep::Left:
      case OpStep::Right: copies.nodes.push_back(child != nullptr ? child->CloneStored() : nullptr); break;
      case OpStep::Exit: copies.JoinTop(n->Database(), n->op_); break;
      default: break;
    }
    return true;
  });
  return copies.Pop();
}

namespace {

// The parts of a stored record.
void DecodeRecord(const std::uint8_t* rec, std::uint8_t& op, TOID& l, TOID& r) {
  op = rec[0];
  l = GetLE<std::uint32_t>(rec + 1);
  r = GetLE<std::uint32_t>(rec + 5);
}

// The record is held for the load that follows (the operand's own, or LoadStored's).
bool IsStoredOp(d_Database* db, TOID id) {
  d_Database::RecordDescr stored;
  return !OidIsVirtual(id) && expr_detail::ReadAhead(db, id, stored) && stored.kind == kinds::Expression &&
         stored.cls == nkOpResult;
}

}  // namespace

// Reads this node's record; false when there is none (the node is then left as it was).
bool TOpResult::LoadOwn(TOID ids[2]) {
  std::uint8_t rec[kRecordLength] = {};
  if (!ReadNodeRecord(rec, kRecordLength)) return false;
  ReleaseChild(left_);
  ReleaseChild(right_);
  ClearBroken();
  SetHasDerivCall(false);
  memoEpoch_ = 0;
  DecodeRecord(rec, op_, ids[0], ids[1]);
  return true;
}

// Operator operands load by the same loop, each a frame of its own (kept from a second load while it
// is being loaded, like every node); any other operand loads itself. A node that fails to load is
// what LoadStored makes of it: its parent gets no operand there, and is broken or, under LoadCheck,
// fails in its turn.
void TOpResult::Load() {
  d_Database* db = Database();
  if (db == nullptr || OidIsNull(Oid())) return;
  // An operand's record read ahead by IsStoredOp goes when the load ends, however it ends.
  expr_detail::AheadScope ahead;
  struct Frame {
    TOpResult* node;
    TOID ids[2];
    int next;
    bool registered;
  };
  // A stored operator chain is a few levels deep as a rule: the frames lie here until it is deeper.
  boost::container::small_vector<Frame, 16> stack;
  // Releases the nodes still being loaded when the load fails.
  struct Unwind {
    boost::container::small_vector<Frame, 16>& stack;
    TOpResult* root;
    ~Unwind() {
      for (Frame& f : stack) {
        if (f.registered) EndLoading(f.node->Database(), f.node->Oid());
        if (f.node != root) ReleaseQuietly(f.node);
      }
    }
  } unwind{stack, this};
  Frame top{this, {NullOid, NullOid}, 0, BeginLoading(db, Oid())};
  stack.push_back(top);
  if (!LoadOwn(stack.back().ids)) return;
  while (!stack.empty()) {
    try {
      Frame& f = stack.back();
      if (f.next == 2) {
        Frame done = f;
        stack.pop_back();
        if (done.registered) EndLoading(db, done.node->Oid());
        if (stack.empty()) break;
        Frame& parent = stack.back();
        (parent.next == 0 ? parent.node->left_ : parent.node->right_) = done.node;
        if (done.node->HasDerivCall()) parent.node->SetHasDerivCall(true);
        ++parent.next;
        continue;
      }
      const TOID id = f.ids[f.next];
      TExpression*& slot = f.next == 0 ? f.node->left_ : f.node->right_;
      if (OidIsNull(id)) {
        slot = nullptr;
        ++f.next;
        continue;
      }
      if (IsStoredOp(db, id) && BeginLoading(db, id)) {
        Owned<TOpResult> child = MakeOwned<TOpResult>(db);
        child->SetOid(id);
        Frame c{child.get(), {NullOid, NullOid}, 0, true};
        stack.push_back(c);
        Frame& pushed = stack.back();
        child.release();
        if (!pushed.node->LoadOwn(pushed.ids)) pushed.next = 2;  // no record: an empty node, as LoadStored gives
        continue;
      }
      slot = f.node->LoadChild(id);
      ++f.next;
    } catch (const NotAvailable&) {
      throw;
    } catch (...) {
      // The node on top failed; the root's own failure is its caller's.
      if (stack.size() == 1) throw;
      for (;;) {
        Frame failed = stack.back();
        stack.pop_back();
        if (failed.registered) EndLoading(db, failed.node->Oid());
        ReleaseQuietly(failed.node);
        Frame& parent = stack.back();
        (parent.next == 0 ? parent.node->left_ : parent.node->right_) = nullptr;
        ++parent.next;
        if (!GetLoadCheck()) {
          parent.node->MarkBroken();
          break;
        }
        // Under LoadCheck a node whose operand did not load fails in its turn.
        if (stack.size() == 1) Raise(expmsg::Invalid);
      }
    }
  }
  stack.clear();
}

void TOpResult::Update() {
  if (Database() == nullptr) return;
  if (OidIsNull(Oid())) {
    Insert();
    return;
  }
  // An operator operand with an id is updated by the same walk, one without is inserted.
  WalkOps(
      this,
      [](OpStep step, TOpResult* n, TExpression* child) {
        if ((step == OpStep::Left || step == OpStep::Right) && child != nullptr) child->Update();
        if (step == OpStep::Exit) {
          const Record rec = MakeRecord(n->op_, n->left_, n->right_);
          n->WriteNodeRecord(rec.data(), kRecordLength);
        }
        return true;
      },
      [](TOpResult*, TOpResult* child) { return OidIsAssigned(child->Oid()); });
}

void TOpResult::Insert() {
  if (Database() == nullptr) return;
  if (OidIsAssigned(Oid()) && Database()->AutoCreate()) {
    Update();
    return;
  }
  // Operands without an id are inserted first (an operator operand by the same walk).
  WalkOps(
      this,
      [](OpStep step, TOpResult* n, TExpression* child) {
        if (step == OpStep::Enter) n->TExpression::Insert();
        if ((step == OpStep::Left || step == OpStep::Right) && child != nullptr && OidIsNull(child->Oid()))
          child->Insert();
        if (step == OpStep::Exit) {
          const Record rec = MakeRecord(n->op_, n->left_, n->right_);
          n->CreateNodeRecord(rec.data(), kRecordLength);
        }
        return true;
      },
      [this](TOpResult*, TOpResult* child) { return child != this && OidIsNull(child->Oid()); });
}

static_assert(kRecordHead >= kRecordLength);

bool DeleteOpRecord(d_Database* db, TOID id, const std::uint8_t* rec, PendingNodes& operands) {
  std::uint8_t code = 0;
  TOID ids[2] = {NullOid, NullOid};
  DecodeRecord(rec, code, ids[0], ids[1]);
  db->DeleteRecord(nullptr, id, kinds::Expression, nkOpResult);
  for (TOID child : ids)
    if (OidIsAssigned(child)) operands.push_back(child);
  return true;
}

void TOpResult::Delete() {
  WalkOps(
      this,
      [](OpStep step, TOpResult* n, TExpression* child) {
        if ((step == OpStep::Left || step == OpStep::Right) && child != nullptr && OidIsAssigned(child->Oid()))
          child->Delete();
        if (step == OpStep::Exit) n->DeleteNodeRecord();
        return true;
      },
      [](TOpResult*, TOpResult* child) { return OidIsAssigned(child->Oid()); });
}

}  // namespace tq
