// The parser's builders of derivative, conditional, iteration and call nodes.
#include "exp_processor_nodes.h"

#include <tq/base/kinds.h>
#include <tq/lang/expression.h>
#include <tq/lang/varprocessor.h>

namespace tq::parser_nodes {

namespace {
[[noreturn]] void Missing(const char* what) { throw NotAvailable(std::string(what) + " nodes are not part of this build"); }
}  // namespace

// Gives the order in a derivative operator's name: "d" is 1, "d2" is 2, and 0 means the name is
// none, as for "d0", "d02" or "dx".
int DerivOrderOfName(const std::string& name) {
  if (name.empty() || name[0] != 'd') return 0;
  if (name.size() == 1) return 1;
  // At most nine digits remain, so order cannot overflow an int.
  if (name[1] == '0' || name.size() > 10) return 0;
  int order = 0;
  for (std::size_t i = 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    order = order * 10 + (name[i] - '0');
  }
  return order;
}

// The node comes in by value, so it is released as the exception leaves.
Owned<TExpression> MakeDerivative(d_Database*, Owned<TExpression>, int) { Missing("Derivative"); }

Owned<TExpression> MakeConditional(d_Database*, Owned<TExpression>, Owned<TExpression>, Owned<TExpression>) {
  Missing("Conditional");
}

Owned<TExpression> MakeIteration(d_Database*, Owned<TIterParam>, Owned<TIterParam>, Owned<TExpression>,
                                 Owned<TExpression>, Owned<TExpression>, Owned<TExpression>, Owned<TExpression>) {
  Missing("Iteration");
}

Owned<TExpression> MakeCall(d_Database*, int, d_Object*, std::vector<Owned<TExpression>>, std::vector<d_Object*> ivs) {
  // These are plain pointers, so they are released by hand before the throw; the Owned arguments
  // release themselves.
  for (d_Object* o : ivs) d_Object::Release(o);
  Missing("Function call");
}

}  // namespace tq::parser_nodes
