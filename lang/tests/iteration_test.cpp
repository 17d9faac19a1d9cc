/*
 * Builds iteration literals, conditionals and derivatives node by node and checks what they
 * evaluate to, print, report as type and keep in the database. A tree grows from raw pointers that
 * the parent node takes over, and Own wraps the root, so one handle frees the whole. Evaluation
 * and checks go through the fixture's scope, where iteration parameters live briefly as locals and
 * a flag permits derivatives. The storage tests insert a tree first, then load or copy it and
 * compare the texts.
 */
#include <gtest/gtest.h>

#include <tq/base/kinds.h>

#include "op_fixture.h"

namespace tq::optest {
namespace {

using namespace op;

class IterationTest : public OpTest {
 protected:
  // [ for i in l1..h1 | body(i) ] or with a second parameter j.
  TIteration* Iter(const std::string& l1, const std::string& h1, std::function<TExpression*(TIterParam*)> body) {
    // The parameter has to exist before the body is built, because the callback makes references
    // to this very node.
    TIterParam* i = Param("i");
    auto* it = new TIteration(db());
    it->AfterCreate();
    it->SetParts(i, Num(l1), Num(h1), nullptr, nullptr, nullptr, body(i));
    return it;
  }
  TIteration* Iter2(const std::string& l1, const std::string& h1, const std::string& l2, const std::string& h2,
                    std::function<TExpression*(TIterParam*, TIterParam*)> body) {
    TIterParam* i = Param("i");
    TIterParam* j = Param("j");
    auto* it = new TIteration(db());
    it->AfterCreate();
    // The first parameter counts rows and the second columns, so h1 and h2 become the matrix
    // sizes.
    it->SetParts(i, Num(l1), Num(h1), j, Num(l2), Num(h2), body(i, j));
    return it;
  }
};

TEST_F(IterationTest, MatricesFollowTheUpperBoundsAndStayZeroBelowTheLowerOnes) {
  Node m = Own(static_cast<TExpression*>(
      Iter2("1", "3", "1", "2", [&](TIterParam* i, TIterParam* j) { return Op(Mul, ParamRef(i), ParamRef(j)); })));
  EXPECT_EQ(ValueText(m.get()), "[1,2; 2,4; 3,6]");
  EXPECT_EQ(m->AsText(), "[ for i in 1..3, j in 1..2 | i*j ]");
  EXPECT_EQ(m->GetExpType(), matrixET);
  TypeDefPtr d = m->GetTypeDef();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->GetExpType(), matrixET);
  EXPECT_EQ(d->Rows(), 3);
  EXPECT_EQ(d->Cols(), 2);

  Node v = Own(static_cast<TExpression*>(Iter("3", "5", [&](TIterParam* i) { return ParamRef(i); })));
  // The value for i goes to row i, not to the next free row. With 3..5 there are five rows, and
  // rows 1 and 2 keep their zeros.
  EXPECT_EQ(ValueText(v.get()), "[0; 0; 3; 4; 5]");
  EXPECT_EQ(v->AsText(), "[ for i in 3..5 | i ]");
  EXPECT_EQ(v->GetExpType(), vectorET);
  TypeDefPtr vd = v->GetTypeDef();
  EXPECT_EQ(vd->Rows(), 5);
  EXPECT_EQ(vd->Cols(), 1);

