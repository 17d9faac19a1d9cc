// The minimal chart services: every chart passes, deleting the contents leaves no node or
// transition behind, new transitions carry their kind letters and ends; installed services replace
// them for a scope.
#include <tq/model/chart_services.h>

#include "project_fixture.h"

namespace tq::testing {
namespace {

using ChartServicesTest = ProjectTest;

// Exercises the chart services through chartServices(), the accessor that yields whichever
// services object is installed at the moment. The first test builds a chart with two states, makes
// a transition, checks the chart and empties it, fetching objects again from the database to
// compare what was stored. The second installs a failing Check for one block and looks at which
// object answers inside the block and after it.
TEST_F(ChartServicesTest, MinimalServicesCheckDeleteAndMakeTransitions) {
  Owned<TActiveDynObjectClass> cls = NewClass("C");
  // Counted once the class is stored but before its states, so the last comparison also catches
  // records that came with a node or the transition.
  const std::size_t before = kernel::testing::RecordIds(db->Handle1(), db->Handle2()).size();
  const TOID s1 = AddState(*cls, "S1");
  const TOID s2 = AddState(*cls, "S2");
  Owned<TBehavChart> chart = ChartOf(cls->Oid());
  chart->InitialNode()->SetTarget(s1);
  chart->Update();
  Owned<TBChartNode> from = FetchSchemaAs<TBChartNode>(db.get(), s1);
  Owned<TBChartNode> to = FetchSchemaAs<TBChartNode>(db.get(), s2);
  Owned<TTransition> t = chartServices().NewModelTransition(*chart, *from, *to);
  ASSERT_TRUE(OidIsAssigned(t->Oid()));
  Owned<TTransition> stored = FetchSchemaAs<TTransition>(db.get(), t->Oid());
  EXPECT_EQ(stored->KindCode(), "OU  ");
  EXPECT_EQ(stored->FromNode()->GetTarget(), s1);
  EXPECT_EQ(stored->ToNode()->GetTarget(), s2);
  EXPECT_EQ(stored->Layout()->PolylineOid(), NullOid);
  EXPECT_EQ(Ids(ChartOf(cls->Oid())->Transitions()), std::vector<TOID>{t->Oid()});

  TErrorList items;
  EXPECT_TRUE(chartServices().Check(*chart, items));
  EXPECT_TRUE(items.empty());

  chartServices().DeleteContents(*chart);
  Owned<TBehavChart> emptied = ChartOf(cls->Oid());
  EXPECT_EQ(emptied->NL()->Count(), 0);
  EXPECT_EQ(emptied->Transitions()->Count(), 0);
  EXPECT_EQ(emptied->InitialNode()->GetTarget(), NullOid);
  EXPECT_EQ(kernel::testing::RecordIds(db->Handle1(), db->Handle2()).size(), before);
}

struct FailingCharts : MinimalChartServices {
  bool Check(TBehavChart& chart, TErrorList& items) override {
    // The list owns its entries through unique_ptr, so this item is still there to be counted
    // after the installed scope has ended.
    items.push_back(std::make_unique<TErrorInfo>(chart.Oid(), "chart"));
    return false;
  }
};

TEST_F(ChartServicesTest, InstalledServicesReplaceTheMinimalOnesForAScope) {
  Owned<TActiveDynObjectClass> cls = NewClass("C");
  Owned<TBehavChart> chart = ChartOf(cls->Oid());
  FailingCharts failing;
  TErrorList items;
  {
    SwitchScope<ChartServicesSwitch> installed{&failing};
    EXPECT_EQ(&chartServices(), &failing);
    EXPECT_FALSE(chartServices().Check(*chart, items));
  }
  // Leaving the block destroyed the SwitchScope, which put the minimal services back.
  EXPECT_EQ(&chartServices(), &MinimalChartServices::Instance());
  EXPECT_EQ(items.size(), 1u);
}

}  // namespace
}  // namespace tq::testing
