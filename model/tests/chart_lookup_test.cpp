// Lookups by name over a class's chart and the charts of its ancestors.
#include <gtest/gtest.h>

#include "project_fixture.h"

namespace tq::testing {
namespace {

class ChartLookupTest : public ProjectTest {
 protected:
  std::vector<std::string> Names(const std::vector<Owned<TtqBChartNode>>& nodes) {
    std::vector<std::string> names;
    for (const auto& n : nodes) names.push_back(n->NameText());
    return names;
  }
};

struct FindCase {
  const char* name;
  bool inSuper, inOwn;
  const char* sought;
  // 0 searches the class's own chart, 1 only the charts of its ancestors, and 4 the own chart
  // first and then upwards; 2 acts like 0 here.
  std::uint8_t mode;
  int expected;  // 0 none, 1 the own state, 2 the superclass's
};

class ChartFindTest : public ChartLookupTest, public ::testing::WithParamInterface<FindCase> {};

TEST_P(ChartFindTest, StateAndTransitionByNameAndMode) {
  const FindCase& c = GetParam();
  Owned<TActiveDynObjectClass> base = NewClass("Base");
  Owned<TActiveDynObjectClass> sub = NewClass("Sub", base->Oid());
  Owned<TActiveDynObjectClass> other = NewClass("Other");
  // Each chart also holds a state that is not sought, so a lookup that just took the first one
  // would fail.
  AddState(*base, "Busy");
  AddState(*sub, "Running");
  TOID superState = NullOid, ownState = NullOid, superTrans = NullOid, ownTrans = NullOid;
  if (c.inSuper) {
    // State and transition share the name Idle, so the two lookups below must each keep to their
    // own kind.
    superState = AddState(*base, "Idle");
    superTrans = AddTransition(*base, "Idle", "OU", superState);
  }
  if (c.inOwn) {
    ownState = AddState(*sub, "Idle");
    ownTrans = AddTransition(*sub, "Idle", "OU", ownState);
  }
  AddState(*other, "Idle");  // not an ancestor
  Owned<TBehavChart> chart = ChartOf(sub->Oid());
  // Indexed by c.expected: 1 picks the own id and 2 the superclass's. A side that was not created
  // stays null, which is also what a failed lookup is compared as.
  const TOID states[] = {NullOid, ownState, superState};
  const TOID transitions[] = {NullOid, ownTrans, superTrans};

  Owned<TtqBChartNode> node = FindChartNode(chart.get(), c.sought, c.mode);
  EXPECT_EQ(node ? node->Oid() : NullOid, states[c.expected]);
  Owned<TtqTransition> trans = FindChartTransition(chart.get(), c.sought, c.mode);
  EXPECT_EQ(trans ? trans->Oid() : NullOid, transitions[c.expected]);
  if (node) {
    EXPECT_EQ(node->Class(), &TtqBChartNode::StaticClass());
  }
}

// With Idle in both classes, mode 0 gives the own state, 1 the superclass's and 4 the own one,
// which hides the other. A spelling that differs in case finds nothing in the three modes tried.
// The names become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ChartFindTest,
                         ::testing::Values(FindCase{"SuperOnlyOwnMode", true, false, "Idle", 0, 0},
                                           FindCase{"SuperOnlyAncestorMode", true, false, "Idle", 1, 2},
                                           FindCase{"SuperOnlyOwnThenUp", true, false, "Idle", 4, 2},
                                           FindCase{"BothOwnMode", true, true, "Idle", 0, 1},
                                           FindCase{"BothAncestorMode", true, true, "Idle", 1, 2},
                                           FindCase{"BothOwnThenUp", true, true, "Idle", 4, 1},
                                           FindCase{"OwnOnlyAncestorMode", false, true, "Idle", 1, 0},
                                           FindCase{"OtherModeIsOwnOnly", true, false, "Idle", 2, 0},
                                           FindCase{"CaseDiffersOwn", true, true, "idle", 0, 0},
                                           FindCase{"CaseDiffersAncestors", true, true, "idle", 1, 0},
                                           FindCase{"CaseDiffersOwnThenUp", true, true, "IDLE", 4, 0}),
                         [](const ::testing::TestParamInfo<FindCase>& info) { return std::string(info.param.name); });

TEST_F(ChartLookupTest, ChainListsTheMostDistantAncestorFirst) {
  Owned<TActiveDynObjectClass> a = NewClass("A");
  Owned<TActiveDynObjectClass> b = NewClass("B", a->Oid());
  Owned<TActiveDynObjectClass> c = NewClass("C", b->Oid());
  AddState(*a, "a1");
  AddState(*a, "a2");
  AddState(*b, "b1");
  AddState(*c, "c1");
  AddState(*c, "c2");
  Owned<TBehavChart> chart = ChartOf(c->Oid());
  using V = std::vector<std::string>;
  // The whole chain is listed from the top down, A, B, C, while a search by name in mode 4 begins
  // at the own chart. Mode 1 leaves out C itself, and mode 3 lists nothing.
  EXPECT_EQ(Names(ListChartNodes(chart.get(), 4)), (V{"a1", "a2", "b1", "c1", "c2"}));
  EXPECT_EQ(Names(ListChartNodes(chart.get(), 1)), (V{"a1", "a2", "b1"}));
  EXPECT_EQ(Names(ListChartNodes(chart.get(), 0)), (V{"c1", "c2"}));
  EXPECT_EQ(Names(ListChartNodes(chart.get(), 3)), V{});
  // The grandparent's state through the whole chain.
  Owned<TtqBChartNode> found = FindChartNode(chart.get(), "a2", 1);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->NameText(), "a2");
  Owned<TtqBChart> parent = ParentClassChart(chart.get());
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(parent->Oid(), b->Chart()->Oid());
  // The list's cursor is where it was.
  chart->NL()->Seek(1);
  // Two states are in the list, so a walk that did not put the cursor back could leave it
  // elsewhere than at 1.
  ListChartNodes(chart.get(), 0);
  EXPECT_EQ(chart->NL()->Position(), 1);
}

