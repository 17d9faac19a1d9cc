// Assignments to qualified names in a chart's actions: a variable of a state's activity
// ("S.v := ...") is stored as a qualified node of the state and the variable, with the variable's
// type deciding what may be assigned.
#include <gtest/gtest.h>

#include <tq/lang/varref.h>
#include <tq/model/behav_varproc.h>
#include <tq/model/statements.h>

#include "class_writer_fixture.h"

namespace tq::testing {
namespace {

TEST_F(WriterTest, AVariableOfAStatesActivityIsAssignedThroughItsQualifiedName) {
  const TOID fall = NewClass("Fall", "CEGI");
  const TOID v = Var<TState>(fall, "v", "0");
  const TOID ball = NewClass("Ball", "HEGI");
  const TOID flying = State(ball, "Flying");
  const TOID activity = Activity(ball, "", fall, {});
  Change<TBChartNode>(flying, [&](TBChartNode& n) { n.Activity()->SetTarget(activity); });
  const TOID bounce = Transition(ball, "Bounce", "NU", flying, flying);

  Owned<TtqADOClass> model = Get<TtqADOClass>(ball);
  TideBehavVarProc scope(*model, model->Chart());
  Owned<TBChartNode> state = Get<TBChartNode>(flying);
  scope.EnterState(state.get());
  Owned<TTransition> t = Get<TTransition>(bounce);
  TAlgStmProc proc(&scope);
  ASSERT_TRUE(proc.ParseText(t->Actions(), "Flying.v := -0.8*Flying.v;")) << proc.Message();
  ASSERT_EQ(t->Actions()->Count(), 1);
  Owned<TAssignStm> assign = Get<TAssignStm>(t->Actions()->GetOIDAt(1));
  Owned<TExpression> target = TExpression::LoadOwned(&db, assign->Target()->GetTarget());
  auto* q = dynamic_cast<TQuaVar*>(target.get());
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->OwnerOid(), flying);
  EXPECT_EQ(q->TargetOid(), v);
  // The member's type is known: a value of another type is refused at its end.
  EXPECT_FALSE(proc.ParseText(t->Actions(), "Flying.v := true;"));
  EXPECT_EQ(proc.Message(), AlgMessage(16));
}

}  // namespace
}  // namespace tq::testing
