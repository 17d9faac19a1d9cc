// The node classes by node kind (the class index of a kind-18 record).
#include <array>

#include <tq/lang/derivative.h>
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
  // The slots start as nullptr. Kinds count from 1, so slot 0 stays empty and the table needs 11.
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
  return t;
}

Table& Classes() {
  // Built at first use, so a registration made during static initialization finds the built-in
  // classes in place and is not overwritten by them later.
  static Table t = BuiltIn();
  return t;
}

}  // namespace

const ClassInfo* NodeClassOfKind(std::uint8_t kind) {
  if (kind < 1 || kind > 10) return nullptr;
  return Classes()[kind];
}

// Replaces the class held for the kind, built-in ones included; a kind outside 1..10 is ignored.
// The result is true in both cases, which lets a static variable's initializer make the call.
bool RegisterNodeClass(std::uint8_t kind, const ClassInfo* cls) {
  if (kind >= 1 && kind <= 10) Classes()[kind] = cls;
  return true;
}

}  // namespace tq
