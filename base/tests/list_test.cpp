// The persistent list: cursor, positions, insertion and removal, in both modes (node records read
// one by one, and the node cache of a list loaded by root name), checked against the stored chain.
#include <gtest/gtest.h>

#include <tq/base/containers.h>
#include <tq/base/values.h>

#include "list_fixture.h"

namespace tq::listtest {
namespace {

using Texts_ = std::vector<std::string>;

TEST_F(ListTest, EmptyListStoresAZeroHeader) {
  Owned<d_List> list = NewList();
  std::uint8_t h[16];
  // Filled with a non-zero pattern first, so the zeros found afterwards must come from the stored
  // record.
  std::memset(h, 0xAA, sizeof h);
  ASSERT_EQ(kernel::GetTQBObjLength(h1(), h2(), list->Oid()), 16u);
  ASSERT_TRUE(kernel::ReadTQBObj(h1(), h2(), list->Oid(), 7, 0, h, 16));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(h[i], 0) << i;
  EXPECT_EQ(list->NextOID(), NullOid);
  EXPECT_EQ(list->Position(), 0);
  EXPECT_TRUE(list->AtEnd());
}

TEST_F(ListTest, InsertAtOneOfAnEmptyListIsAppend) {
  Owned<d_List> a = NewList(), b = NewList();
  Owned<TestItem> x = Item("x");
  a->InsertAtPos(x.get(), 1);
  // The same stored element goes into both lists, so the two node records can be compared byte for
  // byte: null links on both sides, the same element identifier and no mark.
  b->Append(x.get());
  StoredList sa = Stored(a->Oid()), sb = Stored(b->Oid());
  ASSERT_TRUE(sa.consistent && sb.consistent);  // previous and next null, first = last
  ASSERT_EQ(sa.nodes.size(), 1u);
  ASSERT_EQ(sb.nodes.size(), 1u);
  std::uint8_t na[16], nb[16];
  ASSERT_TRUE(kernel::ReadTQBObj(h1(), h2(), sa.nodes[0], 8, 0, na, 16));
  ASSERT_TRUE(kernel::ReadTQBObj(h1(), h2(), sb.nodes[0], 8, 0, nb, 16));
  EXPECT_EQ(std::memcmp(na, nb, 16), 0);
  EXPECT_EQ(sa.elements, std::vector<TOID>{x->Oid()});
}

TEST_F(ListTest, AnUnstoredElementIsStoredFirst) {
  Owned<d_List> list = NewList();
  Owned<TestItem> x = MakeOwned<TestItem>(&db);
  // Nothing has stored this object yet, so it has no identifier. A node can only hold an
  // identifier, so Append has to store the element before it writes the node.
  x->text = "new";
  list->Append(x.get());
  ASSERT_TRUE(OidIsAssigned(x->Oid()));
  EXPECT_EQ(Texts(list->Oid()), Texts_{"new"});
}

// Both modes: plain (records read one by one) and cached (loaded by root name).
class ListModes : public ListTest, public ::testing::WithParamInterface<bool> {
 protected:
  // The element at position p has the identifier ids_[p - 1], the offset all tests below depend
  // on. Each call builds another list and overwrites ids_, so a test that calls it in a loop must
  // use the identifiers of the latest list.
  Owned<d_List> Five() {
    Owned<d_List> list = NewList(GetParam());
    EXPECT_EQ(list->IsCached(), GetParam());
    Fill(*list, {"a", "b", "c", "d", "e"});
    ids_ = Stored(list->Oid()).elements;
    return list;
  }
  std::vector<TOID> ids_;
};

TEST_P(ListModes, RemoveCurrentLeavesTheCursorBefore) {
  Owned<d_List> list = Five();
  list->Seek(3);
  list->RemoveCurrent();
  EXPECT_EQ(list->Position(), 2);
  EXPECT_EQ(list->Count(), 4);
  // Removing c at position 3 leaves the cursor on b, so the next step gives d, the fourth original
  // element. A loop can therefore remove and go on without skipping one.
  EXPECT_EQ(list->NextOID(), ids_[3]);
  EXPECT_EQ(Texts(list->Oid()), (Texts_{"a", "b", "d", "e"}));
}

TEST_P(ListModes, InsertBeforeCurrentTakesThePosition) {
  Owned<d_List> list = Five();
  Owned<TestItem> x = Item("x");
  list->Seek(3);
  list->InsertBeforeCurrent(x.get());
  EXPECT_EQ(list->Position(), 3);
  // The new element takes position 3 and the cursor stays there, now on x; c moves to 4.
  EXPECT_EQ(list->CurrentOID(), x->Oid());
  EXPECT_EQ(list->Count(), 6);
  EXPECT_EQ(list->GetOIDAt(3), x->Oid());
  EXPECT_EQ(list->GetOIDAt(4), ids_[2]);
  EXPECT_EQ(Texts(list->Oid()), (Texts_{"a", "b", "x", "c", "d", "e"}));
}

TEST_P(ListModes, InsertAtPosBeyondTheEnds) {
  Owned<d_List> list = Five();
  // Position 0 is taken as the front, and a position beyond the count as an append. That makes
  // first, a, b, c, d, e, last.
  list->InsertAtPos(Item("first").get(), 0);
  list->InsertAtPos(Item("last").get(), list->Count() + 5);
  // Position 4 holds c at this point, so mid goes between b and c. The insertion at 2 then puts
  // two in front of a, which moves mid to position 5.
  list->InsertAtPos(Item("mid").get(), 4);
  list->InsertAt(2, Item("two").get());
  EXPECT_EQ(Texts(list->Oid()), (Texts_{"first", "two", "a", "b", "mid", "c", "d", "e", "last"}));
  EXPECT_EQ(list->Count(), 9);
}

TEST_P(ListModes, PositionsOutOfRange) {
  Owned<d_List> list = Five();
  list->Seek(4);
  list->Seek(0);
  EXPECT_EQ(list->Position(), 0);
  EXPECT_EQ(list->NextOID(), ids_[0]);  // Seek(0) is First
  // With five elements, 6 and -1 are the nearest positions outside 0 to 5. Seek and LoadElementAt
  // raise an error there, while GetOIDAt and GetObjectAt answer with null.
  EXPECT_TQB_ERROR(list->Seek(6), 74);
  EXPECT_TQB_ERROR(list->Seek(-1), 74);
  Owned<TestItem> probe = MakeOwned<TestItem>(&db);
  EXPECT_TQB_ERROR(list->LoadElementAt(6, probe.get()), 74);
  EXPECT_TQB_ERROR(list->LoadElementAt(0, probe.get()), 74);
  EXPECT_EQ(list->GetOIDAt(0), NullOid);
  EXPECT_EQ(list->GetOIDAt(6), NullOid);
  EXPECT_EQ(list->GetObjectAt(6), nullptr);
  // First puts the cursor at 0, before the first node. There is then no current node to remove or
  // to insert before, so both calls raise 74.
  list->First();
  EXPECT_TQB_ERROR(list->RemoveCurrent(), 74);
  EXPECT_TQB_ERROR(list->InsertBeforeCurrent(Item("x").get()), 74);
  EXPECT_EQ(list->Count(), 5);
  list->LoadElementAt(5, probe.get());
  EXPECT_EQ(probe->text, "e");
}

TEST_P(ListModes, RemovingEveryPositionKeepsTheChain) {
  // Starting at 1 removes the head each time and starting at 5 the tail each time. Starting at 3
  // removes from the middle until the tail is reached.
  for (std::int32_t order : {1, 3, 5}) {
    Owned<d_List> list = Five();
    std::vector<std::string> expect = {"a", "b", "c", "d", "e"};
    std::int32_t p = order;
    while (list->Count() > 0) {
      // The position is cut to the shrinking count. From 3 the removals are at 3, 3, 3, 2, 1,
      // which takes c, d, e, b, a.
      p = std::min(p, list->Count());
      list->RemoveAt(p);
      expect.erase(expect.begin() + (p - 1));
      EXPECT_EQ(Texts(list->Oid()), expect) << order;
    }
    EXPECT_EQ(list->Position(), 0);
    StoredList s = Stored(list->Oid());
    EXPECT_TRUE(s.consistent);
    EXPECT_EQ(s.count, 0);
    for (TOID e : ids_) EXPECT_TRUE(Exists(e));  // elements stay
  }
}

TEST_P(ListModes, WalksBothWays) {
  Owned<d_List> list = Five();
  list->First();
  std::vector<TOID> forward;
  while (list->MoreElements()) forward.push_back(list->NextOID());
  EXPECT_EQ(forward, ids_);
  // A step beyond the last element gives the null identifier and leaves the cursor at 5, so
  // calling it again is harmless.
  EXPECT_EQ(list->NextOID(), NullOid);
  EXPECT_EQ(list->Position(), 5);
  std::vector<TOID> backward;
  for (std::int32_t p = list->Count(); p >= 1; --p) backward.push_back(list->GetOIDAt(p));
  EXPECT_EQ(backward, std::vector<TOID>(ids_.rbegin(), ids_.rend()));
  list->First();
  Owned<TestItem> into = MakeOwned<TestItem>(&db);
  // The result is the position reached, here 1, and the object passed in is filled with that
  // element.
  EXPECT_EQ(list->NextInto(into.get()), 1);
  EXPECT_EQ(into->text, "a");
  Owned<d_Object> obj = list->NextObject();
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(static_cast<TestItem*>(obj.get())->text, "b");
  ElementRef e = list->NextElement();
  ASSERT_TRUE(e);
  // A plain list creates the object for the caller, who then owns it; TemplateList below lends out
  // its own object instead.
  EXPECT_TRUE(e.IsOwned());
  EXPECT_EQ(e->Oid(), ids_[2]);
  Owned<d_Ref> ref = list->NextRef();
  ASSERT_NE(ref, nullptr);
  // The list wraps the fourth identifier in a reference, so the target is compared without loading
  // the element.
  EXPECT_EQ(ref->GetTarget(), ids_[3]);
  list->Seek(5);
  EXPECT_EQ(list->NextInto(into.get()), 5);  // at the end: null identifier, cursor kept
  EXPECT_EQ(into->Oid(), NullOid);
  EXPECT_EQ(list->NextObject(), nullptr);
  EXPECT_FALSE(list->NextElement());
}

TEST_P(ListModes, SearchAndRemoveByIdentifier) {
  Owned<d_List> list = Five();
  list->Seek(2);
  EXPECT_EQ(list->IndexOfOID(ids_[3]), 4);
  // Positions count from 1, which leaves 0 free to mean not found.
  EXPECT_EQ(list->IndexOfOID(999999), 0);
  EXPECT_EQ(list->Position(), 2);  // the cursor does not move
  Owned<TestItem> d = MakeOwned<TestItem>(&db);
  // The object gets an identifier but no text, so the search can succeed only by comparing
  // identifiers.
  d->SetOid(ids_[3]);
  EXPECT_TRUE(list->ContainsElement(d.get()));
  EXPECT_TRUE(list->RemoveObject(d.get()));
  EXPECT_FALSE(list->ContainsElement(d.get()));
  EXPECT_FALSE(list->RemoveOID(ids_[3]));
  // For an element no longer in the list, RemoveOID returns false and RemoveElement throws.
  // Callers choose between the two by whether absence is an error.
  EXPECT_THROW(list->RemoveElement(d.get()), ElementNotFound);
  EXPECT_TRUE(list->RemoveOID(ids_[0]));
  EXPECT_EQ(Texts(list->Oid()), (Texts_{"b", "c", "e"}));
  list->Seek(2);
  // The list is b, c, e with the cursor on c. The node stays where it is and just its element
  // changes, to a, whose record outlived its removal from the list.
  list->SetCurrentOID(ids_[0]);
  EXPECT_EQ(Texts(list->Oid()), (Texts_{"b", "a", "e"}));
}

TEST_P(ListModes, MarkedNodesGoInOnePass) {
  {
    Owned<d_List> list = Five();
    list->Seek(2);
    list->MarkCurrent();
    // Marking removes nothing yet, so positions keep their meaning between marks: 2 and 4 are
    // still b and d.
    list->Seek(4);
    list->MarkCurrent();
    list->RemoveMarked();
    EXPECT_EQ(Texts(list->Oid()), (Texts_{"a", "c", "e"}));
    EXPECT_EQ(list->Count(), 3);
    for (TOID e : ids_) EXPECT_TRUE(Exists(e));
    list->First();
    EXPECT_EQ(list->NextOID(), ids_[0]);
  }
  {
    Owned<d_List> list = Five();
    // Marking both ends makes the header's first and last change in the same pass. DeleteMarked
    // also deletes the marked elements, which RemoveMarked keeps.
    list->Seek(1);
    list->MarkCurrent();
    list->Seek(5);
    list->MarkCurrent();
    list->DeleteMarked();
    EXPECT_EQ(Texts(list->Oid()), (Texts_{"b", "c", "d"}));
    EXPECT_FALSE(Exists(ids_[0]));
    EXPECT_FALSE(Exists(ids_[4]));
    EXPECT_TRUE(Exists(ids_[1]));
  }
  {
    Owned<d_List> list = Five();
    list->MarkAll();
    list->RemoveMarked();
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(list->Position(), 0);
    EXPECT_TRUE(Stored(list->Oid()).consistent);
    // Appending to the emptied list succeeds only if no link to a removed node is left in the
    // header or in the cursor.
    list->Append(Item("z").get());
    EXPECT_EQ(Texts(list->Oid()), Texts_{"z"});
  }
}

// The cursor left where the removal stopped must be usable as it stands and from every position:
// Seek to where it is, and the reads, steps and marks after that, work on the sound list.
TEST_P(ListModes, CursorAfterMarkedRemovalIsUsableFromAnyPosition) {
  // The sets cover separate nodes, the first alone, the last alone, a run up to the end and a run
  // from the start, since each leaves the cursor next to different survivors.
  struct Case {
    std::vector<std::int32_t> marked;
    bool deleteElements;
  } cases[] = {
      {{2, 4}, false}, {{2, 4}, true}, {{1}, false}, {{5}, true}, {{3, 4, 5}, false}, {{1, 2}, true},
  };
  for (const Case& c : cases) {
    Owned<d_List> list = Five();
    // The identifiers that must survive, in order. For marks 2 and 4 they are ids_[0], ids_[2] and
    // ids_[4].
    std::vector<TOID> kept;
    for (std::int32_t p = 1; p <= 5; ++p)
      if (std::find(c.marked.begin(), c.marked.end(), p) == c.marked.end()) kept.push_back(ids_[p - 1]);
    for (std::int32_t p : c.marked) {
      list->Seek(p);
      list->MarkCurrent();
    }
    if (c.deleteElements)
      list->DeleteMarked();
    else
      list->RemoveMarked();
    // No particular position is demanded; whatever it is, it must fit the shortened list.
    const std::int32_t left = list->Position();
    const std::string what =
        "marks from " + std::to_string(c.marked.front()) + (c.deleteElements ? " deleted" : " removed");
    ASSERT_EQ(list->Count(), std::int32_t(kept.size())) << what;
    // Where the cursor was left: Seek there is no move, and what follows reads the right nodes.
    list->Seek(left);
    // Position p stands on kept[p - 1] and the next step gives kept[p]. At 0 there is no current
    // element, and at the end there is no next one.
    EXPECT_EQ(list->CurrentOID(), left > 0 ? kept[left - 1] : NullOid) << what;
    EXPECT_EQ(list->NextOID(), std::size_t(left) < kept.size() ? kept[left] : NullOid) << what;
    // From every position, in both directions.
    for (std::int32_t p = list->Count(); p >= 0; --p) {
      list->Seek(p);
      EXPECT_EQ(list->CurrentOID(), p > 0 ? kept[p - 1] : NullOid) << what << " at " << p;
    }
    for (std::int32_t p = 1; p <= list->Count(); ++p) EXPECT_EQ(list->GetOIDAt(p), kept[p - 1]) << what << " at " << p;
    // A mark set now and removed again leaves the rest alone.
    list->Seek(1);
    // The cases keep at least two elements, so position 1 exists. Exactly one more node may go: an
    // old mark left on a survivor would take others with it.
    list->MarkCurrent();
    list->RemoveMarked();
    EXPECT_EQ(Stored(list->Oid()).elements, std::vector<TOID>(kept.begin() + 1, kept.end())) << what;
    EXPECT_TRUE(Stored(list->Oid()).consistent) << what;
  }
}

TEST_P(ListModes, RemoveAllNodesKeepsElementsAndDeleteAllDeletesThem) {
  Owned<d_List> list = Five();
  // The node identifiers must be noted first, because after the removal no chain leads to them.
  const StoredList before = Stored(list->Oid());
  list->RemoveAllNodes();
  EXPECT_EQ(list->Count(), 0);
  for (TOID n : before.nodes) EXPECT_FALSE(Exists(n));
  for (TOID e : ids_) EXPECT_TRUE(Exists(e));
  EXPECT_TRUE(Stored(list->Oid()).consistent);
  Fill(*list, {"p", "q"});
  const std::vector<TOID> pq = Stored(list->Oid()).elements;
  list->DeleteAll();
  EXPECT_EQ(list->Count(), 0);
  for (TOID e : pq) EXPECT_FALSE(Exists(e));
  EXPECT_TRUE(Exists(list->Oid()));
  // DeleteAllWithElements does the same, also while lists do not own their elements.
  OwnElementsScope shared(false);
  // Under the scope that switches ownership off, the call must still delete the elements, because
  // here the choice lies in the method and not in the mode.
  Fill(*list, {"r", "s"});
  const StoredList rs = Stored(list->Oid());
  list->DeleteAllWithElements();
  EXPECT_EQ(list->Count(), 0);
  for (TOID e : rs.elements) EXPECT_FALSE(Exists(e));
  for (TOID n : rs.nodes) EXPECT_FALSE(Exists(n));
  EXPECT_TRUE(Exists(list->Oid()));
  EXPECT_TRUE(Stored(list->Oid()).consistent);
}

INSTANTIATE_TEST_SUITE_P(Modes, ListModes, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Cached" : "Plain"; });

// --- Filling transient lists ------------------------------------------------------------------

// A list whose walk hands out one object of its own, reloaded for each element, as a typed
// collection hands out its template.
class TemplateList : public d_List {
 public:
  explicit TemplateList(d_Database* db) : d_List(db), template_(MakeOwned<TestItem>(db)) {}
  // Each call overwrites the object handed out by the call before, so a caller that wants to keep
  // an element must copy it. The end is tested first because NextOID would give a null identifier
  // there.
  ElementRef NextElement() override {
    if (AtEnd()) return {};
    template_->SetOid(NextOID());
    template_->Load();
    // Borrowed, because the list keeps ownership of its template; the receiver must not release
    // it.
    return ElementRef::Borrowed(template_.get());
  }
  const TestItem* Template() const { return template_.get(); }

 protected:
  ~TemplateList() override = default;

 private:
  Owned<TestItem> template_;
};

TEST_F(ListTest, FillFromCollectionTakesEveryElementThatLoads) {
  auto texts = [](const TtqList& l) {
    Texts_ out;
    for (TObject* o : l) out.push_back(o != nullptr ? static_cast<TestItem*>(o)->text : "<nil>");
    return out;
  };
  Owned<d_List> list = NewList();
  Fill(*list, {"a", "b", "c"});
  const std::vector<TOID> ids = Stored(list->Oid()).elements;
  // Deletes the record of b behind the list's back. The node still holds its identifier, so the
  // walk meets an element that cannot be loaded.
  ASSERT_TRUE(db.DeleteRecord(nullptr, ids[1], 3, 0));

  TtqInteger before(1);
  // The output list starts with an item it does not own. Filling drops old items without freeing
  // them, so a caller must free its own items first, as FreeItems does before each later fill.
  TtqList out{&before};  // forgotten, not disposed of (it lives on the stack)
  FillFromCollection(out, *list);
  EXPECT_EQ(texts(out), (Texts_{"a", "c"})) << "an element that does not load is left out";
  FreeItems(out);

  db.SetDependence(true);
  {
    // With dependence on, loading an identifier that is already in memory gives the existing
    // object. Holding it here keeps it alive, so the fill must return this same pointer.
    Owned<d_Object> shared = db.FetchOwned(ids[0]);
    FillFromCollection(out, *list);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], shared.get()) << "the object space's instance";
    FreeItems(out);
  }
  db.SetDependence(false);

