// Model classes: the held block layout in step with the class's layout id through copy and clear,
// and the walks over the enclosing classes of local classes, damaged chains included.
#include <gtest/gtest.h>

#include "model_class_fixture.h"

namespace tq::testing {
namespace {

// Builds on the project fixture: classes are opened so that a layout record exists, then copied,
// cleared or isolated, and the held block is compared with the stored record.
class ModelClassCopyTest : public ModelClassTest {
 protected:
  // An open class whose stored layout has the given top.
  Owned<TtqADOClass> OpenClass(const std::string& name, std::int16_t top) {
    // Opening comes first because it gives the class its layout id. The top is then set on the
    // held block and reaches the base only with Update.
    Owned<TtqADOClass> cls = Load(StoreClass(name, "CEGI"));
    cls->SetOpen(true);
    cls->EdInf()->SetTop(top);
    cls->Update();
    return cls;
  }
  // Reads by layout id and not through a class, so a layout that no class refers to any more can
  // still be checked.
  std::int16_t StoredTop(TOID layout) { return FetchSchemaAs<TDevClassEdInf>(db.get(), layout)->Top(); }
};

TEST_F(ModelClassCopyTest, ACopyHoldsTheLayoutItsIdNames) {
  Owned<TtqADOClass> a = OpenClass("A", 5);
  Owned<TtqADOClass> b = OpenClass("B", 9);
  // Both ids are kept now, because CopyTo replaces B's id and its former layout could not be found
  // afterwards.
  const TOID aLayout = a->LayoutOid();
  const TOID bOldLayout = b->LayoutOid();
  a->EdInf()->SetLeft(7);  // held, not written yet
  a->CopyTo(b.get());
  ASSERT_NE(b->EdInf(), nullptr);
  EXPECT_NE(b->LayoutOid(), aLayout);  // a stored copy of A's layout
  EXPECT_EQ(b->EdInf()->Oid(), b->LayoutOid());
  EXPECT_EQ(b->EdInf()->Top(), 5);
  // The 7 was only set on A's held block, so the copy takes the held values and not the stored
  // record.
  EXPECT_EQ(b->EdInf()->Left(), 7);
  b->EdInf()->SetTop(11);
  b->Update();
  EXPECT_EQ(StoredTop(b->LayoutOid()), 11);
  EXPECT_EQ(StoredTop(aLayout), 5);  // A's layout is not written through B
  // B's former layout stays in the base with its 9; CopyTo only lets go of it.
  EXPECT_EQ(StoredTop(bOldLayout), 9);
  // Isolating the copy deletes its own layout only.
  const TOID bLayout = b->LayoutOid();
  b->SetIsolated(true);
  EXPECT_FALSE(Stored(bLayout));
  EXPECT_TRUE(Stored(aLayout));
  EXPECT_EQ(a->EdInf()->Oid(), aLayout);
}

TEST_F(ModelClassCopyTest, AShallowCopySharesTheLayout) {
  Owned<TtqADOClass> a = OpenClass("A", 5);
  Owned<TtqADOClass> b = OpenClass("B", 9);
  {
    // The braces end the shallow mode right after CopyTo, so the checks run outside it.
    ShallowCopyScope shallow(true);
    a->CopyTo(b.get());
  }
  EXPECT_EQ(b->LayoutOid(), a->LayoutOid());
  EXPECT_EQ(b->EdInf()->Oid(), a->LayoutOid());
  EXPECT_EQ(b->EdInf()->Top(), 5);
}

TEST_F(ModelClassCopyTest, AnIsolatedSourceGivesAnEmptyUnstoredLayout) {
  Owned<TtqADOClass> a = Load(StoreClass("A", "CEGI"));
  a->EdInf()->SetHeight(3);  // held only: the class has no layout id
  Owned<TtqADOClass> b = OpenClass("B", 9);
  const TOID bOld = b->LayoutOid();
  // Counted after B's layout was stored, so an unchanged count after B's Update means that no
  // layout record was added.
  const std::size_t before = Records();
  a->CopyTo(b.get());
  EXPECT_TRUE(OidIsNull(b->LayoutOid()));
  ASSERT_NE(b->EdInf(), nullptr);
  EXPECT_TRUE(OidIsNull(b->EdInf()->Oid()));
  EXPECT_EQ(b->EdInf()->Height(), 3);
  b->Update();
  EXPECT_EQ(Records(), before);  // an unstored layout is not written
  EXPECT_EQ(StoredTop(bOld), 9);
  // Opening the copy stores a new layout instead of reaching the one it held before.
  b->SetOpen(true);
  EXPECT_NE(b->LayoutOid(), bOld);
  EXPECT_EQ(b->EdInf()->Oid(), b->LayoutOid());
}

// Clear drops the id and empties the held block together, while the record stays in the base.
TEST_F(ModelClassCopyTest, ClearLeavesAnEmptyUnstoredLayout) {
  Owned<TtqADOClass> a = OpenClass("A", 5);
  const TOID layout = a->LayoutOid();
  a->Clear();
  EXPECT_TRUE(OidIsNull(a->LayoutOid()));
  ASSERT_NE(a->EdInf(), nullptr);
  EXPECT_TRUE(OidIsNull(a->EdInf()->Oid()));
  EXPECT_EQ(a->EdInf()->Top(), 0);
  a->SetIsolated(true);  // must not delete the layout the class held before
  EXPECT_TRUE(Stored(layout));
}

class ModelClassEnclosingTest : public ModelClassTest {
 protected:
  // Sets only the owner reference and leaves the owner's list of local classes alone, unlike
  // AddLocal, so loops and broken owners can be built.
  void SetOwner(TOID id, TOID owner) {
    Change(id, [&](TActiveDynObjectClass& c) { c.Owner()->SetTarget(owner); });
  }
  std::vector<std::string> EnclosingNames(TOID id) { return Names(Load(id)->GetEnclosingClasses()); }
};

TEST_F(ModelClassEnclosingTest, FullNamesAndGlobalOwners) {
  const TOID g = StoreClass("G", "CEGI");
  const TOID l1 = AddLocal(g, "L1", "HELI");
  const TOID l2 = AddLocal(l1, "L2", "CELI");
  struct Row {
    TOID id;
    const char* fullName;
    // Ordered from the nearest owner outwards, the reverse of the full name: G.L1.L2 has L1, then
    // G.
    std::vector<std::string> enclosing;
    const char* globalOwner;  // nullptr: none
  } rows[] = {
      {g, "G", {}, nullptr},
      {l1, "G.L1", {"G"}, "G"},
      {l2, "G.L1.L2", {"L1", "G"}, "G"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.fullName);
    Owned<TtqADOClass> cls = Load(r.id);
    EXPECT_EQ(cls->GetFullName(), r.fullName);
    EXPECT_EQ(EnclosingNames(r.id), r.enclosing);
    Owned<TtqADOClass> owner = cls->GetGlobalOwner();
    // A dash stands for no owner on both sides, so a null result compares equal to a null row
    // entry.
    EXPECT_EQ(owner ? owner->NameText() : std::string("-"), r.globalOwner ? r.globalOwner : "-");
    EXPECT_TRUE(cls->CheckEnclosingChain().Sound());
  }
  Owned<TtqADOClass> enclosing = Load(l2)->GetEnclosingClass();
  ASSERT_TRUE(enclosing);
  EXPECT_EQ(enclosing->Oid(), l1);
}

TEST_F(ModelClassEnclosingTest, AGlobalClassInsideALocalOneEndsTheFullName) {
  const TOID top = StoreClass("Top", "CEGI");
  const TOID mid = AddLocal(top, "Mid", "CEGI");  // global by its letter, though enclosed
  const TOID low = AddLocal(mid, "Low", "CELI");
  EXPECT_EQ(Load(mid)->GetFullName(), "Mid");
  // The walk from Low stops at Mid, the first class whose third option letter is G, so Top is not
  // part of the name.
  EXPECT_EQ(Load(low)->GetFullName(), "Mid.Low");
  EXPECT_EQ(Load(low)->GetGlobalOwner()->NameText(), "Mid");
  EXPECT_FALSE(Load(mid)->GetGlobalOwner());
}

// From A the walk takes B, whose owner is A again, so it ends with one enclosing class and the
// name B.A. S meets itself at once and has none. A deleted owner and an owner that is a parameter
// both count as dangling. With every class local, no global owner is found.
TEST_F(ModelClassEnclosingTest, DamagedChainsEnd) {
  const TOID a = StoreClass("A", "CELI");
  const TOID b = StoreClass("B", "CELI");
  const TOID self = StoreClass("S", "CELI");
  const TOID lost = StoreClass("Lost", "CELI");
  const TOID notClass = AddParam(StoreClass("P", "CEGI"), "v");
  const TOID strange = StoreClass("V", "CELI");
  SetOwner(a, b);
  SetOwner(b, a);
  SetOwner(self, self);
  SetOwner(lost, DeletedId());
  SetOwner(strange, notClass);
  struct Row {
    TOID id;
    SuperclassChainEnd end;
    const char* fullName;
    std::size_t enclosing;
  } rows[] = {
      {a, SuperclassChainEnd::Cycle, "B.A", 1},
      {self, SuperclassChainEnd::Cycle, "S", 0},
      {lost, SuperclassChainEnd::Dangling, "Lost", 0},
      {strange, SuperclassChainEnd::Dangling, "V", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.fullName);
    Owned<TtqADOClass> cls = Load(r.id);
    EXPECT_EQ(cls->CheckEnclosingChain().end, r.end);
    EXPECT_EQ(cls->GetFullName(), r.fullName);
    EXPECT_EQ(cls->GetEnclosingClasses().size(), r.enclosing);
    EXPECT_FALSE(cls->GetGlobalOwner());
  }
}

TEST_F(ModelClassEnclosingTest, ALongChainIsWalkedWithoutRecursion) {
  constexpr int kDepth = 600;
  TOID owner = StoreClass("C0", "CEGI");
  const TOID top = owner;
  // Each new class becomes the owner of the next, so C600 ends up inside 600 classes, C599 down to
  // the global C0.
  for (int i = 1; i <= kDepth; ++i) owner = AddLocal(owner, "C" + std::to_string(i), "CELI");
  Owned<TtqADOClass> deepest = Load(owner);
  EXPECT_EQ(deepest->GetEnclosingClasses().size(), static_cast<std::size_t>(kDepth));
  Owned<TtqADOClass> global = deepest->GetGlobalOwner();
  ASSERT_TRUE(global);
  EXPECT_EQ(global->Oid(), top);
  const std::string name = deepest->GetFullName();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(name.rfind("C0.C1.C2.", 0), 0u);
  EXPECT_TRUE(name.ends_with(".C599.C600")) << name.substr(name.size() - 20);
}

}  // namespace
}  // namespace tq::testing
