// Damaged lists: a header that disagrees with its chain, chains that loop, missing or garbled node
// records. Each raises error 73 with the list's identifier, changes nothing it has not checked, and
// never walks for ever.
#include <gtest/gtest.h>

#include <random>

#include "list_fixture.h"

namespace tq::listtest {
namespace {

class ListCorrupt : public ListTest {
 protected:
  // A stored list of three items under the root name "L".
  void SetUp() override {
    ListTest::SetUp();
    Owned<d_List> list = NewList();
    Fill(*list, {"a", "b", "c"});
    id_ = list->Oid();
    s_ = Stored(id_);
    ASSERT_TRUE(db.Roots().Add("L", id_));
  }
  void ExpectUntouched() {
    for (TOID n : s_.nodes) EXPECT_TRUE(Exists(n));
    for (TOID e : s_.elements) EXPECT_TRUE(Exists(e));
  }
  TOID id_ = NullOid;
  StoredList s_;
};

TEST_F(ListCorrupt, CountAboveTheChain) {
  // Count 3 over a chain of 2 nodes: the second node is the last.
  Patch(s_.nodes[1], 8, 8, 0);
  Patch(id_, 7, 4, s_.nodes[1]);
  Owned<d_List> named = MakeOwned<d_List>(&db);
  try {
    named->LoadByName("L");
    ADD_FAILURE() << "no error";
  } catch (const tqb_Error& e) {
    EXPECT_EQ(e.Number(), 73);
    EXPECT_EQ(e.Oid(), id_);
    EXPECT_EQ(std::string(e.what()).rfind("Error: N=73, OID=" + OidToStr(id_) + ", SysError=", 0), 0u) << e.what();
  }
  Owned<d_List> plain = LoadPlain(id_);
  EXPECT_TQB_ERROR(plain->Seek(3), 73);
  EXPECT_TQB_ERROR(plain->IndexOfOID(424242), 73);
  EXPECT_TQB_ERROR(plain->RemoveAllNodes(), 73);
  EXPECT_TQB_ERROR(plain->DeleteAll(), 73);
  ExpectUntouched();
  plain->First();
  plain->NextOID();
  plain->NextOID();
  EXPECT_TQB_ERROR(plain->NextOID(), 73);
  // A plain load reads only the header; the loaders of the database give the list.
  EXPECT_NE(Own(db.LoadObject(id_)), nullptr);
}

TEST_F(ListCorrupt, ChainGoesOnAfterTheCount) {
  Patch(id_, 7, 12, 2);
  Patch(id_, 7, 4, s_.nodes[1]);
  EXPECT_TQB_ERROR(LoadByName("L"), 73);
  Owned<d_List> plain = LoadPlain(id_);
  EXPECT_TQB_ERROR(plain->DeleteAll(), 73);
  ExpectUntouched();
}

TEST_F(ListCorrupt, LoopingChainsEnd) {
  // c -> a: the chain never reaches a null next.
  Patch(s_.nodes[2], 8, 8, s_.nodes[0]);
  EXPECT_TQB_ERROR(LoadByName("L"), 73);
  Owned<d_List> plain = LoadPlain(id_);
  EXPECT_TQB_ERROR(plain->DeleteAll(), 73);
  EXPECT_TQB_ERROR(plain->RemoveAllNodes(), 73);
  EXPECT_TQB_ERROR(plain->MarkAll(), 73);
  ExpectUntouched();
  {
    OwnElementsScope own(true);
    EXPECT_TQB_ERROR(plain->Delete(), 73);
  }
  ExpectUntouched();
  // A huge count over the loop: still bounded.
  Patch(id_, 7, 12, 0x7FFFFFFF);
  plain = LoadPlain(id_);
  EXPECT_TQB_ERROR(plain->DeleteAll(), 73);
  EXPECT_TQB_ERROR(plain->Seek(1000), 73);
  EXPECT_TQB_ERROR(plain->IndexOfOID(424242), 73);
  ExpectUntouched();
}

TEST_F(ListCorrupt, AppendToAChainThatRunsOnStoresNothing) {
  Owned<TestItem> extra = Item("extra");
  Patch(s_.nodes[2], 8, 8, extra->Oid());  // the last node has a next
  Owned<d_List> plain = LoadPlain(id_);
  Owned<TestItem> x = MakeOwned<TestItem>(&db);
  ResetCounters();
  EXPECT_TQB_ERROR(plain->Append(x.get()), 73);
  Patch(s_.nodes[2], 8, 8, 0);
  Patch(s_.nodes[0], 8, 0, extra->Oid());  // the first node has a previous
  plain = LoadPlain(id_);
  EXPECT_TQB_ERROR(plain->InsertFirst(x.get()), 73);
  const kernel::testing::Counters c = Counters();
  EXPECT_EQ(c.creates, 0u);
  EXPECT_EQ(x->Oid(), NullOid);
}

TEST_F(ListCorrupt, AnElementThatFailsToGoLeavesASoundList) {
  // The damaged list "L" (count 3 over 2 nodes) is an element of an owning list.
  Patch(s_.nodes[1], 8, 8, 0);
  Patch(id_, 7, 4, s_.nodes[1]);
  Owned<d_List> outer = NewList();
  Fill(*outer, {"x"});
  outer->InsertOID(id_);
  Fill(*outer, {"y"});
  const StoredList before = Stored(outer->Oid());
  EXPECT_TQB_ERROR(outer->DeleteAll(), 73);
  const StoredList after = Stored(outer->Oid());
  EXPECT_TRUE(after.consistent);
  EXPECT_EQ(after.count, 0);
  EXPECT_EQ(outer->Count(), 0);
  for (TOID n : before.nodes) EXPECT_FALSE(Exists(n));
  EXPECT_FALSE(Exists(before.elements[0]));  // deleted before the failing one
}

TEST_F(ListCorrupt, BackLinksThatDisagree) {
  Patch(s_.nodes[1], 8, 0, 0);  // b says it is first
  EXPECT_TQB_ERROR(LoadByName("L"), 73);
  Owned<d_List> plain = LoadPlain(id_);
  plain->Seek(2);
  EXPECT_TQB_ERROR(plain->RemoveCurrent(), 73);
  ExpectUntouched();
  EXPECT_TQB_ERROR(plain->RemoveAllNodes(), 73);
}

TEST_F(ListCorrupt, ForwardLinkThatSkipsANode) {
  Patch(s_.nodes[0], 8, 8, s_.nodes[2]);  // a -> c, while c still says b is before it
  Owned<d_List> plain = LoadPlain(id_);
  plain->Seek(2);
  EXPECT_TQB_ERROR(plain->CurrentOID(), 73);
  plain->First();
  plain->NextOID();
  EXPECT_TQB_ERROR(plain->NextOID(), 73);
  plain->Seek(3);
  plain->Seek(2);  // b, reached from c: fine on its own, but a does not lead to it
  Owned<TestItem> x = MakeOwned<TestItem>(&db);
  ResetCounters();
  EXPECT_TQB_ERROR(plain->InsertBeforeCurrent(x.get()), 73);
  EXPECT_TQB_ERROR(plain->RemoveCurrent(), 73);
  const kernel::testing::Counters c = Counters();
  EXPECT_EQ(c.writes + c.creates + c.deletes, 0u);  // refused before anything was stored
  EXPECT_EQ(x->Oid(), NullOid);
  ExpectUntouched();
  EXPECT_EQ(Stored(id_).count, 3);
}

TEST_F(ListCorrupt, MissingNodeRecord) {
  ASSERT_TRUE(kernel::DelTQBObj(h1(), h2(), s_.nodes[1], 8, 0));
  EXPECT_TQB_ERROR(LoadByName("L"), 73);
  Owned<d_List> plain = LoadPlain(id_);
  plain->Seek(2);  // the cursor takes the identifier from the first node
  EXPECT_TQB_ERROR(plain->CurrentOID(), 73);
  plain->First();
  EXPECT_TQB_ERROR(plain->Seek(3), 73);
  plain->First();
  plain->NextOID();
  EXPECT_TQB_ERROR(plain->NextOID(), 73);
}

TEST_F(ListCorrupt, HeadersThatContradictThemselves) {
  struct Case {
    std::size_t offset;
    std::uint32_t value;
    const char* what;
  } cases[] = {
      {12, 0, "count 0 with a first node"},
      {12, 0xFFFFFFFF, "negative count"},
      {0, 0, "no first node with a count"},
      {4, 0, "no last node with a count"},
  };
  for (const Case& c : cases) {
    std::uint8_t saved[16];
    ASSERT_TRUE(kernel::ReadTQBObj(h1(), h2(), id_, 7, 0, saved, 16));
    Patch(id_, 7, c.offset, c.value);
    Owned<d_List> list = MakeOwned<d_List>(&db);
    list->SetOid(id_);
    EXPECT_TQB_ERROR(list->Load(), 73);
    ASSERT_TRUE(kernel::WriteTQBObj(h1(), h2(), id_, 7, 0, 16, saved));
  }
  // Not a list record at all.
  Owned<d_List> list = MakeOwned<d_List>(&db);
  list->SetOid(s_.elements[0]);
  EXPECT_TQB_ERROR(list->Load(), 73);
}

// Random damage to the header and the nodes: every operation either works or raises, never
// crashes, hangs or reads out of bounds (ASan and UBSan watch).
TEST_F(ListCorrupt, RandomDamageNeverCrashes) {
  std::mt19937 rng(12345);
  std::vector<TOID> pool = s_.nodes;
  pool.push_back(NullOid);
  pool.push_back(id_);
  pool.push_back(s_.elements[0]);
  pool.push_back(0xFFFFFFFF);
  std::uint8_t header[16];
  ASSERT_TRUE(kernel::ReadTQBObj(h1(), h2(), id_, 7, 0, header, 16));
  std::vector<std::array<std::uint8_t, 16>> nodes(3);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(kernel::ReadTQBObj(h1(), h2(), s_.nodes[i], 8, 0, nodes[i].data(), 16));
  for (int round = 0; round < 300; ++round) {
    // Restore, then damage one or two fields.
    ASSERT_TRUE(kernel::WriteTQBObj(h1(), h2(), id_, 7, 0, 16, header));
    for (int i = 0; i < 3; ++i) {
      if (!Exists(s_.nodes[i])) continue;
      ASSERT_TRUE(kernel::WriteTQBObj(h1(), h2(), s_.nodes[i], 8, 0, 16, nodes[i].data()));
    }
    for (int k = 0; k < 1 + round % 2; ++k) {
      const bool inHeader = rng() % 3 == 0;
      const TOID target = inHeader ? id_ : s_.nodes[rng() % 3];
      if (!Exists(target)) continue;
      const std::size_t offset = inHeader ? (rng() % 2 == 0 ? 12 : 4 * (rng() % 2)) : 4 * (rng() % 3);
      const std::uint32_t value = offset == 12 ? std::uint32_t(rng() % 6) - 1 : pool[rng() % pool.size()];
      Patch(target, inHeader ? 7 : 8, offset, value);
    }
    const bool named = round % 2 == 0;
    try {
      Owned<d_List> list = named ? LoadByName("L") : LoadPlain(id_);
      const int op = static_cast<int>(rng() % 6);
      if (op == 0) {
        list->First();
        while (list->MoreElements()) list->NextOID();
      } else if (op == 1) {
        for (std::int32_t p = list->Count(); p >= 1; --p) list->GetOIDAt(p);
      } else if (op == 2) {
        list->Seek(list->Count() / 2 + 1);
        list->RemoveCurrent();
      } else if (op == 3) {
        list->IndexOfOID(424242);
      } else if (op == 4) {
        list->Seek(list->Count());
        list->MarkCurrent();
        list->RemoveMarked();
      } else {
        list->RemoveAllNodes();
        break;  // the chain is gone: nothing left to damage
      }
    } catch (const tqb_Error& e) {
      EXPECT_TRUE(e.Number() == 73 || e.Number() == 74) << e.what();
    }
  }
}

}  // namespace
}  // namespace tq::listtest
