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

void Derivatives(TExpression* root, std::vector<TDerivative*>& out, std::vector<TDerivative*>* inIndexes) {
  std::vector<std::pair<TExpression*, bool>> stack;
  std::vector<TExpression*> children;
  if (root != nullptr) stack.emplace_back(root, false);
  while (!stack.empty()) {
    auto [e, inIndex] = stack.back();
    stack.pop_back();
    const std::uint8_t kind = e->NodeKind();
    if (kind == nkDerivative) {
      auto* d = static_cast<TDerivative*>(e);
      (inIndex ? *inIndexes : out).push_back(d);
      continue;
    }
    children.clear();
    const bool enter = inIndexes != nullptr || kind != nkVarIndexed;
    if (enter) PushChildren(e, children, true);
    const bool childInIndex = inIndex || kind == nkVarIndexed;
    for (TExpression* c : children) stack.emplace_back(c, childInIndex);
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

bool PushOperands(TExpression* e, std::vector<TExpression*>& stack) {
  const std::uint8_t kind = e->NodeKind();
  if (kind != nkOpResult && kind != nkIfExpression) return false;
  PushChildren(e, stack, false);
  return true;
}

}  // namespace tq::eqwalk
