// The expression parser over the test scope: precedence and the printed text, values and types of
// parsed trees, the messages with the position of the offending token, option flags, the token left
// current after each construct, and the local names a parse adds and removes.
#include <tq/lang/derivative.h>
#include <tq/lang/exp_processor.h>
#include <tq/lang/op_result.h>

#include <tq/base/kernel_testing.h>

#include "parser_helper.h"

namespace tq::testing {
namespace {

// Values here rest on the test scope, where x is 2, n is 3, c is true, v is [1; 2; 3] and m is
// [1,2; 3,4]. Thus m[1, 2] + v[3] is 2 + 3, with indexes counted from 1.
TEST_F(ParserTest, PrecedenceTextValueAndType) {
  struct Case {
    const char* text;
    std::uint32_t flags;
    const char* printed;
    const char* value;
    TExpType type;  // nullET: not checked
  };
  // The printed text shows the grouping and the value confirms it. In "2*3 div 4" div binds
  // tighter than *, so 3 div 4 = 0 and the product is 0. Powers group from the left: (2**3)**2 =
  // 64. A leading minus covers the whole quotient: -(7 div 2) = -3. A conditional takes its type
  // from both branches, so the value 1 comes with a double type when the other branch is 2.5.
  const Case cases[] = {
      {"1 + 2 * 3", 0, "1+2*3", "7", nullET},
      {"(1 + 2) * 3", 0, "(1+2)*3", "9", nullET},
      {"8 / 4 / 2", 0, "8/4/2", "1", doubleET},
      {"2 * 6 / 3", 0, "2*6/3", "4", doubleET},
      {"2*3 div 4", 0, "2*(3 div 4)", "0", nullET},
      {"2 ** 3 ** 2", 0, "2**3**2", "64", nullET},
      {"-7 div 2", 0, "-(7 div 2)", "-3", nullET},
      {"not 1 = 2", 0, "not (1=2)", "true", booleanET},
      {"not true and false", 0, "not true and false", "false", booleanET},
      {"if 1 > 0 then 1 else 2.5", 0x30, "(if 1>0 then 1 else 2.5)", "1", doubleET},
      {"x * 2 > n or c", 0, "(x*2>n) or c", "true", booleanET},
      {"(if c then 1 else 2) + 1", 0x30, "(if c then 1 else 2)+1", "2", nullET},
      {"(-x)", 0, "-x", "-2.000", doubleET},
      {"n = -n", 0, "n=-n", "false", booleanET},
      {"n + (-n + 1)", 0, "n+(-n+1)", "1", nullET},
      {"n - (-n - 1)", 0, "n-(-n-1)", "7", nullET},
      {"\"a\" + \"b\"", 0, "\"a\"+\"b\"", "ab", stringET},
      {"m[1, 2] + v[3]", 0, "m[1,2]+v[3]", "5.000", nullET},
      {"[1, 2; 3, 4]", 0, "[1,2; 3,4]", "[1,2; 3,4]", matrixET},
      {"[1; 2; 3]", 0, "[1; 2; 3]", "[1; 2; 3]", vectorET},
      {"[]", 0, "[]", "[]", nullET},
      // The chosen branch's vector or matrix, not the unassigned value.
      {"if c then m else 2*m", 0x30, "(if c then m else 2*m)", "[1,2; 3,4]", matrixET},
      {"if not c then v else v*2", 0x30, "(if not c then v else v*2)", "[2; 4; 6]", matrixET},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(c.text, c.flags);
    // This must be a fatal assertion, since the lines below dereference the root.
    ASSERT_TRUE(p.root) << c.text << ": " << p.message;
    EXPECT_EQ(p.root->AsText(), c.printed) << c.text;
    EXPECT_EQ(ValueText(p.root.get()), c.value) << c.text;
    if (c.type != nullET) {
      EXPECT_EQ(p.type, c.type) << c.text;
    }
    // Reaching the end token proves the whole text was consumed and not just a valid beginning of
    // it.
    EXPECT_EQ(p.tokenKind, lkEnd) << c.text;
  }
}

TEST_F(ParserTest, Derivatives) {
  Parsed d1 = Parse("x'");
  ASSERT_TRUE(d1.root) << d1.message;
  EXPECT_EQ(d1.root->NodeKind(), nkDerivative);
  EXPECT_EQ(d1.root->AsText(), "x'");
  Parsed d2 = Parse("x'' + 1");
  ASSERT_TRUE(d2.root) << d2.message;
  EXPECT_EQ(d2.root->AsText(), "x''+1");
  // The second derivative of x evaluates to 0 in this scope, which leaves the 1.
  EXPECT_EQ(ValueText(d2.root.get()), "1.000");
  // The d-form reads as the same node; its end token "dt" was consumed.
  Parsed d3 = Parse("d2(x)/dt;");
  ASSERT_TRUE(d3.root) << d3.message;
  EXPECT_EQ(d3.root->AsText(), "x''");
  EXPECT_EQ(d3.tokenKind, lkSemicolon);
  {
    // The switch is consulted at printing time as well as at parsing time: the tree parsed before
    // it was turned off now prints in the d-form. The guard restores the setting at the end of the
    // block.
    DerivAsPrimeScope off(false);
    EXPECT_EQ(d3.root->AsText(), "d2(x)/dt");
    // With the switch off the apostrophe is part of a name of its own.
    scope->Add("x'", doubleET, Val(7.0));
    Parsed primed = Parse("x' + 1");
    ASSERT_TRUE(primed.root) << primed.message;
    EXPECT_EQ(primed.root->AsText(), "x'+1");
    EXPECT_EQ(ValueText(primed.root.get()), "8.000");
    EXPECT_EQ(Parse("x''").message, Unknown("x''"));
  }
  // The argument has to be something a derivative node can refer to, and a sum is not. The two
  // texts after it fail on the tail, which must be exactly a division by dt.
  EXPECT_EQ(Parse("d(x+1)/dt").message, "Выражение не может быть аргументом производной");
  EXPECT_EQ(Parse("d(x)/ds").message, "Неверное задание производной");
  EXPECT_EQ(Parse("d(x)*dt").message, "Неверное задание производной");
  // Without "(" after it, d is an ordinary name.
  scope->Add("d", doubleET, Val(5.0));
  Parsed plain = Parse("d + 1");
  ASSERT_TRUE(plain.root) << plain.message;
  EXPECT_EQ(plain.root->AsText(), "d+1");
  EXPECT_EQ(ValueText(plain.root.get()), "6.000");
}

TEST_F(ParserTest, ErrorsWithTheirPositions) {
  struct Case {
    const char* text;
    std::uint32_t flags;
    std::string message;
    int position;  // 0: not checked
  };
  // Positions count characters from 1 and point at the token where the error became certain. In
  // "sqrt(1, 2)" that is the comma at 7, which announces one argument too many. In "[1, 2; 3]" it
  // is the closing bracket at 9, because the short row is known to be short only when it ends.
  // With "+ 1" after an iterative literal it is the plus at 23, since the literal must be the
  // whole expression.
  const Case cases[] = {
      {"1 + := 2", 0, "Недопустимая лексема => \":=\"", 5},
      {"x + {", 0, "Недопустимая лексема => \"{\"", 5},
      {"x --note\n+ 1", 0, "Недопустимая лексема => \"--\"", 3},
      {"(1 + 2", 0, "Неверное число скобок", 0},
      {"1 + 2)", 0, "Неверное число скобок", 6},
      {"1 +", 0, "Неверное выражение", 0},
      {"1 2", 0, "Неверное выражение", 0},
      {"x * -n", 0, "Неверное выражение", 0},
      {"x + -n", 0, "Неверное выражение", 0},
      {"* 2", 0, "Неверное выражение", 0},
      {"", 0, "Неверное выражение", 0},
      {"()", 0, "Неверное выражение", 0},
      {"not not c", 0, "Несовместимые типы", 0},
      {"1 + \"a\"", 0, "Несовместимые типы", 0},
      {"sqrt", 0, "Число действительных параметров меньше числа формальных", 0},
      {"sqrt(1, 2)", 0, "Слишком много действительных параметров", 7},
      {"sqrt(\"a\")", 0, "Несовместимый тип действительного параметра", 0},
      {"sqrt(1;", 0, "Неправильный список действительных параметров", 7},
      {"[1, 2; 3]", 0, "Все строки в матрице должны иметь одинаковое число колонок", 9},
      {"[1, \"a\"]", 0, "Элементы матрицы или вектора должны быть числами", 0},
      {"[1, 2)", 0, "Неверное число скобок", 6},
      // A matrix literal inside a failing element: the definitions the parser holds outlive nothing.
      {"4[454[45-4]-4", 0, "Несовместимые типы", 0},
      {"[1, 2] * [1, 2]", 0, "Число столбцов в первой матрице должно быть равно числу строк во второй", 0},
      {"[[1]]", 0, "Элементы матрицы или вектора должны быть числами", 0},
      {"2147483648", 0, "Слишком большое целое число => \"2147483648\"", 1},
      {"$FFFFFFFF", 0, "Слишком большое целое число => \"$FFFFFFFF\"", 1},
      {"1E", 0, "Неверный литерал \"1E\"", 0},
      {"if 1 > 0 then 1 else 2.5", 0, "Здесь нельзя использовать условное выражение", 1},
      {"1 + if c then 1 else 2", 0x30, "Здесь нельзя использовать условное выражение", 5},
      {"if c then 1 else \"a\"", 0x30, "Неверное условное выражение", 0},
      {"if n then 1 else 2", 0x30, "Неверное условное выражение", 0},
      {"if c then 1 2", 0x30, "Неверное условное выражение", 0},
      {"if c then abc else 2", 0x30, "Неверное условное выражение", 0},
      {"[for i in 1..3 | i*2]", 0, "Здесь нельзя использовать итеративный литерал", 2},
      {"1 + [for i in 1..3 | i*2]", 0x20, "Здесь нельзя использовать итеративный литерал", 6},
      {"[for i in 1..3 | i*2] + 1", 0x20, "Здесь нельзя использовать итеративный литерал", 23},
      {"[for 1 in 1..3 | 1]", 0x20, "Должен быть идентификатор", 6},
      {"[for i of 1..3 | i]", 0x20, "Неверный итеративный литерал", 0},
      {"[for i in 1.5..3 | i]", 0x20, "Неверное задание диапазона индекса", 0},
      {"[for i in 1, 3 | i]", 0x20, "Неверное задание диапазона индекса", 0},
      {"[for i in 1..3, 2 in 1..2 | i]", 0x20, Unknown("2"), 0},
      {"[for i in 1..3, j in ..2 | i]", 0x20, "Неверный итеративный литерал", 0},
      {"[for i in 1..3 i]", 0x20, "Неверное выражение", 0},
      {"[for i in 1..3 | \"a\"]", 0x20, "Элементы матрицы или вектора должны быть числами", 0},
      {"[for i in 1..3 | i", 0x20, "Неверный итеративный литерал", 0},
      {"x[1]", 0, "Индексированная переменная не является вектором или матрицей", 0},
      {"v[1.5]", 0, "Индекс должен иметь целый тип", 0},
      {"v[1, 2]", 0, "Неверный индекс", 0},
      {"m[1]", 0, "Неверный индекс", 0},
      {"s[1, 1]", 0, "Неверный индекс", 0},
      {"w[1]", 0, Unknown("w"), 0},
      {"abc", 0, Unknown("abc"), 0},
      {"rec.", 0, "Неверный составной идентификатор", 0},
      {"rec.x.", 0, "Неверный составной идентификатор", 0},
      {"q.r.s + 1", 0, "Неверный составной идентификатор => \"q.r.s\"", 1},
  };
  // Every row must yield no tree and leave no local names behind, including rows that fail after a
  // loop variable such as i was declared. A leftover local would make the name resolve in a later
  // parse.
  for (const Case& c : cases) {
    Parsed p = Parse(c.text, c.flags);
    EXPECT_FALSE(p.root) << c.text;
    EXPECT_EQ(p.message, c.message) << c.text;
    if (c.position != 0) {
      EXPECT_EQ(p.position, c.position) << c.text;
    }
    EXPECT_TRUE(scope->Locals().empty()) << c.text;
  }
}

TEST_F(ParserTest, UndefinedNameKeepsItsZeroCharacter) {
  Parsed p = Parse("1 + abc");
  // The text is put together from pieces because a string built from one literal with a zero
  // inside would end at that zero. The part after the zero repeats the name and closes with a bar.
  const std::string expected = std::string("Неопределенный идентификатор: abc") + '\0' + "abc|";
  EXPECT_EQ(p.message, expected);
  // The length and the place of the zero are checked separately, so a message cut short at the
  // zero fails in a way that shows where.
  EXPECT_EQ(p.message.size(), expected.size());
  EXPECT_EQ(p.message.find('\0'), std::string("Неопределенный идентификатор: abc").size());
  // Through the one-text entry point of the node base too, which refuses conditionals there.
  std::string message;
  EXPECT_EQ(TExpression::ParseText("abc", &db, message, scope.get()), nullptr);
  EXPECT_EQ(message, expected);
  // The same message variable still holds the previous failure here; a successful parse has to
  // clear it.
  Owned<TExpression> root = Own(TExpression::ParseText("(x + 1) * 2", &db, message, scope.get()));
  ASSERT_TRUE(root) << message;
  EXPECT_EQ(message, "");
  EXPECT_EQ(root->AsText(), "(x+1)*2");
  EXPECT_EQ(TExpression::ParseText("if c then 1 else 2", &db, message, scope.get()), nullptr);
  EXPECT_EQ(message, "Здесь нельзя использовать условное выражение");
  // Without any context no name resolves.
  VarProcessorScope none(nullptr);
  EXPECT_EQ(Parse("x").message, Unknown("x"));
}

TEST_F(ParserTest, FlagsDecideWhereTheExpressionEnds) {
  // 0x01: a ")" without "(" ends the expression and stays current.
  Parsed a = Parse("x + n) * 2", 0x01);
  ASSERT_TRUE(a.root) << a.message;
  EXPECT_EQ(a.root->AsText(), "x+n");
  EXPECT_EQ(a.tokenKind, lkRParen);
  EXPECT_EQ(a.position, 6);
  EXPECT_EQ(Parse("x + n)").message, "Неверное число скобок");
  EXPECT_EQ(Parse("(x + n)) + 1", 0x01).root->AsText(), "x+n");
  // 0x02: ":=" ends it.
  Parsed b = Parse("v[2] := 1", 0x02);
  ASSERT_TRUE(b.root) << b.message;
  EXPECT_EQ(b.root->AsText(), "v[2]");
  EXPECT_EQ(b.tokenKind, lkAssign);
  // 0x04: "=" ends it; without the flag the equality is one boolean node.
  Parsed c = Parse("x = x + 1", 0x04);
  ASSERT_TRUE(c.root) << c.message;
  EXPECT_EQ(c.root->AsText(), "x");
  EXPECT_EQ(c.tokenKind, lkEqual);
  EXPECT_EQ(c.position, 3);
  Parsed d = Parse("x = x + 1");
  ASSERT_TRUE(d.root) << d.message;
  EXPECT_EQ(d.type, booleanET);
  EXPECT_EQ(d.root->AsText(), "x=x+1");
  // 0x20 and 0x30: the iterative literal and the conditional as the whole expression.
  Parsed e = Parse("[for i in 1..3 | i*2]", 0x20);
  ASSERT_TRUE(e.root) << e.message;
  EXPECT_EQ(e.root->AsText(), "[ for i in 1..3 | i*2 ]");
  EXPECT_EQ(ValueText(e.root.get()), "[2; 4; 6]");
  EXPECT_EQ(e.type, vectorET);
  // The first index gives the rows and the second the columns. The body picks the larger of i and
  // j, so row 1 is 1,2, row 2 is 2,2 and row 3 is 3,3.
  Parsed f = Parse("[for i in 1..3, j in 1..2 | if i > j then i else j]", 0x30);
  ASSERT_TRUE(f.root) << f.message;
  EXPECT_EQ(f.root->AsText(), "[ for i in 1..3, j in 1..2 | (if i>j then i else j) ]");
  EXPECT_EQ(ValueText(f.root.get()), "[1,2; 2,2; 3,3]");
  EXPECT_EQ(f.type, matrixET);
  // The else branch may hold another conditional without brackets of its own. Since c is true the
  // outer branch wins and the value is 1, although x > 3 is false.
  Parsed g = Parse("(if c then 1 else if x > 3 then 2 else 3)", 0x30);
  ASSERT_TRUE(g.root) << g.message;
  EXPECT_EQ(ValueText(g.root.get()), "1");
  EXPECT_TRUE(scope->Locals().empty());
}

TEST_F(ParserTest, TheTokenAfterEachConstruct) {
  struct Case {
    const char* text;
    std::uint32_t flags;
    int kind;  // the token current after the parse
    // A value of -2 means the keyword index is not checked; rows that end on a keyword carry its
    // index.
    int keyIndex;
  };
  // The index is looked up and not written as a number, because it depends on the keyword set that
  // is loaded.
  const int kwThen = TScaner::KeywordIndex("then");
  // A token that cannot continue an expression ends it without an error and is left for the
  // caller, even when more text follows. A bracketed conditional consumes its closing bracket, so
  // the next token is then; the unbracketed one, parsed with 0x31, leaves the bracket current.
  const Case cases[] = {
      {"sqrt(x) ; 1", 0, lkSemicolon, -2},
      {"pi ]", 0, lkRBracket, -2},
      {"max(1, 2, x) , 1", 0, lkComma, -2},
      {"v[1] | 1", 0, lkBar, -2},
      {"x' .. 2", 0, lkRange, -2},
      {"d(x)/dt => 1", 0, lkArrow, -2},
      {"[1, 2] ! 1", 0, lkExclamation, -2},
      {"rec.x then 1", 0, lkKeyword, kwThen},
      {"(if c then 1 else 2) then", 0x30, lkKeyword, kwThen},
      {"if c then 1 else 2) ", 0x31, lkRParen, -2},
      {"x then", 0, lkKeyword, kwThen},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(c.text, c.flags);
    ASSERT_TRUE(p.root) << c.text << ": " << p.message;
    EXPECT_EQ(p.tokenKind, c.kind) << c.text;
    if (c.keyIndex != -2) {
      EXPECT_EQ(p.keyIndex, c.keyIndex) << c.text;
    }
  }
}

// A tree held only in memory (parsed, never stored) copies with locals of its own: the copy's
// independent variables and iteration parameters are its own objects from the start, whatever the
// base holds, and the copy evaluates and prints as the source.
TEST_F(ParserTest, AnInMemoryTreeCopiesWithLocalsOfItsOwn) {
  for (const char* text : {"integral(t, t*t, 0, 1, 1E-6)", "integral(t, t*x, 0, 1, 1E-6) + integral(u, u, 0, 2, 1E-6)",
                           "[ for i in 1..3 | i*x ]", "root(z, z*z-4, 0, 5, 1E-9)"}) {
    SCOPED_TRACE(text);
    Parsed a = Parse(text, epf::AllowFor);
    ASSERT_TRUE(a.root) << a.message;
    ASSERT_TRUE(OidIsNull(a.root->Oid()));
    // The count of records before anything is stored is the baseline: each later delete must bring
    // the base back to it, or some local of a copy was left behind.
    const std::size_t records = kernel::testing::RecordIds(db.Handle1(), db.Handle2()).size();
    const std::string value = ValueText(a.root.get());
    const std::string printed = a.root->AsText();
    // The target is made from the source's own class, since CopyTo fills an existing object and
    // the roots in this list are of different node classes.
    Owned<d_Object> copy = Own(a.root->Class()->New(&db));
    a.root->CopyTo(copy.get());
    auto* e = static_cast<TExpression*>(copy.get());
    EXPECT_EQ(e->AsText(), a.root->AsText());
    EXPECT_EQ(ValueText(e), value);
    // Evaluating the copy touched none of the source's locals.
    EXPECT_EQ(ValueText(a.root.get()), value);
    // Storing the copy and loading it under its new id checks that its references to its own
    // locals survive the base, not just the copy in memory.
    e->Insert();
    Owned<TExpression> loaded = TExpression::LoadOwned(&db, e->Oid());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->AsText(), a.root->AsText());
    EXPECT_EQ(ValueText(loaded.get()), value);
    // The loaded tree is released before its records are deleted, so no second object stands for
    // records that are gone.
    loaded.reset();
    e->Delete();
    EXPECT_EQ(kernel::testing::RecordIds(db.Handle1(), db.Handle2()).size(), records);
    // A stored tree's copy has locals of its own too: deleting the source leaves it whole.
    a.root->Insert();
    const TOID kept = TExpression::CopyStored(&db, a.root->Oid());
    // The source goes before the copy is loaded. Had the stored copy kept the id of one of the
    // source's locals, the load or the evaluation below would fail.
    a.root->Delete();
    Owned<TExpression> copyOfStored = TExpression::LoadOwned(&db, kept);
    ASSERT_TRUE(copyOfStored);
    EXPECT_EQ(copyOfStored->AsText(), printed);
    EXPECT_EQ(ValueText(copyOfStored.get()), value);
    copyOfStored->Delete();
    EXPECT_EQ(kernel::testing::RecordIds(db.Handle1(), db.Handle2()).size(), records);
  }
}

TEST_F(ParserTest, CallsAndIndependentVariables) {
  Parsed a = Parse("integral(t, t*t, 0, 1, 1E-6)");
  ASSERT_TRUE(a.root) << a.message;
  EXPECT_EQ(a.root->AsText(), "integral(t,t*t,0,1,1E-6)");
  // The integral of t*t from 0 to 1 is 1/3, shown with three decimals.
  EXPECT_EQ(ValueText(a.root.get()), "0.333");
  EXPECT_EQ(scope->FindName("t"), nullptr);
  EXPECT_TRUE(scope->Locals().empty());
  // The body breaks off after t has been declared as the independent variable, so this checks that
  // the name is removed on the failing path too.
  EXPECT_FALSE(Parse("integral(t, t*, 0, 1, 1)").root);
  EXPECT_EQ(scope->FindName("t"), nullptr);
  EXPECT_TRUE(scope->Locals().empty());
  EXPECT_EQ(Parse("integral(1, x, 0, 1, 1)").message, "Должен быть идентификатор");
  struct Case {
    const char* text;
    const char* printed;  // nullptr: the message
    const char* message;
  };
  // The number of arguments a call needs depends on what it is given. A vector suffices for size,
  // while a matrix also needs the dimension. A matrix must be the sole argument of max, whereas
  // numbers may come in any count: "max(m, 1)" has one too many and "max(1, m)" has one of the
  // wrong type. A function name with no bracket after it counts as a call without arguments, hence
  // the message for "sqrt 2".
  const Case cases[] = {
      {"pi", "pi", nullptr},
      {"sqrt(4)", "sqrt(4)", nullptr},
      {"size(m, 2)", "size(m,2)", nullptr},
      {"size(v)", "size(v)", nullptr},
      {"size(m)", nullptr, "Число действительных параметров меньше числа формальных"},
      {"max(1, 2.5, n)", "max(1,2.5,n)", nullptr},
      {"max(m)", "max(m)", nullptr},
      {"max(m, 1)", nullptr, "Слишком много действительных параметров"},
      {"max(1, m)", nullptr, "Несовместимый тип действительного параметра"},
      {"max(1, 2", nullptr, "Неправильный список действительных параметров"},
      {"zeros(2)", "zeros(2)", nullptr},
      {"zeros(2,", nullptr, "Неверное выражение"},
      {"size(m, 1, 2)", nullptr, "Слишком много действительных параметров"},
      {"row(m)", nullptr, "Число действительных параметров меньше числа формальных"},
      {"sqrt 2", nullptr, "Число действительных параметров меньше числа формальных"},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(c.text);
    if (c.printed != nullptr) {
      ASSERT_TRUE(p.root) << c.text << ": " << p.message;
      EXPECT_EQ(p.root->AsText(), c.printed) << c.text;
    } else {
      EXPECT_EQ(p.message, c.message) << c.text;
    }
  }
}

TEST_F(ParserTest, QualifiedNamesAndContextLiterals) {
  Parsed a = Parse("rec.x * 2");
  ASSERT_TRUE(a.root) << a.message;
  EXPECT_EQ(ValueText(a.root.get()), "4.000");
  Parsed b = Parse("rec.x'");
  ASSERT_TRUE(b.root) << b.message;
  EXPECT_EQ(b.root->NodeKind(), nkDerivative);
  // An enumeration member of the context stands for itself; the tree holds a copy, so releasing the
  // tree leaves the context's member alone.
  Parsed c = Parse("Green");
  ASSERT_TRUE(c.root) << c.message;
  // Different addresses prove the copy; the ordinal checked below shows that the copy also kept
  // its place in the enumeration.
  EXPECT_NE(c.root.get(), ps->green.get());
  EXPECT_EQ(c.root->AsText(), "Green");
  EXPECT_EQ(c.type, enumET);
  EXPECT_EQ(ValueText(c.root.get()), "Green");
  EXPECT_EQ(static_cast<TLiteral*>(c.root.get())->Ordinal(), 3);
  // The tree is released first and the context's member read afterwards, which would touch a freed
  // object if the two were shared.
  c.root.reset();
  EXPECT_EQ(ps->green->AsText(), "Green");
}

TEST_F(ParserTest, KeywordIndexesFollowTheLoadedSet) {
  // With this set loaded, true and div are no longer keywords and are looked up as ordinary names,
  // which fails. The guard puts the previous set back at the end of the test.
  KeywordsScope plain("DEFAULT");
  EXPECT_EQ(Parse("true").message, Unknown("true"));
  EXPECT_EQ(Parse("x div 2").message, Unknown("div"));
}

TEST_F(ParserTest, AParserIsReusable) {
  TExpProcessor parser(&db);
  TStringScaner sc(0xE000);
  sc.SetText("1 +");
  // The failing parse returns null, so there is nothing to own. The second parse on the same
  // parser and scanner must start clean and must also reset the message.
  EXPECT_EQ(parser.Parse(sc, 0), nullptr);
  EXPECT_EQ(parser.Message(), "Неверное выражение");
  sc.SetText("(x + 1) * 2");
  Owned<TExpression> root = parser.ParseOwned(sc, 0);
  ASSERT_TRUE(root);
  EXPECT_EQ(parser.Message(), "");
  EXPECT_EQ(root->AsText(), "(x+1)*2");
}

// Successive parses share their working stacks: a long formula, a parse that fails halfway with
// operands read and one nested in another leave every later parse its own whole tree.
TEST_F(ParserTest, ParsesAfterLongAndFailedOnesAreWhole) {
  // 999 additions to the first 1 give 1000, with a chain of operators long enough to make the
  // working stacks grow.
  std::string sum = "1";
  for (int i = 0; i < 999; ++i) sum += " + 1";
  // The order of the steps matters: each failing text leaves operands half read, and the row after
  // it would give a wrong value or tree if they were still on the stacks. With n = 3, "(n + 1) *
  // (n - 1)" is 4 * 2 = 8.
  const struct {
    std::string text;
    const char* value;  // nullptr: the parse fails
  } steps[] = {
      {sum, "1000"},
      {"n * 2", "6"},
      {"x + (n * (2 +", nullptr},
      {"(n + 1) * (n - 1)", "8"},
      {"if c then n else (n + 1) * 2", "3"},
      {"1 +", nullptr},
      {"n - 1", "2"},
  };
  for (const auto& step : steps) {
    // The conditional is allowed for all steps, so one flag value serves the whole table.
    Parsed p = Parse(step.text, 0x30);
    if (step.value == nullptr) {
      EXPECT_FALSE(p.root) << step.text;
      continue;
    }
    ASSERT_TRUE(p.root) << step.text << ": " << p.message;
    EXPECT_EQ(ValueText(p.root.get()), step.value) << step.text;
  }
}

TEST_F(ParserTest, ParsedTreesStoreAndReload) {
  Parsed p = Parse("(x + v[2]) * 2 - m[1, 2] / 4");
  ASSERT_TRUE(p.root) << p.message;
  p.root->Insert();
  Owned<TExpression> back = TExpression::LoadOwned(&db, p.root->Oid());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->AsText(), p.root->AsText());
  // The value is (2 + 2) * 2 - 2 / 4 = 7.5 before and after storing. Comparing the two trees with
  // each other keeps the test free of how the number is printed.
  EXPECT_EQ(ValueText(back.get()), ValueText(p.root.get()));
}

}  // namespace
}  // namespace tq::testing

