#pragma once
// Walks of expression trees for the analysis, with an explicit stack (no depth limit): the order in
// which the nodes' own collectors visit their children is kept.
#include <functional>
#include <vector>

#include <tq/lang/derivative.h>
#include <tq/lang/expression.h>

namespace tq::eqwalk {

// Every derivative node in the order TExpression::CollectDerivatives meets them (repeats included):
// operands, arguments, branches, matrix elements and iteration bodies, not indexes nor the inside of
// a derivative.
void Derivatives(TExpression* root, std::vector<TDerivative*>& out);

// Every node that TExpression::Replace reaches (it also enters indexes), in no particular order.
void ForEachReplaceable(TExpression* root, const std::function<void(TExpression*)>& visit);

// The references TExpression::CollectVars would add to a list, in its order, each once: visit is
// called for each reference met (the caller keeps the first of equal ones). Calls of user functions
// and nodes this walk does not know are asked to collect themselves.
void VariableRefs(TExpression* root, const std::function<void(TExpression*)>& visit);

}  // namespace tq::eqwalk
