#include "tree_walk.h"

#include <tq/lang/funcall.h>
#include <tq/lang/if_expression.h>
#include <tq/lang/iteration.h>
#include <tq/lang/literal.h>
#include <tq/lang/op_result.h>
#include <tq/lang/varref.h>

namespace tq::eqwalk {

namespace {

// Pushes the children of the composite nodes in reverse, so that they pop in their own order; false
// for a node without a known child list.
bool PushChildren(TExpression* e, std::vector<TExpression*>& stack, bool intoIndexes) {
  auto push = [&](TExpression* c) {
    if (c != nullptr) stack.push_back(c);
  };
  switch (e->NodeKind()) {
    case nkOpResult: {
      auto* o = static_cast<TOpResult*>(e);
      push(o->Right());
      push(o->Left());
      return true;
    }
    case nkIfExpression: {
      auto* f = static_cast<TIfExpression*>(e);
      push(f->ElseExp());
      push(f->ThenExp());
      push(f->Cond());
      return true;
    }
    case nkFunCall: {
      const TArgList& args = static_cast<TFunCall*>(e)->Args();
      for (auto it = args.rbegin(); it != args.rend(); ++it) push(*it);
      return true;
    }
    case nkIteration:
      push(static_cast<TIteration*>(e)->Body());
      return true;
    case nkMatrix: {
      auto* m = static_cast<TMatrix*>(e);
      for (std::int32_t r = m->GetRowCount(); r >= 1; --r)
        for (std::int32_t c = m->GetColCount(); c >= 1; --c) push(m->GetElement(r, c));
      return true;
    }
    case nkVarIndexed:
      if (intoIndexes) {
        auto* v = static_cast<TVarIndexed*>(e);
        push(v->Index2());
        push(v->Index1());
      }
      return true;
    default:
      return false;
  }
}

}  // namespace

void Derivatives(TExpression* root, std::vector<TDerivative*>& out) {
  std::vector<TExpression*> stack;
  if (root != nullptr) stack.push_back(root);
  while (!stack.empty()) {
    TExpression* e = stack.back();
    stack.pop_back();
    if (e->NodeKind() == nkDerivative) {
      if (auto* d = dynamic_cast<TDerivative*>(e)) out.push_back(d);
      continue;
    }
    PushChildren(e, stack, false);
  }
}

void ForEachReplaceable(TExpression* root, const std::function<void(TExpression*)>& visit) {
  std::vector<TExpression*> stack;
  if (root != nullptr) stack.push_back(root);
  while (!stack.empty()) {
    TExpression* e = stack.back();
    stack.pop_back();
    visit(e);
    if (e->NodeKind() != nkDerivative) PushChildren(e, stack, true);
  }
}

void VariableRefs(TExpression* root, const std::function<void(TExpression*)>& visit) {
  std::vector<TExpression*> stack;
  if (root != nullptr) stack.push_back(root);
  TtqExpList own;
  while (!stack.empty()) {
    TExpression* e = stack.back();
    stack.pop_back();
    if (auto* r = dynamic_cast<TAnyVarRef*>(e)) {
      visit(r);
      continue;
    }
    if (auto* d = dynamic_cast<TDerivative*>(e)) {
      if (d->VarRef() != nullptr) visit(d->VarRef());
      continue;
    }
    const std::uint8_t kind = e->NodeKind();
    if (kind == nkOpResult || kind == nkIfExpression) {
      PushChildren(e, stack, false);
      continue;
    }
    // Calls (a user function adds the variables of its body), matrices, iterations and any other
    // node collect themselves.
    own.clear();
    e->CollectVars(own);
    for (TExpression* v : own)
      if (v != nullptr) visit(v);
  }
}

}  // namespace tq::eqwalk
