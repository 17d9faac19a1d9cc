/*
 * Builds operator trees by hand and compares what they answer: inferred type, value, printed text,
 * size, check result, and what storing and loading keep. Most tests walk a table whose rows hold a
 * function that makes the tree rather than the tree itself, so each tree is made, owned and freed
 * within one turn of the loop. Types are inferred without evaluating, which is why many rows state
 * the inferred type and the value's own type separately. Each test gets its own base and scope
 * from the fixture; the one thing that outlives a test is the static counter in CountingLeaf,
 * which is set to 0 before each measurement.
 */
#include <gtest/gtest.h>

#include <functional>

#include "op_fixture.h"

namespace tq::optest {
namespace {

using namespace op;

// The type, value and text of one tree per row.
TEST_F(OpTest, OperatorTable) {
  struct Case {
    std::function<TExpression*()> tree;
    // The type inferred from the operand types alone. It need not hold the value: 200 + 100 is
    // inferred as byteET and evaluates to 300.
    TExpType type;
    // nullptr ends the row after a look at the type, without evaluating; "nil" is a real
    // expectation, compared as text.
    const char* value;
    const char* text;             // nullptr: not compared
    TExpType valueType = nullET;  // nullET: not compared
  };
  // Integer results stay integers while they fit and turn real beyond that: 46340 * 46340 =
  // 2147395600 is an integer, 46341 * 46341 = 2147488281 is a real. A positive sum turns real
  // already at 2147483647, one below it stays an integer, yet (-2)**31 = -2147483648 is still an
  // integer. A quotient is inferred as doubleET, but 6/2 evaluates to the integer 3. Powers
  // without a usable result, such as 0**-1 or (-8.0)**0.5, give "nil" and raise nothing.
  Case cases[] = {
      {[&] { return Op(Add, Num("2"), Num("3")); }, byteET, "5", "2+3", integerET},
      {[&] { return Op(Add, Num("300"), Num("1")); }, shortET, "301", "300+1", integerET},
      {[&] { return Op(Add, Num("200"), Num("100")); }, byteET, "300", nullptr, integerET},
      {[&] { return Op(Div, Num("7"), Num("2")); }, doubleET, "3.500", "7/2", doubleET},
      {[&] { return Op(Div, Num("6"), Num("2")); }, doubleET, "3", "6/2", integerET},
      {[&] { return Op(Pow, Num("2"), Num("3")); }, byteET, "8", "2**3", integerET},
      {[&] { return Op(Pow, Num("2"), Num("0")); }, byteET, "1.000", nullptr, doubleET},
      {[&] { return Op(Pow, Num("2.0"), Num("0")); }, doubleET, "1", nullptr, integerET},
      {[&] { return Op(Pow, Num("2.0"), Num("-1")); }, doubleET, "0.500", nullptr, doubleET},
      {[&] { return Op(Pow, Num("-2.0"), Num("-1")); }, doubleET, "nil", nullptr},
      {[&] { return Op(Pow, Num("-8.0"), Num("0.5")); }, doubleET, "nil", nullptr},
      {[&] { return Op(Pow, Num("2"), Num("-1")); }, byteET, "0.500", nullptr, doubleET},
      {[&] { return Op(Pow, Num("2"), Num("31")); }, byteET, "2.1474836E9", nullptr, doubleET},
      {[&] { return Op(Pow, Num("-2"), Num("31")); }, shortET, "-2147483648", nullptr, integerET},
      {[&] { return Op(Pow, Num("-2"), Num("32")); }, shortET, "nil", nullptr},  // leaves 32 bits
      {[&] { return Op(Pow, Num("-2"), Num("3")); }, shortET, "-8", nullptr, integerET},
      {[&] { return Op(Pow, Num("0"), Num("0")); }, byteET, "1.000", nullptr, doubleET},
      {[&] { return Op(Pow, Num("0"), Num("-1")); }, byteET, "nil", nullptr},
      {[&] { return Op(Pow, Num("0.0"), Num("-1.0")); }, doubleET, "nil", nullptr},  // never inf
      {[&] { return Op(Pow, Num("1"), Num("2000000000")); }, byteET, "1", nullptr, integerET},
      {[&] { return Op(Pow, Num("1.0"), Num("2000000000")); }, doubleET, "1.000", nullptr, doubleET},
      {[&] { return Op(Pow, Num("-1"), Num("2000000001")); }, shortET, "-1", nullptr, integerET},
      {[&] { return Op(Mul, Num("46340"), Num("46340")); }, intET, "2147395600", nullptr, integerET},
      {[&] { return Op(Mul, Num("46341"), Num("46341")); }, intET, "2.1474883E9", nullptr, doubleET},
      {[&] { return Op(Add, Num("2147483646"), Num("1")); }, intET, "2.1474836E9", nullptr, doubleET},
      {[&] { return Op(Add, Num("2147483645"), Num("1")); }, intET, "2147483646", nullptr, integerET},
      {[&] { return Op(Sub, Num("7"), Num("2.5")); }, doubleET, "4.500", "7-2.5", doubleET},
      {[&] { return Op(Add, Str("a"), Str("b")); }, stringET, "ab", "\"a\"+\"b\"", stringET},
      {[&] { return Op(Less, Str("a"), Str("b")); }, errorET, "nil", nullptr},
      {[&] { return Op(Equal, Str("a"), Str("a")); }, booleanET, "true", nullptr, booleanET},
      {[&] { return Op(Add, Var("w"), Var("u")); }, nullET, nullptr, nullptr},
      {[&] { return Op(Add, Num("2"), Var("u")); }, nullET, nullptr, nullptr},
      {[&] { return Op(Add, Num("2"), Str("b")); }, errorET, "nil", nullptr},
      {[&] { return Op(IntDiv, Num("-7"), Num("2")); }, shortET, "-3", "(-7 div 2)", integerET},
      {[&] { return Op(Mod, Num("-7"), Num("2")); }, shortET, "-1", nullptr, integerET},
      // -2147483648 div -1 leaves 32 bits (and would trap in 32-bit arithmetic): a real.
      {[&] { return Op(IntDiv, Op(Pow, Num("-2"), Num("31")), Op(Sub, nullptr, Num("1"))); }, integerET, "2.1474836E9",
       nullptr, doubleET},
      {[&] { return Op(Mod, Op(Pow, Num("-2"), Num("31")), Op(Sub, nullptr, Num("1"))); }, integerET, "0", nullptr,
       integerET},
      {[&] { return Op(Less, Var("x"), Num("3")); }, booleanET, "true", "x<3", booleanET},
      {[&] { return Op(GreaterEq, Var("x"), Num("3")); }, booleanET, "false", "x>=3", booleanET},
      {[&] { return Op(LessEq, Var("n"), Num("3")); }, booleanET, "true", "n<=3", booleanET},
      {[&] { return Op(NotEqual, Var("n"), Num("3")); }, booleanET, "false", "n/=3", booleanET},
      {[&] { return Op(And, Num("6"), Num("3")); }, byteET, "2", nullptr, integerET},
      {[&] { return Op(Or, Var("c"), Lit(booleanET, "false")); }, booleanET, "true", "c or false", booleanET},
      {[&] { return Op(Not, nullptr, Var("c")); }, booleanET, "false", "not c", booleanET},
      {[&] { return Op(Not, nullptr, Num("0")); }, byteET, "-1", nullptr, integerET},
      {[&] { return Op(Sub, nullptr, Var("x")); }, doubleET, "-2.000", "-x", doubleET},
      {[&] { return Op(Add, nullptr, Var("n")); }, integerET, "3", "+n", integerET},
      {[&] { return Op(Sub, nullptr, Str("a")); }, nullET, "nil", nullptr},
      {[&] { return Op(Mul, Num("2"), Var("m")); }, matrixET, "[2,4; 6,8]", "2*m", matrixET},
      {[&] { return Op(Mul, Var("m"), Var("v")); }, nullET, nullptr, nullptr},  // message 16, see below
      {[&] { return Op(Transp, nullptr, Var("v")); }, matrixET, "[1,2,3]", "transp(v)", matrixET},
      {[&] {
         // One row turned into one column is inferred as vectorET, while the evaluated value still
         // reports matrixET.
         return Op(Transp, nullptr, Mat(1, 3, {"1", "2", "3"}));
       },
       vectorET, "[1; 2; 3]", nullptr, matrixET},
      {[&] { return Op(Equal, Var("m"), Var("m")); }, booleanET, "true", "m=m", booleanET},
      {[&] { return Op(19, Var("a"), Var("b")); }, errorET, "nil", "a?b"},
  };
  for (const auto& c : cases) {
    Node tree = Own(c.tree());
    // Names the tree in the failure messages of this turn, since the rows have no names of their
    // own.
    SCOPED_TRACE(tree->AsText());
    if (c.text != nullptr) {
      EXPECT_EQ(tree->AsText(), c.text);
    }
    if (c.value == nullptr) {
      if (c.type == nullET) {
        // Both outcomes pass: the type is nullET, or asking for it raises TExpError, as sizes that
        // do not fit do. m*v is such a tree, with 2 columns against 3 rows.
        try {
          EXPECT_EQ(tree->GetExpType(), nullET);
        } catch (const TExpError&) {}
      }
      continue;
    }
    // Types are compared by name so that a failure prints names rather than numbers.
    EXPECT_EQ(ExpTypeName(tree->GetExpType()), ExpTypeName(c.type));
    EXPECT_EQ(ValueText(tree.get()), c.value);
    // The type of the value is read from a second evaluation. Rows that expect "nil" leave
    // valueType at nullET and so skip the assertion that a value exists.
    if (c.valueType != nullET) {
      ValuePtr v = tree->Evaluate();
      ASSERT_TRUE(v);
      EXPECT_EQ(ExpTypeName(v->ValType()), ExpTypeName(c.valueType));
    }
  }
}

TEST_F(OpTest, DivisionByZeroIsADivisionErrorNeverInf) {
  // Zero appears as an integer, as a real and as n - 3 with n = 3, where it is known only once the
  // divisor is evaluated. Real division must raise as well, though floating-point arithmetic by
  // itself would give infinity.
  std::function<TExpression*()> trees[] = {
      [&] { return Op(IntDiv, Num("7"), Num("0")); }, [&] { return Op(Mod, Num("7"), Num("0")); },
      [&] { return Op(Div, Num("7"), Num("0")); },    [&] { return Op(Div, Num("7.0"), Num("0.0")); },
      [&] { return Op(Div, Num("7.0"), Num("0")); },  [&] { return Op(Div, Var("x"), Op(Sub, Var("n"), Num("3"))); },
  };
  for (auto& make : trees) {
    Node tree = Own(make());
    EXPECT_THROW(tree->Evaluate(), EDivByZero) << tree->AsText();
  }
  // Checks and types never evaluate a quotient.
  Node tree = Own(Op(Div, Num("7"), Num("0")));
  // The same 7/0 that raises when evaluated passes its check and has a type, so a tree can be
  // checked before its values make sense.
  EXPECT_TRUE(tree->Check());
  EXPECT_EQ(tree->GetExpType(), doubleET);
}

TEST_F(OpTest, TheFewestParenthesesThatKeepTheParsersReading) {
  // Mixed chains of + and -, or of * and /, read as grouped to the right: a+b-c stands for
  // a+(b-c), so that tree needs no parentheses, while (a*b)/c keeps them because a*b/c would mean
  // a*(b/c). Powers group to the left, so a**b**c is (a**b)**c and the other grouping is written
  // out. A div or mod brings its own pair, which is not doubled under a unary minus.
  struct Case {
    std::function<TExpression*()> tree;
    const char* text;
  } cases[] = {
      {[&] { return Op(Sub, Var("a"), Op(Add, Var("b"), Var("c"))); }, "a-(b+c)"},
      {[&] { return Op(Add, Var("a"), Op(Sub, Var("b"), Var("c"))); }, "a+b-c"},
      {[&] { return Op(Mul, Var("a"), Op(Div, Var("b"), Var("c"))); }, "a*b/c"},
      {[&] { return Op(Div, Var("a"), Op(Mul, Var("b"), Var("c"))); }, "a/(b*c)"},
      {[&] { return Op(Div, Op(Mul, Var("a"), Var("b")), Var("c")); }, "(a*b)/c"},
      {[&] { return Op(Div, Var("a"), Op(Div, Var("b"), Var("c"))); }, "a/(b/c)"},
      {[&] { return Op(Sub, Var("a"), Op(Sub, Var("b"), Var("c"))); }, "a-(b-c)"},
      {[&] { return Op(Add, Op(Add, Var("a"), Var("b")), Var("c")); }, "a+b+c"},
      {[&] { return Op(Pow, Var("a"), Op(Pow, Var("b"), Var("c"))); }, "a**(b**c)"},
      {[&] { return Op(Pow, Op(Pow, Var("a"), Var("b")), Var("c")); }, "a**b**c"},
      {[&] { return Op(Equal, Var("a"), Op(Less, Var("b"), Var("c"))); }, "a=(b<c)"},
      {[&] { return Op(And, Op(Less, Var("x"), Num("1")), Op(Greater, Var("y"), Num("2"))); }, "(x<1) and (y>2)"},
      {[&] { return Op(Or, Op(And, Var("a"), Var("b")), Var("c")); }, "a and b or c"},
      {[&] { return Op(And, Var("a"), Op(Or, Var("b"), Var("c"))); }, "a and (b or c)"},
      {[&] { return Op(IntDiv, Var("a"), Var("b")); }, "(a div b)"},
      {[&] { return Op(Mul, Num("2"), Op(IntDiv, Num("3"), Num("4"))); }, "2*(3 div 4)"},
      {[&] { return Op(IntDiv, Op(Mul, Num("2"), Num("3")), Num("4")); }, "((2*3) div 4)"},
      {[&] { return Op(Mod, Var("a"), Var("b")); }, "(a mod b)"},
      {[&] { return Op(Not, nullptr, Op(Equal, Var("a"), Var("b"))); }, "not (a=b)"},
      {[&] { return Op(And, Op(Not, nullptr, Var("c")), Lit(booleanET, "false")); }, "not c and false"},
      {[&] { return Op(Add, Var("a"), Op(Sub, nullptr, Var("b"))); }, "a+(-b)"},
      {[&] { return Op(Mul, Var("a"), Op(Sub, nullptr, Var("b"))); }, "a*(-b)"},
      {[&] { return Op(Sub, nullptr, Op(IntDiv, Num("7"), Num("2"))); }, "-(7 div 2)"},
      {[&] { return Op(Sub, nullptr, Op(Add, Var("a"), Var("b"))); }, "-(a+b)"},
      {[&] { return Op(NotEqual, Var("a"), Var("b")); }, "a/=b"},
      {[&] { return Op(Transp, nullptr, Op(Add, Var("m"), Var("m"))); }, "transp((m+m))"},
      {[&] { return Op(Mul, Op(Add, Var("a"), Var("b")), Var("c")); }, "(a+b)*c"},
  };
  for (const auto& c : cases) {
    Node tree = Own(c.tree());
    // Only text is compared. The trees are neither checked nor evaluated, so rows may combine
    // operands freely, such as the integers a and b under And.
    EXPECT_EQ(tree->AsText(), c.text);
  }
}

TEST_F(OpTest, DerivativesUnderPowerPrintInBothNotations) {
  // As the base of a power the derivative is put in parentheses in either notation; under + it
  // stands bare.
  Node tree = Own(Op(Pow, Deriv("x", 1), Num("2")));
  EXPECT_EQ(tree->AsText(), "(x')**2");
  {
    // Switches the notation for this block only. The same tree is printed before, inside and after
    // it, which shows that the text follows the current setting and is not kept in the node.
    DerivAsPrimeScope off(false);
    EXPECT_EQ(tree->AsText(), "(d(x)/dt)**2");
  }
  EXPECT_EQ(tree->AsText(), "(x')**2");
  Node sum = Own(Op(Add, Deriv("x", 2), Num("2")));
  EXPECT_EQ(sum->AsText(), "x''+2");
  // This one lasts to the end of the test, so the line after it sees the d2(x)/dt form.
  DerivAsPrimeScope off(false);
  EXPECT_EQ(sum->AsText(), "d2(x)/dt+2");
}

TEST_F(OpTest, MatrixSizesThatDoNotFitRaiseTheirMessages) {
  struct Case {
    std::function<TExpression*()> tree;
    const char* message;
    // What evaluation gives although the type cannot be inferred: "nil" for a sum, difference or
    // product, but "true" for m /= v, since matrices of different sizes are unequal.
    const char* value;
  } cases[] = {
      {[&] {
         // 1 x 2 and 2 x 1 hold the same number of elements, so comparing element counts would not
         // find the mismatch.
         return Op(Add, Mat(1, 2, {"1", "2"}), Mat(2, 1, {"1", "2"}));
       },
       "Матрицы должны иметь одинаковые размеры", "nil"},
      {[&] { return Op(Sub, Var("m"), Var("v")); }, "Матрицы должны иметь одинаковые размеры", "nil"},
      {[&] { return Op(NotEqual, Var("m"), Var("v")); }, "Матрицы должны иметь одинаковые размеры", "true"},
      {[&] {
         // The first has 2 columns and the second 1 row, so the product is refused with a message
         // other than the one for sums.
         return Op(Mul, Mat(2, 2, {"1", "2", "3", "4"}), Mat(1, 3, {"1", "2", "3"}));
       },
       "Число столбцов в первой матрице должно быть равно числу строк во второй", "nil"},
  };
  for (const auto& c : cases) {
    Node tree = Own(c.tree());
    try {
      // Must raise; if it returns, the next line records the failure and the loop goes on to the
      // checks below.
      tree->GetExpType();
      ADD_FAILURE() << tree->AsText() << ": no error";
    } catch (const TExpError& e) {
      EXPECT_STREQ(e.what(), c.message) << tree->AsText();
    }
    // Check passes the message on; evaluation raises nothing.
    EXPECT_THROW(tree->Check(), TExpError);
    EXPECT_EQ(ValueText(tree.get()), c.value);
  }
}

TEST_F(OpTest, MatrixResultTypesAndSizes) {
  // Zero is the one number these rows subtract from a matrix with a typed result: m - 0 and 0 - m
  // keep the 2 x 2 type, m - 1 becomes errorET of size 0 x 0.
  struct Case {
    std::function<TExpression*()> tree;
    TExpType type;
    std::int32_t rows, cols;
  } cases[] = {
      {[&] { return Op(Sub, Var("m"), Num("0")); }, matrixET, 2, 2},
      {[&] { return Op(Sub, Num("0"), Var("m")); }, matrixET, 2, 2},
      {[&] { return Op(Sub, nullptr, Var("m")); }, matrixET, 2, 2},
      {[&] { return Op(Sub, Var("m"), Num("1")); }, errorET, 0, 0},  // m - 1 has no type
      {[&] {
         // 2 x 3 times 3 x 1 gives 2 x 1; with a single column the result is a vectorET, not a
         // matrixET.
         return Op(Mul, Mat(2, 3, {"1", "2", "3", "4", "5", "6"}), Var("v"));
       },
       vectorET, 2, 1},
      {[&] { return Op(Mul, Var("m"), Var("m")); }, matrixET, 2, 2},
      {[&] { return Op(Add, Var("v"), Var("v")); }, vectorET, 3, 1},
      {[&] {
         return Op(Transp, nullptr, Mat(2, 3, {"1", "2", "3", "4", "5", "6"}));
       },
       matrixET, 3, 2},
      {[&] { return Op(Mul, Var("x"), Var("v")); }, vectorET, 3, 1},
  };
  for (const auto& c : cases) {
    Node tree = Own(c.tree());
    // Even the row without a usable type must return a definition, one that carries errorET, so
    // null is a failure for every row.
    TypeDefPtr d = tree->GetTypeDef();
    ASSERT_TRUE(d) << tree->AsText();
    EXPECT_EQ(ExpTypeName(d->GetExpType()), ExpTypeName(c.type)) << tree->AsText();
    EXPECT_EQ(d->Rows(), c.rows) << tree->AsText();
    EXPECT_EQ(d->Cols(), c.cols) << tree->AsText();
  }
  // Values, element by element (2 x 3 data catches a row/column slip).
  Node t = Own(Op(Transp, nullptr, Mat(2, 3, {"1", "2", "3", "4", "5", "6"})));
  // The columns 1,4 and 2,5 and 3,6 of the source become the rows.
  EXPECT_EQ(ValueText(t.get()), "[1,4; 2,5; 3,6]");
  // Row by column with v = [1; 2; 3]: 1*1 + 2*2 + 3*3 = 14 and 4*1 + 5*2 + 6*3 = 32.
  Node p = Own(Op(Mul, Mat(2, 3, {"1", "2", "3", "4", "5", "6"}), Var("v")));
  EXPECT_EQ(ValueText(p.get()), "[14; 32]");
  Node neg = Own(Op(Sub, nullptr, Var("m")));
  EXPECT_EQ(ValueText(neg.get()), "[-1,-2; -3,-4]");
}

// A scalar tree's check makes no definition; a matrix tree's check still compares its size.
TEST_F(OpTest, TypeChecksOfOperatorTreesWeighMatrixSizes) {
  // These definitions are held here for the whole test because the rows below store plain pointers
  // to them.
  TypeDefPtr twoByTwo = MakeTypeDef(db(), matrixET, 2, 2);
  TypeDefPtr threeByOne = MakeTypeDef(db(), matrixET, 3, 1);
  // 0 rows leaves the row count open, so a vector of any length fits; v + v with its 3 rows is
  // accepted against it.
  TypeDefPtr open = MakeTypeDef(db(), vectorET, 0, 1);
  struct Case {
    // The expected type need not equal the inferred one: a + b passes as shortET and a Boolean as
    // signalET, but x + n, a double, does not pass as integerET.
    std::function<TExpression*()> tree;
    TExpType expected;
    // Null when no size is asked for, as in the rows that expect a scalar.
    TTypeDef* def;
    bool result;
  } cases[] = {
      {[&] { return Op(Add, Var("x"), Var("n")); }, doubleET, nullptr, true},
      {[&] { return Op(Add, Var("x"), Var("n")); }, integerET, nullptr, false},
      {[&] { return Op(Add, Var("a"), Var("b")); }, shortET, nullptr, true},
      {[&] { return Op(And, Var("c"), Var("c")); }, signalET, nullptr, true},
      {[&] { return Op(Mul, Var("m"), Var("m")); }, matrixET, twoByTwo.get(), true},
      {[&] { return Op(Mul, Var("m"), Var("m")); }, matrixET, threeByOne.get(), false},
      {[&] { return Op(Mul, Var("m"), Var("m")); }, doubleET, nullptr, false},
      {[&] {
         // 1 x 3 times 3 x 1 is a single element, which is accepted where a doubleET is expected.
         return Op(Mul, Mat(1, 3, {"1", "2", "3"}), Var("v"));
       },
       doubleET, nullptr, true},
      {[&] { return Op(Add, Var("v"), Var("v")); }, vectorET, open.get(), true},
      {[&] { return Op(Add, Var("v"), Var("v")); }, matrixET, twoByTwo.get(), false},
      {[&] { return Op(Add, Var("x"), Var("x")); }, matrixET, twoByTwo.get(), false},
  };
  for (const auto& c : cases) {
    Node tree = Own(c.tree());
    EXPECT_EQ(tree->CheckType(c.expected, c.def), c.result) << tree->AsText() << " as " << ExpTypeName(c.expected);
  }
  Node untyped = Own(Op(Sub, Var("m"), Num("1")));
  // An operator without a type raises here; false is the answer for a tree that has a type, but
  // the wrong one.
  EXPECT_THROW(untyped->CheckType(matrixET, twoByTwo.get()), TExpError);
}

TEST_F(OpTest, ADateComparedWithAStringReadsTheStringAsADate) {
  Node eq = Own(Op(Equal, Lit(dateET, "01.02.2003"), Str("01.02.2003")));
  EXPECT_EQ(ValueText(eq.get()), "true");
  // The string stands on the left this time, so the conversion must work on either side. The first
  // date is the earlier one whether day or month is read first.
  Node lt = Own(Op(Less, Str("01.01.2003"), Lit(dateET, "01.02.2003")));
  EXPECT_EQ(ValueText(lt.get()), "true");
  // Text that is no date gives no result and raises nothing, even for an equality that could have
  // been answered with false.
  Node bad = Own(Op(Equal, Lit(dateET, "01.02.2003"), Str("no date")));
  EXPECT_EQ(ValueText(bad.get()), "nil");
}

TEST_F(OpTest, UnassignedOperandsGiveUnassignedResults) {
  // A bare TExpression serves as the operand that has no value.
  Node undefined = Own(MakeOwned<TExpression>(db()).release());
  // The release hands the node to the new tree; without it both owners would free it.
  Node tree = Own(Op(Add, Num("1"), undefined.release()));
  ValuePtr v = tree->Evaluate();
  ASSERT_TRUE(v);
  // The result is a value object that is empty, not a null pointer, so callers must test both.
  EXPECT_TRUE(v->IsEmpty());
}

// A leaf that counts how often its type is asked.
class CountingLeaf : public TLiteral {
 public:
  using TLiteral::TLiteral;
  // Counts each question and then answers as an ordinary literal does, so the trees infer the same
  // types as with plain leaves.
  TExpType GetExpType() override {
    ++asked;
    return TLiteral::GetExpType();
  }
  // Static because the count is taken over all leaves of a tree; set it to 0 before measuring.
  static inline int asked = 0;
};

// Guards the cost of checking deep trees. If every level asked its left operand twice, the
// questions to the lowest leaf would double with each of the 200 levels.
TEST_F(OpTest, ACheckInfersEachNodesTypeOnce) {
  constexpr int n = 200;
  auto leaf = [&] {
    auto* l = new CountingLeaf(db());
    l->AfterCreate();
    l->SetLiteral(byteET, "1");
    return l;
  };
  TExpression* chain = leaf();
  // Grows to the left: each step puts the chain so far on the left and one new leaf on the right,
  // so 200 steps after the first leaf give 201 leaves, the n + 1 expected below.
  for (int k = 0; k < n; ++k) chain = Op(k % 2 == 0 ? Add : Mul, chain, leaf());
  Node tree = Own(chain);
  // Set to 0 only after the tree is built, so that questions asked while building do not count.
  CountingLeaf::asked = 0;
  EXPECT_TRUE(tree->Check());
  EXPECT_EQ(CountingLeaf::asked, n + 1);
  // Outside a check every question infers afresh (the tree may have changed).
  CountingLeaf::asked = 0;
  EXPECT_EQ(tree->GetExpType(), byteET);
  // One plain question also reaches each leaf once. The full count shows that nothing was
  // remembered from the check before.
  EXPECT_EQ(CountingLeaf::asked, n + 1);
}

TEST_F(OpTest, CheckRefusesUntypedOperatorsUnderEveryContextButThePlainOne) {
  // integerET plus wordET has no result type, though both variables hold 4.
  Node tree = Own(Op(Add, Var("w"), Var("u")));
  EXPECT_FALSE(tree->Check());
  {
    // Under the default processor the same tree passes. The block ends that context before the
    // next one is set.
    VarProcessorScope plain(TExpression::DefaultVarProcessor());
    EXPECT_TRUE(tree->Check());
  }
  // With no current processor at all the tree is refused again, just as under the test scope.
  VarProcessorScope none(nullptr);
  EXPECT_FALSE(tree->Check());
}

TEST_F(OpTest, StoredTreesRoundTrip) {
  Node tree = Own(Op(Sub, Num("7"), Op(Add, Num("2"), Op(Pow, Num("3"), Num("2")))));
  // Inserting the root stores its operands too, as the loaded tree's text and value show.
  tree->Insert();
  ASSERT_TRUE(OidIsAssigned(tree->Oid()));
  Node loaded = TExpression::LoadOwned(db(), tree->Oid());
  ASSERT_TRUE(loaded);
  EXPECT_NE(dynamic_cast<TOpResult*>(loaded.get()), nullptr);
  EXPECT_EQ(loaded->AsText(), "7-(2+3**2)");
  // 7 - (2 + 3**2) = 7 - 11 = -4. Losing the stored grouping would give 14 instead.
  EXPECT_EQ(ValueText(loaded.get()), "-4");
  // A deep copy in the same base is a tree of its own.
  TOID copyId = TExpression::CopyStored(db(), tree->Oid());
  ASSERT_TRUE(OidIsAssigned(copyId));
  EXPECT_NE(copyId, tree->Oid());
  // The original goes first and the copy is loaded afterwards, so a copy that shared any operand
  // record with it would come back broken.
  TExpression::DeleteStored(db(), tree->Oid());
  // The tree in memory still knows its old id, but nothing can be loaded under that id any more.
  EXPECT_FALSE(TExpression::LoadOwned(db(), tree->Oid()));
  Node copy = TExpression::LoadOwned(db(), copyId);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->AsText(), "7-(2+3**2)");
  // The clone is made from a loaded node and comes back as an object with an id of its own; the
  // caller owns it.
  Node clone = Own(copy->CloneStored());
  ASSERT_TRUE(clone);
  EXPECT_EQ(clone->AsText(), "7-(2+3**2)");
  EXPECT_NE(clone->Oid(), copyId);
}

TEST_F(OpTest, AStoredOperandThatDoesNotLoadBreaksTheNode) {
  // Kept as a plain pointer to reach Left() below; the tree on the next line owns the node.
  TOpResult* op = Op(Sub, Num("5"), Num("2"));
  Node tree = Own(static_cast<TExpression*>(op));
  tree->Insert();
  TOID left = op->Left()->Oid();
  // Removes only the operand's record, so the root's record still names an id that no longer leads
  // anywhere.
  ASSERT_TRUE(db()->DeleteRecord(nullptr, left, 18, nkLiteral));
  Node loaded = TExpression::LoadOwned(db(), tree->Oid());
  ASSERT_TRUE(loaded);
  // Never "-2": the missing left operand is not taken for a unary minus.
  EXPECT_EQ(ValueText(loaded.get()), "nil");
  // By default the broken tree loads and the damage shows later: evaluation gives "nil" and a
  // check raises.
  EXPECT_THROW(loaded->Check(), TExpError);
  // With this scope on, loading itself refuses the tree and returns null.
  LoadCheckScope check(true);
  EXPECT_FALSE(TExpression::LoadOwned(db(), tree->Oid()));
}

TEST_F(OpTest, ProtocolVisitsBothOperands) {
  // Stands for a*x' + (-b). The unary minus has no left operand, so each walk over the tree must
  // pass a null on its way to b.
  Node tree = Own(Op(Add, Op(Mul, Var("a"), Deriv("x", 1)), Op(Sub, nullptr, Var("b"))));
  TtqExpList vars;
  tree->CollectVars(vars);
  // Variables come in reading order, left operand first, and the x inside the derivative counts as
  // one of them.
  ASSERT_EQ(vars.size(), 3u);
  EXPECT_EQ(vars[0]->AsText(), "a");
  EXPECT_EQ(vars[1]->AsText(), "x");
  EXPECT_EQ(vars[2]->AsText(), "b");
  TtqExpList derivs;
  tree->CollectDerivatives(derivs);
  ASSERT_EQ(derivs.size(), 1u);
  // Takes the variable object itself, not a reference node to it.
  EXPECT_TRUE(tree->RefersTo(scope().Var("b")));
  EXPECT_FALSE(tree->RefersTo(scope().Var("n")));
  EXPECT_FALSE(tree->IsConstant());
  Node constant = Own(Op(Add, Num("1"), Op(Sub, nullptr, Num("2"))));
  // 1 + (-2) has no variable anywhere, so operators over literals count as constant.
  EXPECT_TRUE(constant->IsConstant());
  // Replace every a by a literal.
  Node a = Own(static_cast<TExpression*>(Var("a")));
  Node five = Own(Num("5"));
  // The pattern is a separate reference made for this call, so a match depends on what a node
  // refers to and not on its address. The root itself was not replaced and is returned unchanged.
  TExpression* root = tree->Replace(a.get(), five.get());
  five.release();  // now the tree's
  EXPECT_EQ(root, tree.get());
  EXPECT_EQ(tree->AsText(), "5*x'+(-b)");
}

}  // namespace
}  // namespace tq::optest