TEST_F(ChartLookupTest, ClassWithoutSuperclassHasNoAncestors) {
  Owned<TActiveDynObjectClass> a = NewClass("A");
  AddState(*a, "Idle");
  Owned<TBehavChart> chart = ChartOf(a->Oid());
  EXPECT_EQ(FindChartNode(chart.get(), "Idle", 1), nullptr);
  // Finding Idle in mode 4 proves that the state is there, so the null before comes from the mode
  // and not from an empty chart.
  EXPECT_NE(FindChartNode(chart.get(), "Idle", 4), nullptr);
  EXPECT_TRUE(ListChartNodes(chart.get(), 1).empty());
  EXPECT_EQ(ListChartNodes(chart.get(), 4).size(), 1u);
  EXPECT_EQ(ParentClassChart(chart.get()), nullptr);
  // A chart that belongs to no class.
  Owned<TBehavChart> loose = MakeOwned<TBehavChart>(db.get());
  // The chart is stored but its owner was not set; that counts as having no parent and no nodes,
  // not as an error.
  loose->Insert();
  EXPECT_EQ(ParentClassChart(loose.get()), nullptr);
  EXPECT_TRUE(ListChartNodes(loose.get(), 4).empty());
}

TEST_F(ChartLookupTest, LongChainIsWalkedWithoutRecursion) {
  constexpr int Depth = 300;
  Owned<TActiveDynObjectClass> top = NewClass("Top");
  AddState(*top, "Root");
  TOID super = top->Oid();
  Owned<TActiveDynObjectClass> last;
  // Each pass makes the class of the pass before the superclass, so K299 is 300 steps below Top.
  // Only Top has a state, which makes both lookups walk the full chain.
  for (int i = 0; i < Depth; ++i) {
    last = NewClass("K" + std::to_string(i), super);
    super = last->Oid();
  }
  Owned<TBehavChart> chart = ChartOf(last->Oid());
  Owned<TtqBChartNode> found = FindChartNode(chart.get(), "Root", 1);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(Names(ListChartNodes(chart.get(), 4)), std::vector<std::string>{"Root"});
}

TEST_F(ChartLookupTest, CyclicSuperclassChainIsReported) {
  Owned<TActiveDynObjectClass> a = NewClass("A");
  Owned<TActiveDynObjectClass> b = NewClass("B", a->Oid());
  Owned<TActiveDynObjectClass> c = NewClass("C", b->Oid());
  Owned<TActiveDynObjectClass> self = NewClass("Self");
  AddState(*c, "Own");
  // Damage: A's superclass is C, Self's is Self.
  a->Reference()->SetTarget(c->Oid());
  a->Update();
  self->Reference()->SetTarget(self->Oid());
  self->Update();
  // From C the chain runs to B, A and back to C; Self returns to itself at the first step.
  for (TOID cls : {c->Oid(), self->Oid()}) {
    Owned<TBehavChart> chart = ChartOf(cls);
    // Passes only for a tqb_Error numbered SchemaRecord: a lookup that returns is a failure, and
    // one that never ended would hang the test.
    auto expectReported = [&](auto&& lookup) {
      try {
        lookup();
        ADD_FAILURE() << "no error";
      } catch (const tqb_Error& e) {
        EXPECT_EQ(e.Number(), tqberr::SchemaRecord);
      }
    };
    // No class has this name, so the search cannot stop early and must come round.
    expectReported([&] { FindChartNode(chart.get(), "Missing", 4); });
    expectReported([&] { FindChartTransition(chart.get(), "Missing", 1); });
    expectReported([&] { ListChartNodes(chart.get(), 1); });
    // Found before the chain comes round: no error.
    if (cls == c->Oid()) {
      // Own lies in the chart of C itself, where mode 4 looks before it climbs. Self has no such
      // state, hence the condition.
      EXPECT_NE(FindChartNode(chart.get(), "Own", 4), nullptr);
    }
  }
}

