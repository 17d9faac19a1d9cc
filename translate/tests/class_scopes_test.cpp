// The equation section over the environment's class scope: a local class's section sees the
// variables of its enclosing class, its own of the same name hiding them.
#include <string>

#include <tq/lang/derivative.h>
#include <tq/model/behav_varproc.h>
#include <tq/translate/class_scopes.h>

#include "section_fixture.h"

namespace tq::testing {
namespace {

using namespace std::string_literals;

class EnvironmentScopeSectionTest : public SectionTest {
 protected:
  // The stored tree of the right side of the section's only equation.
  Owned<TExpression> RightSide(TOID cls) {
    TideContinuous s(&db, cls, environment, &prompts);
    s.Load();
    d_List& list = *s.Section().EquationList();
    EXPECT_EQ(list.Count(), 1);
    Owned<TEquation> e = db.FetchOwnedAs<TEquation>(list.GetOIDAt(1));
    return TExpression::LoadOwned(&db, e->RightOid());
  }
  TideClassScopes environment;
};

TEST_F(EnvironmentScopeSectionTest, LocalClassSectionSeesTheEnclosingClassVariables) {
  const TOID outer = MakeClass("Outer", {"y", "z"});
  const TOID outerZ = db.FetchOwnedAs<TActiveDynObjectClass>(outer)->SL()->GetOIDAt(2);
  const TOID outerY = db.FetchOwnedAs<TActiveDynObjectClass>(outer)->SL()->GetOIDAt(1);
  const TOID local = MakeClass("L", {"x", "z"});
  const TOID localZ = db.FetchOwnedAs<TActiveDynObjectClass>(local)->SL()->GetOIDAt(2);
  {
    Owned<TActiveDynObjectClass> l = db.FetchOwnedAs<TActiveDynObjectClass>(local);
    l->Owner()->SetTarget(outer);
    l->Update();
    Owned<TActiveDynObjectClass> o = db.FetchOwnedAs<TActiveDynObjectClass>(outer);
    o->LocalClasses()->Append(l.get());
  }
  SilentModeScope silent;
  TideContinuous section(&db, local, environment, &prompts);
  ASSERT_EQ(section.CompileText({"x' = y + z;"}, message), -1) << message;
  Owned<TExpression> right = RightSide(local);
  ASSERT_NE(right, nullptr);
  Owned<d_Object> y = db.LoadOwned(outerY), z = db.LoadOwned(localZ), hidden = db.LoadOwned(outerZ);
  EXPECT_TRUE(right->RefersTo(y.get()));
  EXPECT_TRUE(right->RefersTo(z.get()));
  EXPECT_FALSE(right->RefersTo(hidden.get()));
  // The section's text reads back through the same scope.
  TideContinuous again(&db, local, environment, &prompts);
  EXPECT_EQ(again.GetText(), (Lines{"  x' = y+z;"}));
  // The stored variables' scope knows no enclosing class.
  StoredScopes stored(&db);
  TideContinuous other(&db, local, stored, &prompts);
  EXPECT_GE(other.CompileText({"x' = y + z;"}, message), 1);
  EXPECT_EQ(message, "Неопределенный идентификатор: y\0y|"s);
}

// A derivative in a chart is allowed where the equation section solves it: the class's own section,
// or that of the continuous activity class of the state it belongs to.
TEST_F(EnvironmentScopeSectionTest, DerivativesAreAskedOfTheSectionThatSolvesThem) {
  const TOID k = MakeClass("K", {"x", "v", "w"});
  const TOID h = MakeClass("H", {});
  auto setKind = [&](TOID id, const char* options) {
    Owned<TActiveDynObjectClass> c = db.FetchOwnedAs<TActiveDynObjectClass>(id);
    c->SetKindCode(options);
    c->Update();
  };
  setKind(k, "CEGI");
  setKind(h, "HEGI");
  {
    SilentModeScope silent;
    TideContinuous section(&db, k, environment, &prompts);
    ASSERT_EQ(section.CompileText({"x' = v;", "v' = -x;"}, message), -1) << message;
  }
  // The state S1 of H does K.
  Owned<TActiveDynObject> activity = MakeOwned<TActiveDynObject>(&db);
  activity->SetNameText("act");
  activity->ClassRef()->SetTarget(k);
  activity->Insert();
  Owned<TBChartNode> s1 = MakeOwned<TBChartNode>(&db);
  s1->SetNameText("S1");
  s1->SetKindCode("O");
  s1->Activity()->SetTarget(activity->Oid());
  s1->Insert();

  TideDerivativeUnknowns systems;
  DerivativeUnknownsScope install(&systems);
  auto allowed = [&](TOID cls, const std::vector<std::string>& name, int order, TBChartNode* state) {
    Owned<TtqADOClass> c = FetchSchemaAs<TtqADOClass>(&db, cls);
    TideBehavVarProc scope(*c, c->Chart());
    scope.EnterState(state);
    d_Object* target = name.size() == 1 ? scope.FindName(name[0]) : scope.FindCompoundName(name);
    EXPECT_NE(target, nullptr);
    Owned<TVarRef> ref = MakeOwned<TVarRef>(&db);
    ref->SetVar(target);
    Owned<TDerivative> d = MakeOwned<TDerivative>(&db);
    d->SetVar(ref.release(), order);
    VarProcessorScope current(&scope);
    try {
      return std::string(scope.IsDerivativeAllowed(d.get()) ? "allowed" : "refused");
    } catch (const TExpError& e) {
      return std::string(e.what());
    }
  };
  struct Row {
    TOID cls;
    std::vector<std::string> name;
    int order;
    bool inState;
    std::string answer;
  } rows[] = {
      {k, {"x"}, 1, false, "allowed"},
      {k, {"v"}, 1, false, "allowed"},
      {k, {"w"}, 1, false, "Производная w' не определена в классе K"},
      {k, {"x"}, 2, false, "Производная x'' не определена в классе K"},
      {h, {"S1", "x"}, 1, true, "allowed"},
      {h, {"S1", "w"}, 1, true, "Производная S1.w' не определена в состоянии S1"},
  };
  for (const Row& r : rows) EXPECT_EQ(allowed(r.cls, r.name, r.order, r.inState ? s1.get() : nullptr), r.answer);
  // Asking writes nothing.
  const auto records = Snapshot();
  EXPECT_EQ(allowed(k, {"x"}, 1, nullptr), "allowed");
  EXPECT_TRUE(Snapshot() == records);
}

}  // namespace
}  // namespace tq::testing