  // 2 x 3 with distinct elements: a row/column slip shows.
  Node r = Own(static_cast<TExpression*>(Iter2("1", "2", "1", "3", [&](TIterParam* i, TIterParam* j) {
    return Op(Add, Op(Mul, Num("10"), ParamRef(i)), ParamRef(j));
  })));
  EXPECT_EQ(ValueText(r.get()), "[11,12,13; 21,22,23]");
}

TEST_F(IterationTest, TheParametersAreLocalNamesOnlyWhileTheLiteralRuns) {
  Node v = Own(static_cast<TExpression*>(Iter("1", "3", [&](TIterParam* i) { return ParamRef(i); })));
  EXPECT_EQ(scope().FindName("i"), nullptr);
  EXPECT_EQ(ValueText(v.get()), "[1; 2; 3]");
  EXPECT_EQ(scope().FindName("i"), nullptr);
  EXPECT_EQ(v->AsText(), "[ for i in 1..3 | i ]");
  EXPECT_EQ(scope().FindName("i"), nullptr);
  EXPECT_TRUE(scope().Locals().empty());
  // Also when the body fails.
  Node failing = Own(static_cast<TExpression*>(
      Iter("1", "3", [&](TIterParam* i) { return Op(Div, Num("1"), Op(Sub, ParamRef(i), Num("2"))); })));
  // 1/(i-2) is -1 for i = 1 and fails at i = 2, so the exception leaves the loop halfway, and the
  // local name has to be removed on that path too.
  EXPECT_THROW(failing->Evaluate(), EDivByZero);
  EXPECT_TRUE(scope().Locals().empty());
}

TEST_F(IterationTest, UndefinedAndMissingValues) {
  // A bare TExpression serves as the undefined node. release() hands the raw pointer to the
  // conditional that takes it as a branch.
  auto undefined = [&] { return MakeOwned<TExpression>(db()).release(); };
  // Undefined for the last element only, and for an earlier one: unassigned either way.
  for (const char* at : {"3", "1"}) {
    // With 3 the elements 1 and 2 are defined and the undefined one comes last; with 1 it comes
    // first, and the defined ones after it must not bring the result back.
    Node v = Own(static_cast<TExpression*>(
        Iter("1", "3", [&](TIterParam* i) { return If(Op(Equal, ParamRef(i), Num(at)), undefined(), ParamRef(i)); })));
    ValuePtr value = v->Evaluate();
    ASSERT_TRUE(value) << at;
    EXPECT_TRUE(value->IsEmpty()) << at;
  }
  // A string element has no value; so has a literal without its first parameter.
  Node s = Own(static_cast<TExpression*>(Iter("1", "2", [&](TIterParam*) { return Str("a"); })));
  EXPECT_EQ(ValueText(s.get()), "nil");
  // SetParts is never called on this node, so it has neither parameter nor body. Evaluating,
  // typing and checking it must still answer without an exception.
  Node empty = Own(MakeOwned<TIteration>(db()).release());
  EXPECT_EQ(ValueText(empty.get()), "nil");
  EXPECT_EQ(empty->GetExpType(), errorET);
  EXPECT_FALSE(empty->Check());
}

TEST_F(IterationTest, CheckWantsIntegerBounds) {
  Node ok = Own(static_cast<TExpression*>(Iter("1", "3", [&](TIterParam* i) { return ParamRef(i); })));
  EXPECT_TRUE(ok->Check());
  Node real = Own(static_cast<TExpression*>(Iter("1", "3.5", [&](TIterParam* i) { return ParamRef(i); })));
  EXPECT_FALSE(real->Check());
  // The body is not checked here.
  Node bad = Own(static_cast<TExpression*>(Iter("1", "3", [&](TIterParam*) { return Op(Add, Var("w"), Var("u")); })));
  EXPECT_TRUE(bad->Check());
}

TEST_F(IterationTest, StoredLiteralsRoundTrip) {
  // j takes the single value 2, yet the definition below has two columns: the size follows the
  // upper bound, and it survives loading.
  Node m = Own(static_cast<TExpression*>(
      Iter2("1", "3", "2", "2", [&](TIterParam* i, TIterParam* j) { return Op(Mul, ParamRef(i), ParamRef(j)); })));
  m->Insert();
  Node loaded = TExpression::LoadOwned(db(), m->Oid());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->AsText(), "[ for i in 1..3, j in 2..2 | i*j ]");
  EXPECT_TRUE(loaded->Check());
  TypeDefPtr d = loaded->GetTypeDef();
  EXPECT_EQ(d->Rows(), 3);
  EXPECT_EQ(d->Cols(), 2);
  loaded.reset();
  m->Delete();
  EXPECT_FALSE(TExpression::LoadOwned(db(), m->Oid()));
}

