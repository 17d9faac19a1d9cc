// The node classes by kind. Listing a class here also links its object file into every program
// that loads expressions. Node kinds built in other files (operators 1, calls 4, iterations 7,
// conditionals 9, derivatives 10) add their line to BuiltIn, or call RegisterNodeClass at start-up.
#include <array>

#include <tq/lang/derivative.h>
#include <tq/lang/exp_processor.h>
#include <tq/lang/expression.h>
#include <tq/lang/funcall.h>
#include <tq/lang/if_expression.h>
#include <tq/lang/iteration.h>
#include <tq/lang/literal.h>
#include <tq/lang/op_result.h>
#include <tq/lang/varref.h>

#include "node_table.h"

namespace tq {

namespace {

using Table = std::array<const ClassInfo*, 11>;

Table BuiltIn() {
  Table t{};
  t[nkLiteral] = &TLiteral::StaticClass();
  t[nkVarRef] = &TVarRef::StaticClass();
  t[nkFunCall] = &TFunCall::StaticClass();
  t[nkMatrix] = &TMatrix::StaticClass();
  t[nkVarIndexed] = &TVarIndexed::StaticClass();
  t[nkQuaVar] = &TQuaVar::StaticClass();
  t[nkOpResult] = &TOpResult::StaticClass();
  t[nkIteration] = &TIteration::StaticClass();
  t[nkIfExpression] = &TIfExpression::StaticClass();
  t[nkDerivative] = &TDerivative::StaticClass();
  (void)ExpProcessorInstalled();  // links the parser, which installs ParseText's reader
  return t;
}

Table& Classes() {
  static Table t = BuiltIn();
  return t;
}

}  // namespace

const ClassInfo* NodeClassOfKind(std::uint8_t kind) {
  if (kind < 1 || kind > 10) return nullptr;
  return Classes()[kind];
}

bool RegisterNodeClass(std::uint8_t kind, const ClassInfo* cls) {
  if (kind >= 1 && kind <= 10) Classes()[kind] = cls;
  return true;
}

}  // namespace tq
