// The analysis of equation systems: aliases and auxiliary equations, the choice of unknowns, the
// square check, the assignment and the differentiation count, with the system's own messages.
#include "equation_fixture.h"

#include <tq/lang/literal.h>
#include <tq/lang/op_result.h>

namespace tq::testing {
namespace {

class EquationsSetTest : public EquationTest {};

TEST_F(EquationsSetTest, EmptySystemAnalyses) {
  TtqEquationsSet set(&db);
  EXPECT_TRUE(set.Analyse());
  EXPECT_EQ(set.Message(), "");
  EXPECT_TRUE(set.Equations().empty());
  EXPECT_TRUE(set.Variables().empty());
  EXPECT_EQ(set.Differentiations(), 0);
  EXPECT_TRUE(set.GetUnknownObjects().empty());
  EXPECT_TRUE(set.GetIntermediateDerivatives().empty());
}

TEST_F(EquationsSetTest, FirstOrderStateGetsAnAliasAndAnAuxiliaryEquation) {
  TtqEquationsSet set(&db);
  Fill(set, {"x' = -x"});
  ASSERT_TRUE(set.Analyse()) << set.Message();
  EXPECT_EQ(set.GetText(), (Lines{"x' = x';", "x' = -x;"}));
  EXPECT_TRUE(set.Equations()[0]->IsAuxiliary());
  EXPECT_EQ(Texts(set.Variables()), (Lines{"x", "x'"}));
  EXPECT_EQ(EquationVarKind(static_cast<TAnyVarRef*>(set.Variables()[0])), 5);
  EXPECT_EQ(EquationVarKind(static_cast<TAnyVarRef*>(set.Variables()[1])), 4);
  EXPECT_EQ(set.GetSolvedText(), (Lines{"x: x' = x';", "x': x' = -x;"}));
  EXPECT_EQ(set.Differentiations(), 0);
  EXPECT_EQ(set.GetUnknownObjects(), (std::vector<d_Object*>{scope->Object("x")}));
  Owned<TExpression> d = Parse("x'");
  EXPECT_TRUE(set.IsDerivativeSolved(static_cast<TDerivative*>(d.get())));
  // After the analysis the aliases read as primes, and the switch is as it was.
  EXPECT_FALSE(TDerivative::GetAliasText());
}

TEST_F(EquationsSetTest, AlgebraicallyFixedStateIsDifferentiated) {
  TtqEquationsSet set(&db);
  Fill(set, {"x' = y", "x = 1"});
  ASSERT_TRUE(set.Analyse()) << set.Message();
  EXPECT_EQ(set.Differentiations(), 1);
  auto* aux = dynamic_cast<const TtqAuxEquation*>(set.Equations()[0].get());
  ASSERT_NE(aux, nullptr);
  EXPECT_TRUE(aux->Differentiated());
  {
    DerivAsPrimeScope dform(false);
    EXPECT_EQ(set.GetSolvedText(), (Lines{"x': x' = d(x)/dt;", "y: x' = y;", "x: x = 1;"}));
  }
  Owned<TExpression> d = Parse("x'");
  EXPECT_FALSE(set.IsDerivativeSolved(static_cast<TDerivative*>(d.get())));
  Owned<TExpression> other = Parse("y'");
  EXPECT_FALSE(set.IsDerivativeSolved(static_cast<TDerivative*>(other.get())));
}

TEST_F(EquationsSetTest, SecondOrderChainGetsTheMissingFirstDerivative) {
  TtqEquationsSet set(&db);
  Fill(set, {"x'' = -x"});
  ASSERT_TRUE(set.Analyse()) << set.Message();
  EXPECT_EQ(set.GetText(), (Lines{"x' = x';", "x'' = x'';", "x'' = -x;"}));
  EXPECT_EQ(Texts(set.Variables()), (Lines{"x", "x'", "x''"}));
  EXPECT_EQ(set.GetSolvedText(), (Lines{"x: x' = x';", "x': x'' = x'';", "x'': x'' = -x;"}));
  std::vector<TDerivative*> mid = set.GetIntermediateDerivatives();
  ASSERT_EQ(mid.size(), 1u);
  EXPECT_EQ(mid[0]->AsText(), "x'");
  EXPECT_EQ(mid[0]->Order(), 1);
  EXPECT_EQ(set.Differentiations(), 0);
}

// Over- and under-determined and structurally singular systems, with the names of all variables
// met (before the choice) in the brackets.
TEST_F(EquationsSetTest, FailuresSayWhy) {
  struct Case {
    Lines equations;
    std::vector<const char*> unknowns;
    bool declared;
    std::string message;
  };
  const std::string hint = " Попробуйте явно указть набор искомых переменных с помощью оператора UNKNOWN";
  const Case cases[] = {
      {{"x = 1", "x = 2"}, {}, false, "Переопределенная система уравнений для неизвестных [x]"},
      {{"x + y = 0"}, {}, false, "Переопределенная система уравнений для неизвестных [x,y]"},
      {{"x + y + z = 0"}, {"x", "y", "z"}, true, "Недоопределенная система уравнений для неизвестных [x,y,z]"},
      {{"x = 1", "x = 2", "y + z = 0"}, {}, false, "Система уравнений структурно вырождена." + hint},
      {{"x = 1", "x = 2", "y + z = 0"}, {}, true, "Система уравнений структурно вырождена."},
      // Only parameters: nothing to solve for.
      {{"p = 1"}, {}, false, "Переопределенная система уравнений для неизвестных []"},
  };
  for (const Case& c : cases) {
    TtqEquationsSet set(&db);
    Fill(set, c.equations);
    for (const char* u : c.unknowns) set.AddUnknown(scope->Object(u));
    set.SetUnknownsDeclared(c.declared);
    EXPECT_FALSE(set.Analyse()) << c.message;
    EXPECT_EQ(set.Message(), c.message);
    EXPECT_FALSE(set.Analyse());  // once only: the same answer again
    EXPECT_EQ(set.Message(), c.message);
  }
}

// Every equation takes its earliest unknown that still leaves a complete assignment.
TEST_F(EquationsSetTest, AssignmentFollowsTheOrderOfEquationsAndVariables) {
  struct Case {
    Lines equations;
    Lines solved;
  };
  const Case cases[] = {
      {{"x + y = 1", "x + y = 2"}, {"x: x+y = 1;", "y: x+y = 2;"}},
      {{"y + x = 1", "x = 2"}, {"y: y+x = 1;", "x: x = 2;"}},
      {{"x + y + z = 0", "y = z", "x + z = 1"}, {"x: x+y+z = 0;", "y: y = z;", "z: x+z = 1;"}},
      {{"x + y + z = 0", "x = 1", "x + y = 2"}, {"z: x+y+z = 0;", "x: x = 1;", "y: x+y = 2;"}},
  };
  for (const Case& c : cases) {
    TtqEquationsSet set(&db);
    Fill(set, c.equations);
    ASSERT_TRUE(set.Analyse()) << set.Message();
    EXPECT_EQ(set.GetSolvedText(), c.solved);
  }
}

// The fallback rules: declared unknowns, all variables, the states, then the plain left sides.
TEST_F(EquationsSetTest, FallbackRulesChooseTheUnknowns) {
  struct Case {
    Lines equations;
    std::vector<const char*> unknowns;
    std::vector<const char*> chosen;
    Lines solved;
  };
  const Case cases[] = {
      // X itself; y stays known.
      {{"x = y"}, {"x"}, {"x"}, {"x: x = y;"}},
      // Declared unknowns that occur nowhere are dropped before the count.
      {{"x = y"}, {"w", "x"}, {"x"}, {"x: x = y;"}},
      // Every variable.
      {{"x + y = 0", "x = 1"}, {}, {"x", "y"}, {"y: x+y = 0;", "x: x = 1;"}},
      // The states: y is taken as known.
      {{"x' = y"}, {}, {"x"}, {"x: x' = x';", "x': x' = y;"}},
      // The states and then the plain left sides: z, while y is known.
      {{"x' = y", "z = y + x"}, {}, {"x", "z"}, {"x: x' = x';", "x': x' = y;", "z: z = y+x;"}},
  };
  for (const Case& c : cases) {
    TtqEquationsSet set(&db);
    Fill(set, c.equations);
    for (const char* u : c.unknowns) set.AddUnknown(scope->Object(u));
    ASSERT_TRUE(set.Analyse()) << set.Message();
    std::vector<d_Object*> expected;
    for (const char* u : c.chosen) expected.push_back(scope->Object(u));
    EXPECT_EQ(set.GetUnknownObjects(), expected);
    EXPECT_EQ(set.GetSolvedText(), c.solved);
  }
}

TEST_F(EquationsSetTest, ChooserDecidesWhenNoRuleDoes) {
  ScriptedPrompts prompts;
  prompts.pick = [](TtqExpList& free, TtqExpList& chosen) { MoveToChosen(free, chosen, "y"); };
  TtqEquationsSet set(&db);
  set.SetChooser(PromptsChooser(prompts));
  Fill(set, {"x + y = 0"});
  ASSERT_TRUE(set.Analyse()) << set.Message();
  ASSERT_EQ(prompts.calls.size(), 1u);
  EXPECT_EQ(prompts.calls[0].free, (Lines{"x", "y"}));
  EXPECT_EQ(prompts.calls[0].chosen, Lines{});
  EXPECT_EQ(prompts.calls[0].count, 1);
  EXPECT_EQ(set.GetUnknownObjects(), (std::vector<d_Object*>{scope->Object("y")}));
  EXPECT_EQ(set.GetSolvedText(), Lines{"y: x+y = 0;"});

  // Declined: the count stays that of the declared unknowns and the aliases.
  ScriptedPrompts no;
  no.confirm = false;
  TtqEquationsSet declined(&db);
  declined.SetChooser(PromptsChooser(no));
  Fill(declined, {"x + y = 0"});
  EXPECT_FALSE(declined.Analyse());
  EXPECT_EQ(declined.Message(), "Переопределенная система уравнений для неизвестных [x,y]");
  EXPECT_EQ(no.calls.size(), 1u);
}

// A declared unknown is offered as chosen only; a variable picked twice, or an entry that was never
// offered, is dropped from the answer.
TEST_F(EquationsSetTest, ChooserAnswerHoldsEachOfferedVariableOnce) {
  ScriptedPrompts prompts;
  Owned<TExpression> foreign = Parse("w");
  prompts.pick = [&](TtqExpList& free, TtqExpList& chosen) {
    chosen.push_back(chosen.front());  // x again
    chosen.push_back(foreign.get());
    MoveToChosen(free, chosen, "y");
  };
  TtqEquationsSet set(&db);
  set.SetChooser(PromptsChooser(prompts));
  Fill(set, {"x + y + z = 0", "x + y = 1"});
  set.AddUnknown(scope->Object("x"));
  ASSERT_TRUE(set.Analyse()) << set.Message();
  ASSERT_EQ(prompts.calls.size(), 1u);
  EXPECT_EQ(prompts.calls[0].free, (Lines{"y", "z"}));
  EXPECT_EQ(prompts.calls[0].chosen, Lines{"x"});
  EXPECT_EQ(prompts.calls[0].count, 2);
  EXPECT_EQ(set.GetUnknownObjects(), (std::vector<d_Object*>{scope->Object("x"), scope->Object("y")}));
  EXPECT_EQ(set.GetSolvedText(), (Lines{"x: x+y+z = 0;", "y: x+y = 1;"}));
}

TEST_F(EquationsSetTest, DeclaringAnUnknownTwiceAddsNothing) {
  TtqEquationsSet set(&db);
  Fill(set, {"x + y = 0"});
  EXPECT_TRUE(set.AddUnknown(scope->Object("x")));
  EXPECT_FALSE(set.AddUnknown(scope->Object("x")));
  EXPECT_FALSE(set.AddUnknown(nullptr));
  EXPECT_EQ(set.ExplicitUnknowns().size(), 1u);
  ASSERT_TRUE(set.Analyse()) << set.Message();
  EXPECT_EQ(set.GetSolvedText(), Lines{"x: x+y = 0;"});
}

TEST_F(EquationsSetTest, AskUnknownsOffersTheVariablesWithoutAnalysing) {
  ScriptedPrompts prompts;
  prompts.pick = [](TtqExpList& free, TtqExpList& chosen) { MoveToChosen(free, chosen, "z"); };
  TtqEquationsSet set(&db);
  set.SetChooser(PromptsChooser(prompts));
  Fill(set, {"x + y = z", "p = x"});
  set.AddUnknown(scope->Object("x"));
  set.AddUnknown(scope->Object("w"));  // occurs nowhere: not preselected
  ASSERT_TRUE(set.AskUnknowns());
  ASSERT_EQ(prompts.calls.size(), 1u);
  EXPECT_EQ(prompts.calls[0].free, (Lines{"y", "z"}));
  EXPECT_EQ(prompts.calls[0].chosen, Lines{"x"});
  EXPECT_EQ(prompts.calls[0].count, 2);
  EXPECT_EQ(set.GetUnknownObjects(), (std::vector<d_Object*>{scope->Object("x"), scope->Object("z")}));

  TtqEquationsSet noChooser(&db);
  Fill(noChooser, {"x = 1"});
  EXPECT_FALSE(noChooser.AskUnknowns());
}

// a.y and b.y are two variables; an instance's input a.u is to be found by the enclosing class.
TEST_F(EquationsSetTest, QualifiedNamesOfInstances) {
  scope->AddInstance("a");
  scope->AddInstance("b");
  {
    TtqEquationsSet set(&db);
    Fill(set, {"a.y + b.y = 0", "a.y = 1"});
    ASSERT_TRUE(set.Analyse()) << set.Message();
    EXPECT_EQ(Texts(set.Variables()), (Lines{"a.y", "b.y"}));
    EXPECT_EQ(set.GetSolvedText(), (Lines{"b.y: a.y+b.y = 0;", "a.y: a.y = 1;"}));
  }
  {
    TtqEquationsSet set(&db);
    Fill(set, {"a.u = b.y + a.p"});
    ASSERT_TRUE(set.AddUnknown(scope->Qualified("a", "u")));
    set.SetUnknownsDeclared(true);
    ASSERT_TRUE(set.Analyse()) << set.Message();
    EXPECT_EQ(Texts(set.Variables()), Lines{"a.u"});
    EXPECT_EQ(set.GetSolvedText(), Lines{"a.u: a.u = b.y+a.p;"});
    EXPECT_EQ(set.GetUnknownObjects(), (std::vector<d_Object*>{scope->Qualified("a", "u")}));
  }
  {
    // States of two instances' outputs are two chains.
    TtqEquationsSet set(&db);
    Fill(set, {"a.y' = -a.y", "b.y' = a.y"});
    ASSERT_TRUE(set.Analyse()) << set.Message();
    EXPECT_EQ(set.Equations().size(), 4u);
    EXPECT_EQ(Texts(set.Variables()), (Lines{"a.y", "a.y'", "b.y", "b.y'"}));
  }
}

// Damaged trees give a message, never a crash: a derivative without a variable or of an order no
// stored derivative can have, and a node whose replacement fails half-way.
TEST_F(EquationsSetTest, DamagedTreesGiveAMessage) {
  auto derivative = [&](std::int32_t order, bool withRef) {
    Owned<TDerivative> d = MakeOwned<TDerivative>(&db);
    if (withRef) {
      Owned<TVarRef> r = MakeOwned<TVarRef>(&db);
      r->SetVar(scope->Object("x"));
      d->SetVar(r.release(), order);
    }
    return Owned<TExpression>(d.release());
  };
  struct Case {
    std::int32_t order;
    bool withRef;
  };
  for (const Case& c : {Case{1, false}, Case{0, true}, Case{256, true}, Case{-3, true}}) {
    TtqEquationsSet set(&db);
    set.AddEquation(derivative(c.order, c.withRef), Parse("x"));
    EXPECT_FALSE(set.Analyse());
    EXPECT_EQ(set.Message(), "Неверное задание производной") << c.order;
  }
  // An order as high as a stored one can be is still analysed: one alias per order.
  {
    TtqEquationsSet set(&db);
    set.AddEquation(derivative(TtqEquationsSet::MaxDerivativeOrder, true), Parse("-x"));
    ASSERT_TRUE(set.Analyse()) << set.Message();
    EXPECT_EQ(set.Equations().size(), 256u);
  }
  // x' + [] (a matrix literal that never got its elements): the replacement raises after x' has
  // been replaced in the other operand.
  {
    Owned<TOpResult> sum = MakeOwned<TOpResult>(&db);
    sum->SetParts(op::Add, derivative(1, true).release(), MakeOwned<TMatrix>(&db).release());
    TtqEquationsSet set(&db);
    set.AddEquation(Owned<TExpression>(sum.release()), Parse("x' + y"));
    EXPECT_FALSE(set.Analyse());
    EXPECT_EQ(set.Message(), "Неверная матрица");
  }
}

// A side that is one long chain of operators, with the derivative at its deepest point: analysed and
// released without a stack frame per operator.
TEST_F(EquationsSetTest, LongOperatorChainsNeedNoStack) {
  auto ref = [&](const char* name) {
    Owned<TVarRef> r = MakeOwned<TVarRef>(&db);
    r->SetVar(scope->Object(name));
    return r.release();
  };
  Owned<TDerivative> d = MakeOwned<TDerivative>(&db);
  d->SetVar(ref("x"), 1);
  TExpression* chain = d.release();
  for (int i = 0; i < 200000; ++i) {
    Owned<TOpResult> sum = MakeOwned<TOpResult>(&db);
    sum->SetParts(op::Add, chain, ref(i % 2 == 0 ? "y" : "z"));
    chain = sum.release();
  }
  TtqEquationsSet set(&db);
  set.AddEquation(Owned<TExpression>(chain), Parse("0"));
  ASSERT_TRUE(set.Analyse()) << set.Message();
  EXPECT_EQ(Texts(set.Variables()), (Lines{"x", "x'"}));
  EXPECT_EQ(set.Equations()[0]->GetText(), "x' = x';");
  Owned<TExpression> x1 = Parse("x'");
  EXPECT_TRUE(set.IsDerivativeSolved(static_cast<TDerivative*>(x1.get())));
}

TEST_F(EquationsSetTest, TypesMatchOfTheTwoSides) {
  Owned<TExpression> x = Parse("x"), zero = Parse("0"), one = Parse("1"), str = Parse("\"a\"");
  EXPECT_TRUE(TtqEquation::TypesMatch(x.get(), one.get()));
  EXPECT_TRUE(TtqEquation::TypesMatch(str.get(), zero.get()));
  EXPECT_FALSE(TtqEquation::TypesMatch(x.get(), str.get()));
  EXPECT_FALSE(TtqEquation::TypesMatch(nullptr, x.get()));
}

}  // namespace
}  // namespace tq::testing