TEST_F(IterationTest, ACopyHasParametersOfItsOwn) {
  auto* source = Iter2("1", "2", "1", "3", [&](TIterParam* i, TIterParam* j) {
    return Op(Add, Op(Mul, Num("10"), ParamRef(i)), ParamRef(j));
  });
  Node m = Own(static_cast<TExpression*>(source));
  m->Insert();
  Node copy = Own(m->CopyInto(db()));
  Node clone = Own(m->CloneStored());
  for (TExpression* e : {copy.get(), clone.get()}) {
    auto* c = static_cast<TIteration*>(e);
    // Different pointers prove separate nodes in memory, different identifiers separate records. A
    // shared record would vanish with the source's deletion below.
    EXPECT_NE(c->Param1(), source->Param1());
    EXPECT_NE(c->Param1()->Oid(), source->Param1()->Oid());
    EXPECT_NE(c->Param2()->Oid(), source->Param2()->Oid());
    EXPECT_EQ(ValueText(e), "[11,12,13; 21,22,23]");
  }
  // The source's parameters were never touched by the copies' evaluation.
  EXPECT_EQ(ValueText(m.get()), "[11,12,13; 21,22,23]");
  // Deleting the source leaves the stored copies whole.
  m->Delete();
  for (TExpression* e : {copy.get(), clone.get()}) {
    Node loaded = TExpression::LoadOwned(db(), e->Oid());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->AsText(), "[ for i in 1..2, j in 1..3 | 10*i+j ]");
  }
}

// The conditional's type has to hold either branch: 1 and 2 stay byteET, 300 exceeds 255 and lifts
// the pair to shortET, 2.5 makes it doubleET, and a character beside a string gives stringET.
TEST_F(OpTest, ConditionalTypes) {
  struct Case {
    std::function<TExpression*()> tree;
    TExpType type;
  } cases[] = {
      {[&] { return If(Var("c"), Num("1"), Num("2.5")); }, doubleET},
      {[&] { return If(Var("c"), Num("1"), Num("2")); }, byteET},
      {[&] { return If(Var("c"), Num("1"), Num("300")); }, shortET},
      {[&] { return If(Var("c"), Var("v"), Var("m")); }, matrixET},
      {[&] { return If(Var("c"), Lit(charET, "a"), Lit(charET, "b")); }, charET},
      {[&] { return If(Var("c"), Lit(charET, "a"), Str("b")); }, stringET},
      {[&] { return If(Var("c"), Var("c"), Lit(booleanET, "false")); }, booleanET},
  };
  for (const auto& c : cases) {
    Node tree = Own(c.tree());
    EXPECT_EQ(ExpTypeName(tree->GetExpType()), ExpTypeName(c.type)) << tree->AsText();
  }
  auto m3 = [&] { return Mat(3, 3, {"1", "2", "3", "4", "5", "6", "7", "8", "9"}); };
  Node same = Own(static_cast<TExpression*>(If(Var("c"), m3(), m3())));
  TypeDefPtr d = same->GetTypeDef();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->GetExpType(), matrixET);
  EXPECT_EQ(d->Rows(), 3);
  EXPECT_EQ(d->Cols(), 3);
  Node differ = Own(static_cast<TExpression*>(If(Var("c"), m3(), Var("m"))));
  // Without a common size there is still a definition, marked as open in size; a null one is what
  // the scalar branches below give.
  TypeDefPtr o = differ->GetTypeDef();
  ASSERT_TRUE(o);
  EXPECT_TRUE(o->IsSizeOpen());
  Node scalar = Own(static_cast<TExpression*>(If(Var("c"), Num("1"), Num("2"))));
  EXPECT_FALSE(scalar->GetTypeDef());
}

