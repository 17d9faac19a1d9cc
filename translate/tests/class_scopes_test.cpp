// The equation section over the environment's class scope: a local class's section sees the
// variables of its enclosing class, its own of the same name hiding them.
#include <string>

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

}  // namespace
}  // namespace tq::testing
