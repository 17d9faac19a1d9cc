#pragma once
// Walks of expression trees for the analysis, with an explicit stack (no depth limit): the order in
// which the nodes' own collectors visit their children is kept.
#include <functional>
#include <utility>
#include <vector>

#include <boost/container/small_vector.hpp>

#include <tq/lang/derivative.h>
#include <tq/lang/expression.h>
#include <tq/lang/varref.h>

namespace tq::eqwalk {

// The stack of a walk: an equation's side is a few dozen nodes, held without a heap block; a deeper
// tree spills to the heap.
using NodeStack = boost::container::small_vector<TExpression*, 32>;

// Every derivative node in the order TExpression::CollectDerivatives meets them (repeats included):
// operands, arguments, branches, matrix elements and iteration bodies, not indexes nor the inside of
// a derivative.
// With inIndexes, the derivatives inside indexes (which Replace reaches) go there.
void Derivatives(TExpression* root, std::vector<TDerivative*>& out, std::vector<TDerivative*>* inIndexes = nullptr);

// Every node that TExpression::Replace reaches (it also enters indexes), in no particular order.
void ForEachReplaceable(TExpression* root, const std::function<void(TExpression*)>& visit);

// The references TExpression::CollectVars would add to a list, in its order: visit is called for each
// reference met (repeats included; the caller keeps the first of equal ones). Calls of user
// functions and nodes this walk does not know are asked to collect themselves.
template <class Visit>
void VariableRefs(TExpression* root, Visit&& visit);

// Replaces, in the tree at root, every derivative for which alias gives a node by that node, and
// returns the new root. Operators and conditionals are rewritten in place along an explicit stack, so
// a long chain of operators costs no stack; the other composite nodes (calls, matrices, iterations,
// indexed references) are handed to their own Replace with the derivatives listed in present. A
// replaced derivative is released by its slot; the alias node is placed without a count (the caller
// counts the places afterwards).
TExpression* SubstituteDerivatives(TExpression* root, const std::function<TExpression*(TDerivative*)>& alias,
                                   const std::vector<std::pair<TDerivative*, TExpression*>>& present);

// Releases a tree whose operators and conditionals may nest arbitrarily deep, one node at a time.
void ReleaseTree(TExpression* root) noexcept;

// Reference nodes by kind (kinds are fixed per class, so the casts are sound).
inline TAnyVarRef* AsReference(TExpression* e) {
  const std::uint8_t k = e->NodeKind();
  if (k == nkVarRef || k == nkQuaVar || k == nkVarIndexed) return static_cast<TAnyVarRef*>(e);
  return nullptr;
}

// The children of operators and conditionals, pushed so that they pop in their order; false for
// other nodes.
bool PushOperands(TExpression* e, NodeStack& stack);

template <class Visit>
void VariableRefs(TExpression* root, Visit&& visit) {
  NodeStack stack;
  if (root != nullptr) stack.push_back(root);
  TtqExpList own;
  while (!stack.empty()) {
    TExpression* e = stack.back();
    stack.pop_back();
    if (TAnyVarRef* r = AsReference(e)) {
      visit(r);
      continue;
    }
    if (e->NodeKind() == nkDerivative) {
      if (TAnyVarRef* r = static_cast<TDerivative*>(e)->VarRef()) visit(r);
      continue;
    }
    if (PushOperands(e, stack)) continue;
    // Calls (a user function adds the variables of its body), matrices, iterations and any other
    // node collect themselves.
    own.clear();
    e->CollectVars(own);
    for (TExpression* v : own)
      if (auto* r = dynamic_cast<TAnyVarRef*>(v)) visit(r);
  }
}

}  // namespace tq::eqwalk
