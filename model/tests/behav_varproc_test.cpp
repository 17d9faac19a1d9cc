// The chart scope: the current state's activity variables, signal parameters, names by case, and
// where a derivative may be written.
#include <gtest/gtest.h>

#include <tq/base/text.h>
#include <tq/lang/derivative.h>
#include <tq/lang/experror.h>

#include "class_varproc_fixture.h"

namespace tq::testing {
namespace {

// The hybrid class H gets three states: S1 runs K, which inherits kp from KS, S2 runs HA, which is
// hybrid itself, and S3 runs nothing. K, HA and H each have a variable x, so a test can tell S1.x,
// S2.x and the plain x apart.
class ChartScopeTest : public ClassScopeTest {
 protected:
  void SetUp() override {
    ClassScopeTest::SetUp();
    activityBase = StoreClass("KS", "CEGI");
    kp = AddParam(activityBase, "kp");
    activity = StoreClass("K", "CEGI", activityBase);
    kx = AddStateVar(activity, "x");
    hybridActivity = StoreClass("HA", "HEGI");
    AddStateVar(hybridActivity, "x");
    hybrid = StoreClass("H", "HEGI");
    hx = AddStateVar(hybrid, "x");
    s1 = AddStateWithActivity(hybrid, "S1", activity);
    s2 = AddStateWithActivity(hybrid, "S2", hybridActivity);
    s3 = AddStateWithActivity(hybrid, "S3", NullOid);
  }
  // Loads a copy that the caller owns. EnterState keeps the very pointer it is given, so the copy
  // must live for as long as it is the current state.
  Owned<TBChartNode> Node(TOID id) { return FetchSchemaAs<TBChartNode>(db.get(), id); }

  TOID activityBase, kp, activity, kx, hybridActivity, hybrid, hx, s1, s2, s3;
};

TEST_F(ChartScopeTest, EnteringAStateNamesItsActivityVariablesUntilItIsLeft) {
  Owned<TtqADOClass> cls = Class(hybrid);
  TideBehavVarProc scope(*cls, cls->Chart());
  EXPECT_TRUE(scope.GetStateVars().empty());
  EXPECT_EQ(Resolve(scope, {"S1", "x"}), Qualified{});

  Owned<TBChartNode> node = Node(s1);
  scope.EnterState(node.get());
  EXPECT_EQ(scope.CurrentState(), node.get());
  EXPECT_EQ(Resolve(scope, {"S1", "x"}), (Qualified{s1, kx}));
  EXPECT_EQ(Resolve(scope, {"S1", "kp"}), (Qualified{s1, kp}));  // inherited by the activity class
  EXPECT_EQ(Resolve(scope, {"s1", "X"}), (Qualified{s1, kx}));
  // K has one variable of its own and one from KS; the inherited kp comes first.
  std::vector<TQuaVar*> vars = scope.GetStateVars();
  ASSERT_EQ(vars.size(), 2u);
  {
    VarProcessorScope current(&scope);
    EXPECT_EQ(vars[0]->AsText(), "S1.kp");
    EXPECT_EQ(vars[1]->AsText(), "S1.x");
  }
  EXPECT_EQ(scope.FindName("x")->Oid(), hx);  // the plain name stays the class's

  scope.LeaveState();
  EXPECT_EQ(scope.CurrentState(), nullptr);
  EXPECT_TRUE(scope.GetStateVars().empty());
  EXPECT_EQ(Resolve(scope, {"S1", "x"}), Qualified{});

  // Entering another state leaves the first; a state without activity names nothing.
  Owned<d_Ref> ref = MakeOwned<d_Ref>(db.get());
  ref->SetTarget(s2);
  // S1 is entered again and not left, so that the switch to S2 by reference must itself drop the
  // names of S1.
  scope.EnterState(node.get());
  scope.EnterStateRef(ref.get());
  EXPECT_EQ(scope.CurrentState()->Oid(), s2);
  EXPECT_EQ(Resolve(scope, {"S1", "x"}), Qualified{});
  ASSERT_EQ(scope.GetStateVars().size(), 1u);
  EXPECT_NE(scope.FindCompoundName({"S2", "x"}), nullptr);
  Owned<TBChartNode> empty = Node(s3);
  scope.EnterState(empty.get());
  EXPECT_TRUE(scope.GetStateVars().empty());
  scope.EnterState(nullptr);  // nothing happens
  EXPECT_EQ(scope.CurrentState(), empty.get());
  scope.LeaveState();

  // A tree parsed while a state was current still reads after the state is left.
  scope.EnterStateRef(ref.get());
  std::string message;
  Owned<TExpression> e = Own(TExpression::ParseText("S2.x + 1", db.get(), message, &scope));
  ASSERT_NE(e, nullptr) << message;
  scope.LeaveState();
  // The name can no longer be looked up, yet the parsed tree still gives its text. That text is
  // rebuilt from the tree, so "S2.x + 1" comes back without its spaces.
  EXPECT_EQ(scope.FindCompoundName({"S2", "x"}), nullptr);
  VarProcessorScope current(&scope);
  EXPECT_EQ(e->AsText(), "S2.x+1");
}

TEST_F(ChartScopeTest, SignalParametersAreNamedAfterTheSignal) {
  const TOID sig = DeclareInput(hybrid, "ev : signal(a: double; b: boolean);");
  const TOID plain = AddStateVar(hybrid, "notsig");
  Owned<TtqADOClass> cls = Class(hybrid);
  TideBehavVarProc scope(*cls, cls->Chart());
  const std::size_t before = scope.CompoundNames().size();
  scope.AddSignalParams(plain);  // not a signal: nothing
  // The id of a deleted object must be ignored quietly as well: no throw and no new name.
  scope.AddSignalParams(DeletedId());
  EXPECT_EQ(scope.CompoundNames().size(), before);
  scope.AddSignalParams(sig);
  VarProcessorScope current(&scope);
  auto* a = dynamic_cast<TQuaVar*>(scope.FindCompoundName({"ev", "a"}));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Owner()->Oid(), sig);
  EXPECT_EQ(scope.GetVarType(a), doubleET);
  EXPECT_EQ(scope.GetVarType(scope.FindCompoundName({"ev", "b"})), booleanET);
  EXPECT_EQ(scope.GetCodeName(a), "ev.a");

