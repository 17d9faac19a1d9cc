// Priorities and the integer and real result types shared by the operator node, the call node and
// the conditional.
#include <tq/lang/op_result.h>

namespace tq {

// Mul (8) stands below Div, IntDiv and Mod (9), so these are not equals; an unknown code gets 0,
// like an operand.
int OperatorPriority(int code) {
  switch (code) {
    case ek::None:
    case ek::Operand:
    case ek::End: return 0;  // operands and the end
    case ek::LParen:
    case ek::RParen: return 1;  // parentheses
    case op::Or: return 3;
    case op::And: return 4;
    case op::Not: return 5;
    case op::Less:
    case op::Equal:
    case op::Greater:
    case op::NotEqual:
    case op::GreaterEq:
    case op::LessEq: return 6;
    case op::Add:
    case op::Sub: return 7;
    case op::Mul: return 8;
    case op::Div:
    case op::IntDiv:
    case op::Mod: return 9;
    case op::Pow: return 10;
    case op::Unnamed19:
    case op::Unnamed20:
    case op::Transp: return 11;
    case op::Unnamed18: return 12;
    default: return 0;
  }
}

// -1 marks a type outside the integers, unlike nullET's 0, which stands for a missing operand.
int IntegerRank(TExpType t) {
  switch (t) {
    case nullET: return 0;
    case byteET: return 1;
    case shortET: return 2;
    case integerET:
    case intET: return 3;
    default: return -1;
  }
}

// Only a null left operand forces integerET, even over a byteET. Otherwise the higher rank wins
// and a tie gives b: integerET with intET gives intET.
TExpType IntegerResultType(TExpType a, TExpType b) {
  const int ra = IntegerRank(a), rb = IntegerRank(b);
  if (ra < 0 || rb < 0) return nullET;
  if (ra == 0) return integerET;
  return ra > rb ? a : b;
}

// Null is accepted on the left only, and null with floatET gives doubleET.
TExpType RealResultType(TExpType a, TExpType b) {
  if (!(NumericTypes.Contains(a) || a == nullET) || !NumericTypes.Contains(b)) return nullET;
  if (a == floatET && b == floatET) return floatET;
  return doubleET;
}

}  // namespace tq