TEST_F(OpTest, ConditionalValuesTextAndProtocol) {
  Node t = Own(static_cast<TExpression*>(If(Op(Greater, Var("a"), Num("0")), Var("b"), Var("n"))));
  EXPECT_EQ(t->AsText(), "(if a>0 then b else n)");
  EXPECT_EQ(ValueText(t.get()), "2");
  Node f = Own(static_cast<TExpression*>(If(Op(Less, Var("a"), Num("0")), Var("b"), Var("n"))));
  EXPECT_EQ(ValueText(f.get()), "3");
  TtqExpList vars;
  Node abc = Own(static_cast<TExpression*>(If(Op(Greater, Var("a"), Num("0")), Var("b"), Var("c"))));
  abc->CollectVars(vars);
  ASSERT_EQ(vars.size(), 3u);
  EXPECT_EQ(vars[0]->AsText(), "a");
  EXPECT_EQ(vars[1]->AsText(), "b");
  EXPECT_EQ(vars[2]->AsText(), "c");
  EXPECT_TRUE(abc->RefersTo(scope().Var("c")));
  // An undefined condition gives an unassigned value.
  Node u = Own(static_cast<TExpression*>(If(MakeOwned<TExpression>(db()).release(), Num("1"), Num("2"))));
  ValuePtr v = u->Evaluate();
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->IsEmpty());
  // CheckType asks both branches.
  Node mixed = Own(static_cast<TExpression*>(If(Var("c"), Num("1"), Num("2.5"))));
  // 1 alone would not rule out integerET, but 2.5 does, so the answer has to come from both
  // branches together.
  EXPECT_TRUE(mixed->CheckType(doubleET, nullptr));
  EXPECT_FALSE(mixed->CheckType(integerET, nullptr));
  // Stored and loaded.
  Node stored = Own(static_cast<TExpression*>(If(Op(Greater, Num("2"), Num("1")), Num("5"), Num("6"))));
  stored->Insert();
  Node loaded = TExpression::LoadOwned(db(), stored->Oid());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->AsText(), "(if 2>1 then 5 else 6)");
  EXPECT_EQ(ValueText(loaded.get()), "5");
  Node clone = Own(loaded->CloneStored());
  EXPECT_EQ(clone->AsText(), "(if 2>1 then 5 else 6)");
}