namespace tq::testing {
namespace {

// The derivative node reads its d-form through the parser.
TEST_F(ParserTest, ParseDFormThroughTheDerivativeNode) {
  struct Case {
    const char* text;
    const char* printed;  // nullptr: fails with message
    const char* message;  // nullptr: no d-form; "": the undefined-name failure
  };
  // The digits after d are the order, so "d10" gives ten apostrophes and is not read as order 1. A
  // plain "d + 1" is no error: the function returns nothing and lets the caller treat d as a name.
  const Case cases[] = {
      {"d(x)/dt + 1", "x'", nullptr},
      {"d2(v[1])/dt", "v[1]''", nullptr},
      {"d10(x)/dt", "x''''''''''", nullptr},
      {"d + 1", nullptr, nullptr},
      {"d(x+1)/dt", nullptr, "Выражение не может быть аргументом производной"},
      {"d(x)/ds", nullptr, "Неверное задание производной"},
      {"d(x)", nullptr, "Неверное задание производной"},
      {"d(abc)/dt", nullptr, ""},
  };
  for (const Case& c : cases) {
    TStringScaner sc(soCyrillic | soComments | soKeywordAsIs);
    sc.SetText(c.text);
    // The function starts from the current token, so the first one has to be read before the call.
    sc.GetLexem();
    std::string message;
    Owned<TExpression> d;
    try {
      d = Own<TExpression>(ParseDForm(sc, &db));
    } catch (const TunknIdException& e) {
      // The message is taken from the exception's own string, because what() is a C string and
      // would end at the zero character inside the undefined-name text.
      message = e.Message();
    } catch (const TExpError& e) {
      message = e.what();
    }
    if (c.printed != nullptr) {
      ASSERT_TRUE(d) << c.text << ": " << message;
      EXPECT_EQ(d->AsText(), c.printed) << c.text;
      // Here dt is still the current token; the full expression parser goes one step further and
      // leaves the token after it.
      EXPECT_EQ(sc.Lexem().text, "dt") << c.text;
    } else if (c.message == nullptr) {
      EXPECT_FALSE(d) << c.text;
      EXPECT_EQ(message, "") << c.text;
      EXPECT_EQ(sc.Lexem().text, "d") << c.text;  // the name is current again
      EXPECT_EQ(sc.NextLexem().kind, lkPlus) << c.text;
    } else if (*c.message != '\0') {
      EXPECT_EQ(message, c.message) << c.text;
    } else {
      EXPECT_EQ(message, Unknown("abc")) << c.text;
    }
  }
}

}  // namespace
}  // namespace tq::testing