TEST_F(ChartLookupTest, OwnerOrSuperclassOfAnotherClassRaises) {
  Owned<TActiveDynObjectClass> a = NewClass("A");
  Owned<TLink> link = MakeOwned<TLink>(db.get());
  link->Insert();
  Owned<TBehavChart> chart = ChartOf(a->Oid());
  a->Reference()->SetTarget(link->Oid());  // the superclass is not a class
  a->Update();
  EXPECT_THROW(ParentClassChart(chart.get()), tqb_Error);
  chart->Owner()->SetTarget(link->Oid());  // the owner is not a class
  EXPECT_THROW(FindChartNode(chart.get(), "x", 1), tqb_Error);
  // A state list holding a transition.
  Owned<TActiveDynObjectClass> b = NewClass("B");
  Owned<TTransition> t = MakeOwned<TTransition>(db.get());
  // The name is the one sought below, so the lookup must refuse the entry by its kind and may not
  // return it as a match.
  t->SetNameText("T");
  t->Insert();
  b->Chart()->NL()->Append(t.get());
  Owned<TBehavChart> bChart = ChartOf(b->Oid());
  EXPECT_THROW(FindChartNode(bChart.get(), "T", 0), tqb_Error);
  EXPECT_THROW(ListChartNodes(bChart.get(), 0), tqb_Error);
}

struct InnerCase {
  const char* name;
  const char* kind;
  // The start state is S when true, otherwise T; the test asks about S either way.
  bool fromS;
  bool expected;
};

class InnerTransitionTest : public ChartLookupTest, public ::testing::WithParamInterface<InnerCase> {};

TEST_P(InnerTransitionTest, KindAndFromState) {
  const InnerCase& c = GetParam();
  Owned<TActiveDynObjectClass> a = NewClass("A");
  const TOID s = AddState(*a, "S");
  const TOID other = AddState(*a, "T");
  const TOID t = AddTransition(*a, "t", c.kind, c.fromS ? s : other);
  Owned<TTransition> transition = FetchSchemaAs<TTransition>(db.get(), t);
  Owned<TBChartNode> state = FetchSchemaAs<TBChartNode>(db.get(), s);
  EXPECT_EQ(IsInnerTransitionOf(transition.get(), state.get()), c.expected);
}

// The kind must begin with a capital N: "NU" and "N" pass, "nU" and "OU  " do not. The start must
// be S as well, so "NU" from T is false.
INSTANTIATE_TEST_SUITE_P(Cases, InnerTransitionTest,
                         ::testing::Values(InnerCase{"InnerFromS", "NU", true, true},
                                           InnerCase{"InnerLetterOnly", "N", true, true},
                                           InnerCase{"OrdinaryFromS", "OU  ", true, false},
                                           InnerCase{"LowerCaseN", "nU", true, false},
                                           InnerCase{"InnerFromOther", "NU", false, false}),
                         [](const ::testing::TestParamInfo<InnerCase>& info) { return std::string(info.param.name); });

TEST_F(ChartLookupTest, InnerTransitionWithoutFromState) {
  Owned<TActiveDynObjectClass> a = NewClass("A");
  const TOID s = AddState(*a, "S");
  Owned<TTransition> t = FetchSchemaAs<TTransition>(db.get(), AddTransition(*a, "t", "NU", NullOid));
  Owned<TBChartNode> state = FetchSchemaAs<TBChartNode>(db.get(), s);
  EXPECT_FALSE(IsInnerTransitionOf(t.get(), state.get()));
  // With no start state and no state asked about, both sides are null; that must not pass as a
  // match.
  EXPECT_FALSE(IsInnerTransitionOf(t.get(), nullptr));
}

}  // namespace
}  // namespace tq::testing
