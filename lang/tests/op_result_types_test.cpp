/*
 * Table-driven checks of the operator rules: which type a pair of operands yields under integer
 * and real arithmetic, and how tightly each operator binds. A result of nullET in the tables means
 * that the pair has no result type there.
 */
#include <gtest/gtest.h>

#include <tq/lang/op_result.h>

namespace tq {
namespace {

// The order of operands counts. With intET and integerET the right operand's type wins; a nullET
// on the left gives integerET, yet on the right it leaves the left type.
TEST(OpResultTypes, IntegerResultType) {
  struct Case {
    TExpType a, b, result;
  } cases[] = {
      {byteET, byteET, byteET},      {byteET, shortET, shortET},   {shortET, byteET, shortET},
      {intET, integerET, integerET}, {integerET, intET, intET},    {shortET, intET, intET},
      {nullET, byteET, integerET},   {nullET, shortET, integerET}, {byteET, nullET, byteET},
      {byteET, wordET, nullET},      {longwordET, byteET, nullET}, {int64ET, int64ET, nullET},
      {doubleET, byteET, nullET},    {booleanET, byteET, nullET},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IntegerResultType(c.a, c.b), c.result) << ExpTypeName(c.a) << ", " << ExpTypeName(c.b);
}

// Only floatET with floatET stays floatET; realET with itself already widens to doubleET. A nullET
// is accepted on the left and refused on the right.
TEST(OpResultTypes, RealResultType) {
  struct Case {
    TExpType a, b, result;
  } cases[] = {
      {realET, realET, doubleET},    {floatET, floatET, floatET},  {floatET, doubleET, doubleET},
      {floatET, byteET, doubleET},   {nullET, realET, doubleET},   {nullET, floatET, doubleET},
      {int64ET, doubleET, doubleET}, {stringET, doubleET, nullET}, {doubleET, stringET, nullET},
      {doubleET, nullET, nullET},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RealResultType(c.a, c.b), c.result) << ExpTypeName(c.a) << ", " << ExpTypeName(c.b);
}

TEST(OpResultTypes, PrioritiesFollowTheParserNotC) {
  // "/", div and mod bind tighter than "*"; "**" tighter still; and above or.
  EXPECT_GT(OperatorPriority(op::Div), OperatorPriority(op::Mul));
  EXPECT_EQ(OperatorPriority(op::IntDiv), OperatorPriority(op::Div));
  EXPECT_EQ(OperatorPriority(op::Mod), OperatorPriority(op::Div));
  EXPECT_GT(OperatorPriority(op::Pow), OperatorPriority(op::Div));
  EXPECT_EQ(OperatorPriority(op::Add), OperatorPriority(op::Sub));
  EXPECT_GT(OperatorPriority(op::Less), OperatorPriority(op::Not));
  EXPECT_GT(OperatorPriority(op::Not), OperatorPriority(op::And));
  EXPECT_GT(OperatorPriority(op::And), OperatorPriority(op::Or));
  // Raw codes pin the exact levels, and codes such as 0, 24 and 99 must give 0.
  struct Case {
    int code, priority;
  } cases[] = {{0, 0}, {1, 0}, {24, 0}, {2, 1}, {3, 1}, {18, 12}, {19, 11}, {20, 11}, {21, 11}, {99, 0}};
  for (const auto& c : cases) EXPECT_EQ(OperatorPriority(c.code), c.priority) << c.code;
}

}  // namespace
}  // namespace tq
