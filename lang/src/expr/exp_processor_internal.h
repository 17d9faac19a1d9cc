#pragma once
// What the two halves of the parser share: the elements of its stacks and the result of a parse.
#include <tq/lang/exp_processor.h>
#include <tq/lang/expression.h>
#include <tq/lang/op_result.h>
#include <tq/lang/typedef.h>

namespace tq {

// Element kinds (ek, beside the operator codes in <tq/lang/op_result.h>): 1 operand, 2 "(", 3 ")",
// 4..23 an operator code, 24 end of the expression.

struct TExpProcessor::Elem {
  int kind = ek::Operand;
  Owned<TExpression> node;
  TExpType type = nullET;
  TypeDefPtr def;
  // The empty operand that stands for the missing left operand of a sign or NOT.
  bool empty = false;
  // A conditional expression (its ending token stays current) or an iterative literal.
  bool conditional = false;
  bool iteration = false;

  static Elem Of(int kind) {
    Elem e;
    e.kind = kind;
    return e;
  }
  static Elem Empty() {
    Elem e;
    e.empty = true;
    return e;
  }
  static Elem Operand(Owned<TExpression> node, TExpType type, TypeDefPtr def = nullptr) {
    Elem e;
    e.node = std::move(node);
    e.type = type;
    e.def = std::move(def);
    return e;
  }
};

// A definition the parser may keep while the node it came from changes hands: one that belongs to
// its node (a matrix literal's own) is replaced by a free copy of its type and sizes.
inline TypeDefPtr FreeDef(d_Database* db, TypeDefPtr def) {
  if (!def || def->Owner() == nullptr) return def;
  return MakeTypeDef(db, def->GetExpType(), def->Rows(), def->Cols());
}

struct TExpProcessor::Result {
  Owned<TExpression> node;
  TExpType type = nullET;
  TypeDefPtr def;
};

}  // namespace tq
