#include "tree_walk.h"

#include <tq/lang/funcall.h>
#include <tq/lang/if_expression.h>
#include <tq/lang/iteration.h>
#include <tq/lang/literal.h>
#include <tq/lang/op_result.h>
#include <tq/lang/varref.h>

namespace tq::eqwalk {

namespace {

// Hands the children of the composite nodes to push in reverse, so that a stack pops them in their
// own order; false for a node without a known child list.
template <class Push>
bool ForChildrenReversed(TExpression* e, bool intoIndexes, Push&& pushed) {
  auto push = [&](TExpression* c) {
    if (c != nullptr) pushed(c);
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
    case nkIteration: push(static_cast<TIteration*>(e)->Body()); return true;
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
    default: return false;
  }
}

bool PushChildren(TExpression* e, NodeStack& stack, bool intoIndexes) {
  return ForChildrenReversed(e, intoIndexes, [&stack](TExpression* c) { stack.push_back(c); });
}

}  // namespace

void Derivatives(TExpression* root, std::vector<TDerivative*>& out, std::vector<TDerivative*>* inIndexes) {
  boost::container::small_vector<std::pair<TExpression*, bool>, 32> stack;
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
    if (inIndexes == nullptr && kind == nkVarIndexed) continue;
    const bool childInIndex = inIndex || kind == nkVarIndexed;
    ForChildrenReversed(e, true, [&stack, childInIndex](TExpression* c) { stack.emplace_back(c, childInIndex); });
  }
}

void ForEachReplaceable(TExpression* root, const std::function<void(TExpression*)>& visit) {
  NodeStack stack;
  if (root != nullptr) stack.push_back(root);
  while (!stack.empty()) {
    TExpression* e = stack.back();
    stack.pop_back();
    visit(e);
    if (e->NodeKind() != nkDerivative) PushChildren(e, stack, true);
  }
}

namespace {

void ReleaseQuietly(d_Object* o) noexcept {
  try {
    d_Object::Release(o);
  } catch (...) {}
}

// Operators and conditionals: the nodes whose release the walk takes apart.
bool Nests(const TExpression* child) {
  return child != nullptr && (child->NodeKind() == nkOpResult || child->NodeKind() == nkIfExpression);
}

// Takes a child out of its parent's slot without destroying it: one more count for the moment the
// parent lets go, then the child is the caller's (a shared node keeps its other owners' counts).
void Detach(TExpression* child) {
  if (child == nullptr) return;
  child->SetShared(true);
  child->AddRef();
}

}  // namespace

TExpression* SubstituteDerivatives(TExpression* root, const std::function<TExpression*(TDerivative*)>& alias,
                                   const std::vector<std::pair<TDerivative*, TExpression*>>& present) {
  if (root == nullptr) return nullptr;
  auto swapped = [&](TExpression* e) -> TExpression* {
    if (e == nullptr || e->NodeKind() != nkDerivative) return e;
    TExpression* a = alias(static_cast<TDerivative*>(e));
    return a != nullptr ? a : e;
  };
  if (TExpression* a = swapped(root); a != root) {
    ReleaseQuietly(root);
    return a;
  }
  NodeStack stack{root};
  while (!stack.empty()) {
    TExpression* e = stack.back();
    stack.pop_back();
    switch (e->NodeKind()) {
      case nkOpResult: {
        auto* o = static_cast<TOpResult*>(e);
        TExpression* l = swapped(o->Left());
        TExpression* r = swapped(o->Right());
        if (l != o->Left() || r != o->Right()) o->SetParts(o->Op(), l, r);
        for (TExpression* c : {l, r})
          if (c != nullptr) stack.push_back(c);
        break;
      }
      case nkIfExpression: {
        auto* f = static_cast<TIfExpression*>(e);
        TExpression* c = swapped(f->Cond());
        TExpression* t = swapped(f->ThenExp());
        TExpression* x = swapped(f->ElseExp());
        if (c != f->Cond() || t != f->ThenExp() || x != f->ElseExp()) f->SetParts(c, t, x);
        for (TExpression* n : {c, t, x})
          if (n != nullptr) stack.push_back(n);
        break;
      }
      case nkFunCall:
      case nkMatrix:
      case nkIteration:
      case nkVarIndexed:
        // Never equal to a derivative themselves: they stay in their slot.
        for (const auto& [d, a] : present) e->Replace(d, a);
        break;
      default: break;
    }
  }
  return root;
}

void ReleaseTree(TExpression* root) noexcept {
  NodeStack stack;
  if (root != nullptr) stack.push_back(root);
  while (!stack.empty()) {
    TExpression* e = stack.back();
    stack.pop_back();
    // A node another owner still counts is only let go of here; its children stay with it.
    const bool last = !e->IsShared() || e->RefCount() <= 0;
    try {
      if (last && e->NodeKind() == nkOpResult) {
        auto* o = static_cast<TOpResult*>(e);
        TExpression* l = o->Left();
        TExpression* r = o->Right();
        // An operator over leaves goes whole: its own release takes the two leaves and nothing
        // deeper, as the walk would.
        if (Nests(l) || Nests(r)) {
          Detach(l);
          Detach(r);
          o->SetParts(o->Op(), nullptr, nullptr);
          for (TExpression* c : {l, r})
            if (c != nullptr) stack.push_back(c);
        }
      } else if (last && e->NodeKind() == nkIfExpression) {
        auto* f = static_cast<TIfExpression*>(e);
        TExpression* parts[] = {f->Cond(), f->ThenExp(), f->ElseExp()};
        for (TExpression* c : parts) Detach(c);
        f->SetParts(nullptr, nullptr, nullptr);
        for (TExpression* c : parts)
          if (c != nullptr) stack.push_back(c);
      }
    } catch (...) {}
    ReleaseQuietly(e);
  }
}

bool PushOperands(TExpression* e, NodeStack& stack) {
  const std::uint8_t kind = e->NodeKind();
  if (kind != nkOpResult && kind != nkIfExpression) return false;
  PushChildren(e, stack, false);
  return true;
}

}  // namespace tq::eqwalk