  Owned<d_List> other = NewList();
  Fill(*other, {"p", "q"});
  Owned<TemplateList> typed = MakeOwned<TemplateList>(&db);
  // The typed list is bound to a list that is already stored and reads its elements through the
  // template.
  typed->SetOid(other->Oid());
  typed->Load();
  FillFromCollection(out, *typed);
  // Storing the template pointer twice would give "q" for both entries, since the last load
  // overwrites the first. The two different texts show that copies were made.
  EXPECT_EQ(texts(out), (Texts_{"p", "q"})) << "each element an object of its own";
  for (TObject* o : out) EXPECT_NE(o, typed->Template());
  FreeItems(out);
  FillFromCollection(out, *NewList());
  EXPECT_TRUE(out.empty());
}

// --- Reads per step, counted in the kernel ---------------------------------------------------

TEST_F(ListTest, SeekStartsFromTheNearestOfFirstLastAndCurrent) {
  Owned<d_List> stored = NewList();
  for (int i = 0; i < 10; ++i) stored->Append(Item("i" + std::to_string(i)).get());
  const std::vector<TOID> ids = Stored(stored->Oid()).elements;
  // A node names its neighbours, so a seek reads the nodes it leaves and not the one it reaches.
  // From the first node to position 4 it reads nodes 1, 2 and 3. The costs are to - 1 from the
  // first, 10 - to from the last, and the distance between the two positions from the current one.
  struct Case {
    std::int32_t from, to;
    std::uint64_t reads;
    const char* why;
  } cases[] = {
      {0, 6, 5, "from the first node, although the last is nearer"},
      {10, 4, 3, "from the first node"},
      {3, 9, 1, "from the last node"},
      {2, 10, 0, "the last node itself"},
      {5, 7, 2, "from the current node"},
      {4, 7, 3, "tie between last and current: current"},
      {7, 4, 3, "tie between first and current: current"},
      {6, 6, 0, "already there"},
      {0, 1, 0, "the first node itself"},
  };
  for (const Case& c : cases) {
    // A newly loaded list for each case has no cursor or node left over from the case before,
    // which would change the number of reads.
    Owned<d_List> list = LoadPlain(stored->Oid());
    list->Seek(c.from);
    // Reset after the first seek, so only the second one is counted.
    ResetCounters();
    list->Seek(c.to);
    EXPECT_EQ(Reads(), c.reads) << c.from << " -> " << c.to << ": " << c.why;
    EXPECT_EQ(list->CurrentOID(), ids[c.to - 1]);
  }
}

TEST_F(ListTest, WalksReadOneNodePerStep) {
  Owned<d_List> list = NewList();
  for (int i = 0; i < 20; ++i) list->Append(Item("i").get());
  // A second object on the same stored list starts with no node in memory, so each of the 20 steps
  // has to read one.
  Owned<d_List> plain = LoadPlain(list->Oid());
  ResetCounters();
  plain->First();
  while (plain->MoreElements()) plain->NextOID();
  EXPECT_EQ(Reads(), 20u);
  // The cursor stands on the first node of each walk already: 19 more steps, one read each.
  ResetCounters();
  for (std::int32_t p = 20; p >= 1; --p) plain->GetOIDAt(p);
  EXPECT_EQ(Reads(), 19u);
  ResetCounters();
  for (std::int32_t p = 1; p <= 20; ++p) plain->GetOIDAt(p);
  EXPECT_EQ(Reads(), 19u);
}

TEST_F(ListTest, ChangesRewriteAtMostThreeNodesAndTheHeader) {
  for (bool named : {false, true}) {
    Owned<d_List> list = NewList(named);
    Fill(*list, {"a", "b", "c", "d"});
    list->Seek(3);
    // Reads the current node now, so that the insertion measured below does not have to pay for
    // it.
    list->CurrentOID();
    ResetCounters();
    list->InsertBeforeCurrent(Item("x").get());
    kernel::testing::Counters c = Counters();
    EXPECT_EQ(c.creates, 2u) << named;  // the element and its node
    // Item stores its element inside the measured stretch, which accounts for one of the two
    // creates.
    EXPECT_EQ(c.writes, 3u) << named;   // two neighbours and the header
    // The cached list has the chain in memory and reads nothing; the plain one may have to fetch
    // one neighbour.
    EXPECT_LE(c.reads, named ? 0u : 1u) << named;
    ResetCounters();
    // The cursor stands on x after the insertion, so this undoes it. One delete is counted, for
    // the node; the element x remains stored.
    list->RemoveCurrent();
    c = Counters();
    EXPECT_EQ(c.deletes, 1u) << named;
    EXPECT_EQ(c.writes, 3u) << named;
    EXPECT_LE(c.reads, named ? 0u : 2u) << named;
    EXPECT_EQ(Texts(list->Oid()), (Texts_{"a", "b", "c", "d"})) << named;
  }
}

// --- Cached mode -----------------------------------------------------------------------------

TEST_F(ListTest, ListLoadedByNameKeepsItsChainInMemory) {
  Owned<d_List> stored = NewList();
  for (int i = 0; i < 8; ++i) stored->Append(Item("i").get());
  ASSERT_TRUE(db.Roots().Add("Roots", stored->Oid()));
  ResetCounters();
  Owned<d_List> list = LoadByName("Roots");
  EXPECT_TRUE(list->IsCached());
  EXPECT_GE(Reads(), 9u);  // header and eight nodes
  ResetCounters();
  // These calls go forward, backward, by position and through a failing search, and all of them
  // must be answered from memory.
  list->Seek(7);
  list->Seek(2);
  list->GetOIDAt(5);
  list->IndexOfOID(12345);
  list->First();
  while (list->MoreElements()) list->NextOID();
  EXPECT_EQ(Reads(), 0u);
  // Dropping the nodes does not end cached mode. The next access loads the whole chain again,
  // which is why a seek to position 3 costs at least eight reads and the seek after it none.
  list->FreeCache();
  EXPECT_TRUE(list->IsCached());  // freeing the cache keeps the mode
  ResetCounters();
  list->Seek(3);
  EXPECT_GE(Reads(), 8u);  // the chain was read again
  ResetCounters();
  list->Seek(8);
  EXPECT_EQ(Reads(), 0u);
  list->Clear();
  EXPECT_FALSE(list->IsCached());
  EXPECT_EQ(list->Oid(), NullOid);
  EXPECT_EQ(list->Count(), 0);
  // The mode follows from how the list was loaded and not from the record: the same stored list
  // loaded by identifier reads its nodes one by one.
  list->SetOid(stored->Oid());
  list->Load();
  EXPECT_FALSE(list->IsCached());  // bound again, but not by name
  EXPECT_EQ(list->Count(), 8);
}

TEST_F(ListTest, MarksOfACachedListAreNotWritten) {
  Owned<d_List> list = NewList(true);
  Fill(*list, {"a", "b"});
  list->Seek(1);
  ResetCounters();
  list->MarkCurrent();
  list->MarkAll();
  EXPECT_EQ(Counters().writes, 0u);
  // The marks are read from the stored nodes, so zeros here mean that the cached list kept its
  // marks in memory.
  for (std::uint8_t m : Stored(list->Oid()).marks) EXPECT_EQ(m, 0);
  Owned<d_List> plain = LoadPlain(list->Oid());
  plain->Seek(2);
  // A plain list has nowhere else to keep a mark, so it goes straight into the node record: the
  // second of the two nodes now has 1.
  plain->MarkCurrent();
  EXPECT_EQ(Stored(list->Oid()).marks, (std::vector<std::uint8_t>{0, 1}));
}

// --- Element class ---------------------------------------------------------------------------

TEST_F(ListTest, WrongOrMissingElementRaises66AndWritesNothing) {
  Owned<d_List> list = NewList();
  // TestItem reports kind 3 and class index 0, so it does not match this element type.
  list->SetElementType(5, 0);  // dates only
  Owned<TestItem> item = MakeOwned<TestItem>(&db);
  item->text = "not a date";
  ResetCounters();
  EXPECT_TQB_ERROR(list->Append(item.get()), 66);
  EXPECT_TQB_ERROR(list->InsertFirst(item.get()), 66);
  EXPECT_TQB_ERROR(list->Append(nullptr), 66);
  EXPECT_TQB_ERROR(list->InsertOID(NullOid), 66);
  kernel::testing::Counters c = Counters();
  EXPECT_EQ(c.writes + c.creates + c.deletes, 0u);
  // The element is refused before it is stored. Otherwise a failed append would leave a record in
  // the base that no list refers to.
  EXPECT_EQ(item->Oid(), NullOid);
  Owned<d_List> any = NewList();
  EXPECT_TQB_ERROR(any->Append(nullptr), 66);  // a list of any element still needs one
  // Once the type matches what the item reports, the same object is accepted, and Append stores
  // it.
  list->SetElementType(3, 0);
  list->Append(item.get());
  EXPECT_EQ(list->Count(), 1);
}

// --- Own-elements mode ---------------------------------------------------------------------

TEST_F(ListTest, DeleteWithOwnElementsDeletesTheElements) {
  Owned<d_List> list = NewList();
  Fill(*list, {"s1", "s2"});
  // Taken before the deletion, since the chain cannot be read afterwards.
  StoredList s = Stored(list->Oid());
  {
    OwnElementsScope own(true);
    EXPECT_TRUE(d_List::OwnElements());
    ResetCounters();
    list->Delete();
    EXPECT_EQ(Counters().deletes, 5u);  // two nodes, two strings, the header
  }
  EXPECT_FALSE(d_List::OwnElements());
  for (TOID id : s.nodes) EXPECT_FALSE(Exists(id));
  for (TOID id : s.elements) EXPECT_FALSE(Exists(id));
  EXPECT_FALSE(Exists(list->Oid()));

  Owned<d_List> other = NewList();
  Fill(*other, {"t1", "t2"});
  s = Stored(other->Oid());
  // Runs outside the scope, so the mode is off again: nodes and header go, and the elements
  // remain.
  other->Delete();
  for (TOID id : s.nodes) EXPECT_FALSE(Exists(id));
  for (TOID id : s.elements) EXPECT_TRUE(Exists(id));
  EXPECT_FALSE(Exists(other->Oid()));
}

TEST_F(ListTest, OwnElementsWithStoredShortStrings) {
  // The fixture registered TestItem for this kind; the inner scope puts d_ChStr in its place while
  // the test runs.
  KindClassScope strings(kinds::ShortString, &d_ChStr::StaticClass());
  auto fill = [&](d_List& list) {
    for (const char* t : {"one", "two"}) {
      // Each string object lives for one pass only. The list keeps its identifier, so the stored
      // record is what counts later.
      Owned<d_ChStr> s = MakeOwned<d_ChStr>(&db);
      s->SetValue(t);
      list.Append(s.get());  // stored by the list
    }
    return Stored(list.Oid());
  };
  Owned<d_List> owning = NewList();
  StoredList s = fill(*owning);
  {
    OwnElementsScope own(true);
    ResetCounters();
    owning->Delete();
    EXPECT_EQ(Counters().deletes, 5u);
  }
  for (TOID id : s.elements) EXPECT_FALSE(Exists(id));
  Owned<d_List> plain = NewList();
  s = fill(*plain);
  plain->Delete();
  for (TOID id : s.elements) EXPECT_TRUE(Exists(id));
  for (TOID id : s.nodes) EXPECT_FALSE(Exists(id));
}

TEST_F(ListTest, OwnElementsStack) {
  EXPECT_FALSE(d_List::OwnElements());
  // An extra pop must not disturb the default, so the stack may be popped when it is empty.
  d_List::PopOwnElementsMode();  // nothing pushed: unchanged
  EXPECT_FALSE(d_List::OwnElements());
  try {
    OwnElementsScope on(true);
    {
      OwnElementsScope off(false);
      EXPECT_FALSE(d_List::OwnElements());
    }
    // Leaving the inner scope brings back the mode of the outer one, not the default.
    EXPECT_TRUE(d_List::OwnElements());
    // Unwinding destroys the outer scope as well, so an edit that fails cannot leave the mode
    // switched on for later code.
    throw std::runtime_error("edit failed");
  } catch (const std::runtime_error&) {}
  EXPECT_FALSE(d_List::OwnElements());
}

TEST_F(ListTest, DeleteObjectByIdDeletesAListWithItsNodesAndElements) {
  Owned<d_List> list = NewList();
  Fill(*list, {"a", "b"});
  StoredList s = Stored(list->Oid());
  // No ownership scope is open here, yet the elements go too. Delete on the list object, in the
  // same mode, would have kept them.
  db.DeleteObjectById(list->Oid());
  EXPECT_FALSE(Exists(list->Oid()));
  for (TOID id : s.nodes) EXPECT_FALSE(Exists(id));
  for (TOID id : s.elements) EXPECT_FALSE(Exists(id));
}

TEST_F(ListTest, CopyToByOwnElementsMode) {
  Owned<d_List> source = NewList();
  Fill(*source, {"a", "b"});
  const std::vector<TOID> ids = Stored(source->Oid()).elements;
  Owned<d_List> target = NewList();
  Fill(*target, {"z"});
  source->Seek(1);
  source->CopyTo(target.get());  // identifiers appended, the target not emptied
  EXPECT_EQ(Texts(target->Oid()), (Texts_{"z", "a", "b"}));
  // Index 1, because z was there first. The identifier equals the source's, so both lists now
  // share the element.
  EXPECT_EQ(Stored(target->Oid()).elements[1], ids[0]);
  EXPECT_EQ(source->Position(), 2);  // the walk ends on the last element
  EXPECT_EQ(target->Position(), 2);  // the target's cursor follows it
  {
    OwnElementsScope own(true);
    // In own-elements mode a shared element would be deleted with either list, so the target gets
    // copies with identifiers of their own.
    source->CopyTo(target.get());  // emptied, then stored copies
  }
  StoredList t = Stored(target->Oid());
  EXPECT_EQ(Texts(target->Oid()), (Texts_{"a", "b"}));
  EXPECT_NE(t.elements[0], ids[0]);
  EXPECT_NE(t.elements[1], ids[1]);
  Owned<d_List> loaded = NewList();
  Fill(*loaded, {"old"});
  // Replaces the old content and shares the elements: the identifiers equal the source's and "old"
  // is no longer in the list.
  source->CopyElementsTo(*loaded);
  EXPECT_EQ(Stored(loaded->Oid()).elements, ids);
  EXPECT_EQ(loaded->Position(), 2);
}

TEST_F(ListTest, LoadOfAnUnstoredListStoresItOnlyWithAutoCreate) {
  Owned<d_List> list = MakeOwned<d_List>(&db);
  // Without an identifier there is nothing to read. The call returns without an error and creates
  // a record only when automatic creation is on.
  list->Load();
  EXPECT_EQ(list->Oid(), NullOid);
  db.SetAutoCreate(true);
  list->Load();
  db.SetAutoCreate(false);
  ASSERT_TRUE(OidIsAssigned(list->Oid()));
  EXPECT_TRUE(Stored(list->Oid()).consistent);
}

}  // namespace
}  // namespace tq::listtest