// An order of 0 means the name is no derivative name. A bare d counts as 1; digits must follow d
// directly, without a leading zero and with nothing after them, so d10 is 10 while d02 and d2x are
// 0. A number too large for int also gives 0 instead of wrapping.
TEST(Derivative, OrderOfName) {
  struct Case {
    const char* name;
    int order;
  } cases[] = {{"d", 1}, {"d2", 2},  {"d10", 10}, {"d02", 0},          {"dx", 0},
               {"D", 0}, {"d2x", 0}, {"", 0},     {"d99999999999", 0}, {"x", 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(TDerivative::OrderOfName(c.name), c.order) << c.name;
    EXPECT_EQ(TDerivative::IsDerivName(c.name), c.order > 0) << c.name;
  }
}

TEST_F(OpTest, DerivativesTextChecksAndAliases) {
  Node x2 = Own(static_cast<TExpression*>(Deriv("x", 2)));
  EXPECT_EQ(x2->AsText(), "x''");
  {
    // The notation switches while this object lives and returns to primes at the closing brace, as
    // the x'' printed by the alias below shows. In the d-form, order 1 is written without a
    // number.
    DerivAsPrimeScope off(false);
    EXPECT_EQ(x2->AsText(), "d2(x)/dt");
    Node x1 = Own(static_cast<TExpression*>(Deriv("x", 1)));
    EXPECT_EQ(x1->AsText(), "d(x)/dt");
  }
  EXPECT_EQ(ValueText(x2.get()), "0.000");
  EXPECT_EQ(x2->GetExpType(), doubleET);
  EXPECT_TRUE(x2->Check());
  // Check depends on the scope's permission: the counter shows that the scope has been asked by
  // now, and the flag then turns the answer for the same node.
  EXPECT_GT(scope().derivativeQuestions, 0);
  scope().allowDerivatives = false;
  EXPECT_FALSE(x2->Check());
  scope().allowDerivatives = true;
  Node x3 = Own(static_cast<TExpression*>(Deriv("x", 3)));
  EXPECT_FALSE(x3->Check());
  EXPECT_FALSE(x3->IsConstant());

  auto* d = static_cast<TDerivative*>(x2.get());
  EXPECT_EQ(d->VarRef()->RoleMark(), 5);
  Owned<TDerivAliasVar> alias = MakeOwned<TDerivAliasVar>(db());
  EXPECT_EQ(alias->AsText(), "?");
  // The alias just points at the derivative. x2 keeps owning it and is declared earlier, so it is
  // destroyed after the alias.
  alias->SetDerivative(d);
  EXPECT_EQ(alias->AsText(), "x''");
  {
    AliasTextScope on(true);
    EXPECT_EQ(alias->AsText(), "__dd_x");
    Owned<TDerivAliasVar> none = MakeOwned<TDerivAliasVar>(db());
    EXPECT_EQ(none->AsText(), "__");
  }
  EXPECT_EQ(alias->GetExpType(), doubleET);
  EXPECT_EQ(ValueText(alias.get()), "0.000");
  EXPECT_FALSE(alias->CopyInto(db()));  // never stored
}

TEST_F(OpTest, DerivativesCompareByOrderAndVariable) {
  Node a = Own(static_cast<TExpression*>(Deriv("x", 1)));
  Node b = Own(static_cast<TExpression*>(Deriv("x", 1)));
  Node c = Own(static_cast<TExpression*>(Deriv("x", 2)));
  Node d = Own(static_cast<TExpression*>(Deriv("y", 1)));
  EXPECT_TRUE(a->IsEqual(b.get()));
  EXPECT_FALSE(a->IsEqual(c.get()));
  EXPECT_FALSE(a->IsEqual(d.get()));
  Node sum = Own(Op(Add, Op(Mul, Deriv("x", 1), Deriv("y", 1)), Op(Sub, Deriv("x", 1), Deriv("x", 2))));
  TtqExpList list;
  sum->CollectDerivatives(list);
  // Four occurrences give three entries: the second x' is dropped as equal to the first, and the
  // order is that of first appearance.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]->AsText(), "x'");
  EXPECT_EQ(list[1]->AsText(), "y'");
  EXPECT_EQ(list[2]->AsText(), "x''");
  // c and d are separate nodes outside the tree, so they are found by equality and not by address.
  // Positions count from 0.
  EXPECT_TRUE(ExpListContains(list, c.get()));
  EXPECT_EQ(ExpListIndexOf(list, d.get()), 1);
  Node z = Own(Num("1"));
  EXPECT_EQ(ExpListIndexOf(list, z.get()), -1);
  // A null entry is stepped over but keeps its position, so the match is at 1.
  TtqExpList withNil{nullptr, a.get()};
  EXPECT_EQ(ExpListIndexOf(withNil, b.get()), 1);
  // A derivative equal to the one replaced goes as a whole (the slot takes the replacement over).
  Node five = Own(Num("5"));
  // After the call the tree owns five, so the handle must let go or the node would be freed twice.
  // The root stays the same because the match lies below it.
  TExpression* root = sum->Replace(c.get(), five.get());
  five.release();
  EXPECT_EQ(root, sum.get());
  EXPECT_EQ(sum->AsText(), "x'*y'+x'-5");
}

TEST_F(OpTest, StoredDerivativesKeepTheirReferenceAndOrder) {
  // A reference to a stored target: the scope's variables are not stored, so use an iteration
  // parameter's stored name as the target.
  Owned<TIterParam> p = Own(Param("q"));
  p->Insert();
  auto* ref = ParamRef(p.get());
  auto* der = new TDerivative(db());
  der->AfterCreate();
  der->SetVar(ref, 2);
  Node tree = Own(Op(Pow, der, Num("2")));
  tree->Insert();
  Node loaded = TExpression::LoadOwned(db(), tree->Oid());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->AsText(), "(q'')**2");
  // A copy in the same base has a reference node of its own.
  TOID copyId = TExpression::CopyStored(db(), tree->Oid());
  Node copy = TExpression::LoadOwned(db(), copyId);
  ASSERT_TRUE(copy);
  auto* c = static_cast<TDerivative*>(static_cast<TOpResult*>(copy.get())->Left());
  auto* o = static_cast<TDerivative*>(static_cast<TOpResult*>(loaded.get())->Left());
  EXPECT_NE(c->VarRefOid(), o->VarRefOid());
  // Deleting the copy also removes its reference node. Were that node shared, the original could
  // no longer be loaded whole.
  copy->Delete();
  Node again = TExpression::LoadOwned(db(), tree->Oid());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->AsText(), "(q'')**2");
}

// The parser installs the reader of the d-form; "d" without "(" stays an ordinary name.
TEST_F(OpTest, TheDFormIsReadByTheParser) {
  TStringScaner scanner(0);
  scanner.SetSource("d + 1");
  // ParseDForm starts from the current lexeme, so one has to be read first. On refusal it leaves d
  // in place, and the caller can go on with it as a name.
  scanner.GetLexem();
  EXPECT_EQ(ParseDForm(scanner, db()), nullptr);
  EXPECT_EQ(scanner.Lexem().text, "d");
}

}  // namespace
}  // namespace tq::optest
