// Append runs: a list filled element by element writes its header once, when the run ends, and the
// stored list is the one the same appends make without a run.
#include <gtest/gtest.h>

#include <stdexcept>

#include "list_fixture.h"

namespace tq::listtest {
namespace {

using Texts_ = std::vector<std::string>;

// Both modes: nodes read one by one, and the node cache of a list loaded by root name.
class AppendRunModes : public ListTest, public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(Modes, AppendRunModes, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Cached" : "Plain"; });

TEST_P(AppendRunModes, WritesTheHeaderOnceAndStoresWhatPlainAppendsStore) {
  Owned<d_List> plain = NewList(GetParam()), run = NewList(GetParam());
  Owned<TestItem> a = Item("a");
  plain->Append(a.get());
  run->Append(a.get());
  std::vector<Owned<TestItem>> items;
  for (const char* t : {"b", "c", "d"}) items.push_back(Item(t));
  Owned<TestItem> front = Item("z");
  plain->InsertFirst(front.get());
  for (auto& item : items) plain->Append(item.get());
  {
    d_List::AppendRun r(*run);
    ResetCounters();
    run->InsertFirst(front.get());
    for (auto& item : items) run->Append(item.get());
    kernel::testing::Counters c = Counters();
    EXPECT_EQ(c.writes, 4u);                 // each insertion rewrites its neighbour at the end, never the header
    EXPECT_EQ(Stored(run->Oid()).count, 1);  // the stored header lags until the run ends
    r.Finish();
    EXPECT_EQ(Counters().writes, 5u);
  }
  EXPECT_EQ(Counters().writes, 5u);  // a finished run writes nothing more as it goes
  const Texts_ want{"z", "a", "b", "c", "d"};
  EXPECT_EQ(Texts(plain->Oid()), want);
  EXPECT_EQ(Texts(run->Oid()), want);
  EXPECT_EQ(Stored(run->Oid()).elements, Stored(plain->Oid()).elements);
  EXPECT_EQ(run->Count(), 5);
  EXPECT_EQ(run->Position(), plain->Position());
  EXPECT_EQ(Texts(LoadPlain(run->Oid())->Oid()), want);
}

TEST_P(AppendRunModes, OtherChangesInARunWriteTheHeaderThemselves) {
  Owned<d_List> list = NewList(GetParam());
  d_List::AppendRun r(*list);
  Fill(*list, {"a", "b", "c"});
  list->Seek(2);
  list->RemoveCurrent();
  EXPECT_EQ(Texts(list->Oid()), (Texts_{"a", "c"}));  // the removal's header carries the appends
  ResetCounters();
  r.Finish();
  EXPECT_EQ(Counters().writes, 0u);  // nothing was left behind
  Fill(*list, {"d"});                // after the run, every append writes its header again
  EXPECT_EQ(Texts(list->Oid()), (Texts_{"a", "c", "d"}));
}

TEST_F(ListTest, NestedAppendRunsWriteTheHeaderAtTheOutermostEnd) {
  Owned<d_List> list = NewList();
  d_List::AppendRun outer(*list);
  {
    d_List::AppendRun inner(*list);
    Fill(*list, {"a", "b"});
    inner.Finish();
  }
  EXPECT_EQ(Stored(list->Oid()).count, 0);
  Fill(*list, {"c"});
  outer.Finish();
  EXPECT_EQ(Texts(list->Oid()), (Texts_{"a", "b", "c"}));
}

TEST_F(ListTest, AnAppendRunLeftByAFailureStillWritesTheHeader) {
  Owned<d_List> list = NewList();
  try {
    d_List::AppendRun r(*list);
    Fill(*list, {"a", "b"});
    throw std::runtime_error("parse failed");
  } catch (const std::runtime_error&) {}
  EXPECT_EQ(Texts(list->Oid()), (Texts_{"a", "b"}));
  EXPECT_EQ(Texts(LoadPlain(list->Oid())->Oid()), (Texts_{"a", "b"}));
}

}  // namespace
}  // namespace tq::listtest
