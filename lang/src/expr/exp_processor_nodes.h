#pragma once
// The node kinds the parser builds beyond operands and operators: derivatives, conditionals,
// iterative literals and calls. Each function takes over the nodes it is given.
#include <string>
#include <vector>

#include <tq/base/object.h>

namespace tq {

class TExpression;
class TIterParam;

namespace parser_nodes {

// The order of a derivative operator name: 1 for "d", N for "d" and the digits of N (not starting with
// "0"), 0 for every other text.
int DerivOrderOfName(const std::string& name);
Owned<TExpression> MakeDerivative(d_Database* db, Owned<TExpression> reference, int order);
Owned<TExpression> MakeConditional(d_Database* db, Owned<TExpression> condition, Owned<TExpression> then,
                                   Owned<TExpression> otherwise);
Owned<TExpression> MakeIteration(d_Database* db, Owned<TIterParam> p1, Owned<TIterParam> p2, Owned<TExpression> low1,
                                 Owned<TExpression> high1, Owned<TExpression> low2, Owned<TExpression> high2,
                                 Owned<TExpression> body);
// A call of predefined function code (> 0) or of a user function; the independent variables of a
// numerical method become the node's auxiliary objects.
Owned<TExpression> MakeCall(d_Database* db, int code, d_Object* function, std::vector<Owned<TExpression>> args,
                            std::vector<d_Object*> independentVars);

}  // namespace parser_nodes
}  // namespace tq