namespace tq::optest {
namespace {

// The parser asks for result types from its own records of the operands.
TEST_F(OpTest, InferTypeFromTheParsersOperands) {
  Owned<TOpResult> minus = MakeOwned<TOpResult>(db());
  // The node is only asked for its operator here; the operands come as arguments, so both parts
  // may be null.
  minus->SetParts(op::Sub, nullptr, nullptr);
  TOperand empty;  // the missing left operand of a unary operator
  Node two = Own(Num("2"));
  // Negation widens: byteET gives integerET and realET gives doubleET, while a string has no
  // negation and gives nullET.
  EXPECT_EQ(minus->InferExpType(empty, TOperand{two.get(), byteET, nullptr}), integerET);
  EXPECT_EQ(minus->InferExpType(empty, TOperand{two.get(), realET, nullptr}), doubleET);
  EXPECT_EQ(minus->InferExpType(empty, TOperand{two.get(), stringET, nullptr}), nullET);

  TypeDefPtr m23 = MakeTypeDef(db(), matrixET, 2, 3);
  TypeDefPtr m22 = MakeTypeDef(db(), matrixET, 2, 2);
  TypeDefPtr open = MakeTypeDef(db(), matrixET, 0, 3);
  Owned<TOpResult> times = MakeOwned<TOpResult>(db());
  times->SetParts(op::Mul, nullptr, nullptr);
  // 2 x 2 times 2 x 3 gives 2 x 3. The node pointers are null: type and definition are enough for
  // this inference.
  TypeDefPtr r = times->InferType(TOperand{nullptr, matrixET, m22.get()}, TOperand{nullptr, matrixET, m23.get()});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->GetExpType(), matrixET);
  EXPECT_EQ(r->Rows(), 2);
  EXPECT_EQ(r->Cols(), 3);
  // An open size is never refused and gives an open result.
  TypeDefPtr o = times->InferType(TOperand{nullptr, matrixET, m23.get()}, TOperand{nullptr, matrixET, open.get()});
  EXPECT_TRUE(o->IsSizeOpen());
  // The base's VirtualMode is on only while inferring, also when the inference raises.
  ASSERT_FALSE(db()->VirtualMode());
  // 3 columns against 2 rows raises. The mode is read before and after, so an inference that left
  // it switched on would be noticed.
  EXPECT_THROW(times->InferType(TOperand{nullptr, matrixET, m23.get()}, TOperand{nullptr, matrixET, m22.get()}),
               TExpError);
  EXPECT_FALSE(db()->VirtualMode());
  // Scalars get a definition of their type, a new one each time.
  Node sum = Own(Op(op::Add, Num("2"), Num("3")));
  // Both results are held at once; if the first were freed before the second was made, equal
  // addresses would prove nothing.
  TypeDefPtr a = sum->GetTypeDef(), b = sum->GetTypeDef();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(a->GetExpType(), byteET);
}

// The memo answers for the context it was made under only.
TEST_F(OpTest, TypesDependOnTheCurrentContext) {
  Node tree = Own(Op(op::Add, Var("x"), Var("n")));
  // Keeps inferred types until the end of the test, so the later questions could be answered from
  // memory.
  TypeMemoScope memo;
  EXPECT_EQ(tree->GetExpType(), doubleET);
  {
    VarProcessorScope plain(TExpression::DefaultVarProcessor());
    // The remembered doubleET must not be given here, and this nullET must not be given once the
    // block has ended.
    EXPECT_EQ(tree->GetExpType(), nullET);  // references have no type there
  }
  EXPECT_EQ(tree->GetExpType(), doubleET);
}

// Comparisons over numbers held in place (literals) and over boxed ones (the scope's variables), and
// AND / OR over the Booleans they give and over a boxed one: every pairing gives what the operator
// means, whichever path evaluates it.
TEST_F(OpTest, ComparisonsAndLogicAgreeOverNumbersInPlaceAndBoxed) {
  struct Operand {
    const char* name;
    // The number as plain C++ holds it, from which the expected answer is computed without the
    // tree.
    double value;
    std::function<TExpression*()> make;
  };
  // Values repeat on purpose: 2, 2.0 and x are equal, and so are 3 and n, which lets equality meet
  // an integer against a real and a literal against a variable. 2.5 lies between them.
  const Operand operands[] = {
      {"3", 3, [&] { return Num("3"); }},     {"2", 2, [&] { return Num("2"); }},
      {"2.0", 2, [&] { return Num("2.0"); }}, {"2.5", 2.5, [&] { return Num("2.5"); }},
      {"x", 2, [&] { return Var("x"); }},     {"n", 3, [&] { return Var("n"); }},
  };
  const std::pair<std::uint8_t, bool (*)(double, double)> comparisons[] = {
      {op::Less, [](double a, double b) { return a < b; }},
      {op::Greater, [](double a, double b) { return a > b; }},
      {op::Equal, [](double a, double b) { return a == b; }},
      {op::NotEqual, [](double a, double b) { return a != b; }},
      {op::GreaterEq, [](double a, double b) { return a >= b; }},
      {op::LessEq, [](double a, double b) { return a <= b; }},
  };
  // 6 comparisons over 6 by 6 operands make 216 trees, each operand standing on both sides and
  // also against itself.
  for (const auto& [code, holds] : comparisons)
    for (const Operand& a : operands)
      for (const Operand& b : operands) {
        // make runs anew for every tree, because a tree owns and frees its operands.
        Node tree = Own(Op(code, a.make(), b.make()));
        SCOPED_TRACE(tree->AsText());
        EXPECT_EQ(ValueText(tree.get()), holds(a.value, b.value) ? "true" : "false");
      }
  // c is true; "2 < 3" true and "3 < 2" false in place.
  struct Logic {
    std::uint8_t code;
    std::function<TExpression*()> left, right;
    const char* value;
  };
  // Functions rather than nodes, since rows use them more than once and each use needs a node of
  // its own.
  auto yes = [&] { return Op(op::Less, Num("2"), Num("3")); };
  auto no = [&] { return Op(op::Less, Num("3"), Num("2")); };
  auto c = [&] { return Var("c"); };
  // The rows mix operands that are comparisons with the boxed variable c on either side, for And
  // and Or alike.
  const Logic logic[] = {
      {op::And, yes, yes, "true"}, {op::And, yes, no, "false"}, {op::And, no, no, "false"}, {op::Or, no, yes, "true"},
      {op::Or, no, no, "false"},   {op::Or, yes, no, "true"},   {op::And, c, no, "false"},  {op::And, yes, c, "true"},
      {op::Or, no, c, "true"},     {op::Or, c, yes, "true"},
  };
  for (const Logic& l : logic) {
    Node tree = Own(Op(l.code, l.left(), l.right()));
    SCOPED_TRACE(tree->AsText());
    EXPECT_EQ(ValueText(tree.get()), l.value);
    ValuePtr v = tree->Evaluate();
    ASSERT_TRUE(v);
    // The result must be a Boolean on every path. The And of two integers, by contrast, works on
    // bits: 6 and 3 gives 2 in the operator table.
    EXPECT_EQ(ExpTypeName(v->ValType()), ExpTypeName(booleanET));
  }
}

}  // namespace
}  // namespace tq::optest
