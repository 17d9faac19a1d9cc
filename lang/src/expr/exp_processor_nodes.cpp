// The parser's builders of derivative, conditional, iteration and call nodes.
#include "exp_processor_nodes.h"

#include <tq/lang/derivative.h>
#include <tq/lang/expression.h>
#include <tq/lang/funcall.h>
#include <tq/lang/if_expression.h>
#include <tq/lang/iteration.h>
#include <tq/lang/varprocessor.h>
#include <tq/lang/varref.h>

namespace tq::parser_nodes {

// The test is left to TDerivative, so the parser and the node class agree on which names count; a
// result above 0 sends ReadIdentifier on to try the d-form.
int DerivOrderOfName(const std::string& name) { return TDerivative::OrderOfName(name); }

// The node must be a TAnyVarRef, because the static_cast below checks nothing. ReadDForm tests its
// argument with dynamic_cast first, and MakeReference passes a TVarRef it has just made.
Owned<TExpression> MakeDerivative(d_Database* db, Owned<TExpression> reference, int order) {
  Owned<TDerivative> d = MakeOwned<TDerivative>(db);
  d->SetVar(static_cast<TAnyVarRef*>(reference.release()), order);
  return d;
}

Owned<TExpression> MakeConditional(d_Database* db, Owned<TExpression> condition, Owned<TExpression> then,
                                   Owned<TExpression> otherwise) {
  Owned<TIfExpression> node = MakeOwned<TIfExpression>(db);
  node->SetParts(condition.release(), then.release(), otherwise.release());
  return node;
}

Owned<TExpression> MakeIteration(d_Database* db, Owned<TIterParam> p1, Owned<TIterParam> p2, Owned<TExpression> low1,
                                 Owned<TExpression> high1, Owned<TExpression> low2, Owned<TExpression> high2,
                                 Owned<TExpression> body) {
  Owned<TIteration> node = MakeOwned<TIteration>(db);
  // SetParts takes each parameter together with its own bounds, an order unlike this function's,
  // where both parameters come first. With a single parameter, p2, low2 and high2 are null and
  // release() passes null on.
  node->SetParts(p1.release(), low1.release(), high1.release(), p2.release(), low2.release(), high2.release(),
                 body.release());
  return node;
}

Owned<TExpression> MakeCall(d_Database* db, int code, d_Object* function, std::vector<Owned<TExpression>> args,
                            std::vector<d_Object*> independentVars) {
  Owned<TFunCall> call = MakeOwned<TFunCall>(db);
  for (d_Object* iv : independentVars) call->AddAuxObject(iv);
  TArgList list;
  // With the room reserved, push_back in the loop need not allocate, so no argument already
  // released from its owner is lost to a failed allocation.
  list.reserve(args.size());
  for (auto& a : args) list.push_back(a.release());
  call->SetCall(code, function, std::move(list));
  return call;
}

}  // namespace tq::parser_nodes