  // The signal of an instance's port, given as a stored qualified variable.
  const TOID device = StoreClass("D", "CEGO");
  const TOID port = DeclareInput(device, "s : signal(p: integer);");
  const TOID inst = AddInstance(hybrid, "i1", device);
  Owned<TDevInst> i = FetchSchemaAs<TDevInst>(db.get(), inst);
  Owned<TInput> s = FetchSchemaAs<TInput>(db.get(), port);
  Owned<TQuaVar> q = MakeOwned<TQuaVar>(db.get());
  q->SetVars(i.get(), s.get());
  q->Insert();
  Owned<TtqADOClass> withInstance = Class(hybrid);
  TideBehavVarProc scope2(*withInstance, withInstance->Chart());
  VarProcessorScope current2(&scope2);
  const std::size_t count = scope2.CompoundNames().size();
  scope2.AddSignalParams(q->Oid());
  std::vector<std::string> names = scope2.CompoundNames();
  // The signal has one parameter, so exactly one name of three parts is added, and it goes to the
  // end of the list.
  ASSERT_EQ(names.size(), count + 1);
  EXPECT_EQ(names.back(), "i1.s.p");
  auto* p = dynamic_cast<TQuaVar*>(scope2.FindCompoundName({"i1", "s", "p"}));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(scope2.GetCodeName(p), "i1.s.p");
  EXPECT_EQ(scope2.GetVarType(p), integerET);
}

TEST_F(ChartScopeTest, VariablesByNameExactlyOrWhateverTheCase) {
  AddStateVar(hybrid, "X");
  AddGlobal("x");
  Owned<TtqADOClass> cls = Class(hybrid);
  TideBehavVarProc scope(*cls, cls->Chart());
  // Three variables are in view: x and X of the class and the global x. An exact "x" finds the
  // class's and the global one, an exact "X" only one, and without regard to case either spelling
  // finds all three.
  struct Row {
    const char* name;
    bool exact;
    std::size_t count;
  } rows[] = {{"x", true, 2}, {"X", true, 1}, {"x", false, 3}, {"X", false, 3}, {"y", false, 0}};
  for (const Row& r : rows) {
    std::vector<d_Object*> found = scope.FindVarsByName(r.name, r.exact);
    EXPECT_EQ(found.size(), r.count) << r.name << " " << r.exact;
    for (d_Object* v : found) EXPECT_EQ(AsciiUpper(dynamic_cast<TVariable&>(*v).NameText()), AsciiUpper(r.name));
  }
}

// An equation system that answers as told and records what it was asked.
class FakeSystems : public IDerivativeUnknowns {
 public:
  Answer answer = Answer::Solved;
  std::vector<std::string> asked;
  // Notes each question as class/name/order, for instance "C/x/2" for x'' in C. A qualified
  // variable would be noted with q: before the member's name, so the expected "K/x/1" for S1.x
  // shows that the scope passes the activity's variable and not the pair.
  Answer IsDerivativeUnknown(TtqADOClass& cls, d_Object* variable, std::int32_t order) override {
    auto* named = dynamic_cast<TNamedObject*>(variable);
    std::string name = named != nullptr ? named->NameText() : "?";
    if (auto* q = dynamic_cast<TQuaVar*>(variable)) name = "q:" + dynamic_cast<TNamedObject*>(q->Member())->NameText();
    asked.push_back(cls.NameText() + "/" + name + "/" + std::to_string(order));
    return answer;
  }
};

TEST_F(ChartScopeTest, DerivativesAreAllowedOnlyWhereAnEquationSystemSolvesThem) {
  using A = IDerivativeUnknowns::Answer;
  const TOID continuous = StoreClass("C", "CEGI");
  AddStateVar(continuous, "x");
  // The expected messages write derivatives with primes, x' and x'', so that notation is switched
  // on for the whole test.
  DerivAsPrimeScope primes(true);
  FakeSystems systems;
  struct Row {
    const char* what;
    TOID cls;
    TOID state;      // the current state, or null
    bool qualified;  // the derivative of S1.x in place of x
    int order;
    bool installed;
    A answer;
    const char* error;  // empty: allowed
    const char* asked;  // what the system was asked, empty for nothing
  } rows[] = {
      {"continuous, solved", continuous, NullOid, false, 1, true, A::Solved, "", "C/x/1"},
      {"continuous, not solved", continuous, NullOid, false, 2, true, A::NotSolved,
       "Производная x'' не определена в классе C", "C/x/2"},
      {"continuous, no system", continuous, NullOid, false, 1, true, A::NoSystem, "Производная x' не определена",
       "C/x/1"},
      {"nothing installed", continuous, NullOid, false, 1, false, A::Solved, "Производная x' не определена", ""},
      {"hybrid, no state", hybrid, NullOid, false, 1, true, A::Solved, "Производная x' не определена", ""},
      {"hybrid, continuous activity, solved", hybrid, s1, false, 1, true, A::Solved, "", "K/x/1"},
      {"hybrid, continuous activity, not solved", hybrid, s1, false, 1, true, A::NotSolved,
       "Производная x' не определена в состоянии S1", "K/x/1"},
      {"hybrid, hybrid activity", hybrid, s2, false, 1, true, A::Solved, "Производная x' не определена", ""},
      {"hybrid, state without activity", hybrid, s3, false, 1, true, A::Solved, "Производная x' не определена", ""},
      {"state variable, solved", hybrid, NullOid, true, 1, true, A::Solved, "", "K/x/1"},
      {"state variable, not solved", hybrid, NullOid, true, 1, true, A::NotSolved,
       "Производная S1.x' не определена в состоянии S1", "K/x/1"},
  };
  for (const Row& r : rows) {
    systems.answer = r.answer;
    // The fake is shared by the rows, so the questions of the last row must go before the next one
    // asks.
    systems.asked.clear();
    DerivativeUnknownsScope install(r.installed ? &systems : nullptr);
    Owned<TtqADOClass> cls = Class(r.cls);
    TideBehavVarProc scope(*cls, cls->Chart());
    Owned<TBChartNode> state = OidIsAssigned(r.state) ? Node(r.state) : nullptr;
    // For a null state this does nothing and the scope stays without a current state.
    scope.EnterState(state.get());
    // S1.x as a tree holds it: the node as owner, the activity's variable as member.
    Owned<TBChartNode> s1Node = Node(s1);
    Owned<TState> member = FetchSchemaAs<TState>(db.get(), kx);
    Owned<TQuaVar> q = MakeOwned<TQuaVar>(db.get());
    q->SetVars(s1Node.get(), member.get());
    // In a hybrid class FindName gives the x of H even while S1 is current. The row with S1 still
    // expects a question about K, so the scope has to go from the plain name to the class of the
    // state's activity.
    d_Object* target = r.qualified ? static_cast<d_Object*>(q.get()) : scope.FindName("x");
    ASSERT_NE(target, nullptr) << r.what;
    Owned<TVarRef> ref = MakeOwned<TVarRef>(db.get());
    ref->SetVar(target);
    Owned<TDerivative> d = MakeOwned<TDerivative>(db.get());
    // release() gives the reference up to the derivative, so ref is empty from here on.
    d->SetVar(ref.release(), r.order);
    VarProcessorScope current(&scope);
    // Stays empty when the derivative is allowed. A refusal has to come as a TExpError; a plain
    // false would fail the check inside the try.
    std::string error;
    try {
      EXPECT_TRUE(scope.IsDerivativeAllowed(d.get())) << r.what;
    } catch (const TExpError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, r.error) << r.what;
    // A system that answers NoSystem and no system at all give the same message; only this record
    // of questions tells the two rows apart. It also shows that a hybrid class without a suitable
    // state is refused before the system is asked.
    EXPECT_EQ(systems.asked, r.asked[0] ? std::vector<std::string>{r.asked} : std::vector<std::string>{}) << r.what;
    // state is declared after scope and so is destroyed first; leaving here keeps the scope from
    // holding a dead node.
    scope.LeaveState();
  }
}

}  // namespace
}  // namespace tq::testing
