/*
 * Walks expressions and statements with an explicit stack: each public entry pushes its root and
 * Run pops items until none are left. Visit turns an id into a loaded object, and the node,
 * statement and body visitors report references and push what lies below. As the stack is last in,
 * first out, children go on in reverse to come off in text order. Loaded trees stay in held_ until
 * the stack is empty, while the sets of walked statements and functions last as long as the walk
 * object, so a later call on the same object skips what an earlier one covered.
 */
#include "loop_walk.h"

#include <utility>

#include <tq/base/database.h>
#include <tq/base/list.h>
#include <tq/lang/funcall.h>
#include <tq/lang/if_expression.h>
#include <tq/lang/iteration.h>
#include <tq/lang/literal.h>
#include <tq/lang/op_result.h>
#include <tq/lang/predef.h>
#include <tq/lang/varref.h>
#include <tq/model/element_ids.h>
#include <tq/model/equations.h>
#include <tq/model/statements.h>

namespace tq {

void TReferenceWalk::Expression(TExpression* root) {
  if (root == nullptr) return;
  stack_.push_back({Item::Node, root, NullOid, nullptr});
  Run();
}

void TReferenceWalk::ExpressionId(TOID id) {
  PushExprId(id);
  Run();
}

void TReferenceWalk::Statements(d_List* list) {
  PushList(list);
  Run();
}

void TReferenceWalk::StatementsId(TOID listId) {
  PushListId(listId);
  Run();
}

void TReferenceWalk::Run() {
  while (!stack_.empty()) {
    // Copied before the pop, because Visit pushes onto the same vector and may reallocate it.
    const Item item = stack_.back();
    stack_.pop_back();
    Visit(item);
  }
  // Only now does no stacked node point into these trees.
  held_.clear();
}

void TReferenceWalk::Visit(const Item& item) {
  switch (item.kind) {
    case Item::Node: VisitNode(item.node); break;
    case Item::ExprId: {
      Owned<TExpression> root = TExpression::LoadOwned(db_, item.id);
      if (!root) return;  // a tree that does not load has nothing to walk
      stack_.push_back({Item::Node, root.get(), NullOid, nullptr});
      // Moving the owner leaves the tree where it is, so the raw pointer just stacked stays valid.
      held_.push_back(std::move(root));
      break;
    }
    case Item::StmId: {
      // A statement met again (listed twice, or inside itself in a damaged base) adds nothing new.
      if (!walkedStatements_.insert(item.id).second) return;
      // The statement is released on return; VisitStatement stacks ids and no pointers into it.
      Owned<d_Object> stm = Own(db_->LoadObject(item.id));
      VisitStatement(stm.get());
      break;
    }
    case Item::CalledBody: VisitBody(item.id, item.function); break;
  }
}

void TReferenceWalk::VisitNode(TExpression* node) {
  if (node == nullptr) return;
  auto push = [this](TExpression* e) {
    if (e != nullptr) stack_.push_back({Item::Node, e, NullOid, nullptr});
  };
  switch (node->NodeKind()) {
    case nkOpResult: {
      auto* op = static_cast<TOpResult*>(node);
      push(op->Right());
      push(op->Left());
      break;
    }
    case nkMatrix: {
      auto* m = static_cast<TMatrix*>(node);
      // Indices start at 1. A 2 by 2 matrix is pushed (2,2), (2,1), (1,2), (1,1) and so walked row
      // by row from (1,1).
      for (std::int32_t i = m->GetRowCount(); i >= 1; --i)
        for (std::int32_t j = m->GetColCount(); j >= 1; --j) push(m->GetElement(i, j));
      break;
    }
    case nkVarIndexed: {
      auto* v = static_cast<TVarIndexed*>(node);
      push(v->Index2());
      push(v->Index1());
      // Reported at once while the indices wait on the stack, so the variable precedes those used
      // in its indices.
      Report(v->TargetOid());
      break;
    }
    case nkFunCall: {
      auto* call = static_cast<TFunCall*>(node);
      (void)call->CallDerivHook();  // asked, and the arguments are walked whatever it says
      // The body goes on below the arguments and is walked after them. The function pointer stays
      // usable because the tree with the call node outlives the stacked item.
      if (call->FunCode() == pdf::UserFunction && dynamic_cast<TFunction*>(call->Function()) != nullptr)
        stack_.push_back({Item::CalledBody, nullptr, call->FunctionOid(), call->Function()});
      const TArgList& args = call->Args();
      for (auto it = args.rbegin(); it != args.rend(); ++it) push(*it);
      break;
    }
    case nkVarRef: {
      auto* r = static_cast<TVarRef*>(node);
      // A reference that stands for a qualified name names no variable of its own.
      if (ClassCast<TQuaVar>(r->Target()) == nullptr) Report(r->TargetOid());
      break;
    }
    case nkIteration: {
      if (!options_.iterations) break;
      auto* it = static_cast<TIteration*>(node);
      push(it->Body());
      push(it->High2());
      push(it->Low2());
      push(it->High1());
      push(it->Low1());
      break;
    }
    case nkIfExpression: {
      auto* ie = static_cast<TIfExpression*>(node);
      push(ie->ElseExp());
      push(ie->ThenExp());
      push(ie->Cond());
      break;
    }
    default: break;  // literals, qualified names, derivatives refer to no formula
  }
}

void TReferenceWalk::VisitStatement(d_Object* s) {
  // A list may hold other objects than statements (stored strings); they refer to nothing.
  if (dynamic_cast<TStatement*>(s) == nullptr) return;
  // Children are pushed last first, so that they are walked in text order.
  if (auto* a = dynamic_cast<TAssignStm*>(s)) {
    PushExprId(a->ExprOid());
  } else if (auto* call = dynamic_cast<TProcCall*>(s)) {
    // Only the id is passed, as the statement is gone by the time the item is popped; VisitBody
    // then loads the procedure itself.
    if (OidIsAssigned(call->Proc()->GetTarget()))
      stack_.push_back({Item::CalledBody, nullptr, call->Proc()->GetTarget(), nullptr});
    PushExprList(call->Args());
  } else if (auto* loop = dynamic_cast<TLoopStm*>(s)) {
    PushList(loop->Body());
    PushExprId(loop->WhileOid());
    PushExprId(loop->ToOid());
    PushExprId(loop->FromOid());
  } else if (auto* ifs = dynamic_cast<TIfStm*>(s)) {
    // The alternatives are list elements that return through this method one by one, so each
    // condition is walked before its own statements and the ELSE part comes last.
    PushList(ifs->ElseStms());
    PushList(ifs->Alts());
  } else if (auto* alt = dynamic_cast<TIfAlt*>(s)) {
    PushList(alt->Stms());
    PushExprId(alt->CondOid());
  } else if (auto* cs = dynamic_cast<TCaseStm*>(s)) {
    PushList(cs->Others());
    PushList(cs->Alts());
    Report(cs->Selector()->GetTarget());
  } else if (auto* when = dynamic_cast<TWhenAlt*>(s)) {
    PushList(when->Stms());
    PushExprList(when->Choices());
  } else if (auto* ret = dynamic_cast<TReturnStm*>(s)) {
    PushExprId(ret->ExprOid());
  } else if (auto* exit = dynamic_cast<TExitStm*>(s)) {
    PushExprId(exit->CondOid());
  } else if (auto* send = dynamic_cast<TSendStm*>(s)) {
    PushExprList(send->Args());
  }
}

void TReferenceWalk::VisitBody(TOID functionId, d_Object* function) {
  // Calls are reported without a check for repeats: two calls of one function in an expression
  // give two reports.
  if (!options_.followBodies) {
    if (onCall) onCall(functionId, function);
    return;
  }
  // A stored function is known by its id, an unstored one by its address. Marking it before its
  // body is walked ends recursion: when f calls f, the second item returns here.
  if (OidIsAssigned(functionId) ? !walkedFunctions_.insert(functionId).second
                                : !walkedUnstored_.insert(function).second)
    return;
  if (function == nullptr) {
    // The loaded function may go at the end of this block, since PushList copies the element ids
    // out of its body.
    Owned<d_Object> loaded = Own(db_->LoadObject(functionId));
    auto* f = dynamic_cast<TFunction*>(loaded.get());
    if (f == nullptr) return;
    PushList(f->Body());
    return;
  }
  if (auto* f = dynamic_cast<TFunction*>(function)) PushList(f->Body());
}

void TReferenceWalk::PushList(d_List* list) {
  std::vector<TOID> ids = ElementIds(list);
  // For ids 4, null, 9 this pushes 9, then 4, and 4 is popped first.
  for (auto it = ids.rbegin(); it != ids.rend(); ++it)
    if (OidIsAssigned(*it)) stack_.push_back({Item::StmId, nullptr, *it, nullptr});
}

// Unlike statements, expression trees have no set of walked ids, so one listed twice is walked
// twice.
void TReferenceWalk::PushExprList(d_List* list) {
  std::vector<TOID> ids = ElementIds(list);
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) PushExprId(*it);
}

void TReferenceWalk::PushListId(TOID id) {
  if (OidIsNull(id)) return;
  Owned<d_List> list = MakeOwned<d_List>(db_);
  list->SetOid(id);
  list->Load();
  PushList(list.get());
}

}  // namespace tq
