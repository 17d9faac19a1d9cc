/*
 * Checks the string list, record, token parser, object stack and object list helpers. The later
 * tests are mainly about ownership: which calls forget an item, which delete it and which merely
 * release one hold on it. Counted reports deletions through an outside counter, while the database
 * fixture supplies persistent objects whose reference counts and registered instances can be
 * inspected. Several tests reuse the same objects from step to step, so the order of their
 * statements matters.
 */
#include <gtest/gtest.h>
#include <tq/base/containers.h>
#include <tq/base/schema_access.h>

namespace tq {
namespace {

TEST(StringList, IndexOfAndSetText) {
  TtqStringList l{"ABC", "abc"};
  EXPECT_EQ(l.IndexOf("abc"), 1);
  // The search respects case, so neither stored spelling matches.
  EXPECT_EQ(l.IndexOf("Abc"), -1);
  EXPECT_EQ((TtqStringList{"x", "y"}).ToSetText(), "('x','y')");
  EXPECT_EQ(TtqStringList().ToSetText(), "()");
  EXPECT_EQ((TtqStringList{"it's"}).ToSetText(), "('it's')");
}

TEST(AttributeTypes, ValueTypeCodes) {
  const std::vector<int> expected = {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 15, 16, 18, 21, 24, 25, 28, 33};
  std::vector<int> found;
  // The scan runs past both ends of a byte so that a code cut to 8 bits would show up: 257 would
  // pass as 1.
  for (int code = -300; code < 300; ++code)
    if (IsValueAttributeType(code)) found.push_back(code);
  EXPECT_EQ(found, expected) << "19 (a list of references) and codes outside 0..255 among them are not";
  static_assert(IsValueAttributeType(21) && !IsValueAttributeType(19) && !IsValueAttributeType(256 + 1));
}

TEST(Record, Fields) {
  TtqRecord r{1, "two", 3.0};
  EXPECT_EQ(r.FieldCount(), 3);
  EXPECT_EQ(r.GetField(1).AsString(), "two");
  // An index outside the record, on either side, reads as an empty variant and does not throw.
  EXPECT_TRUE(r.GetField(5).IsEmpty());
  EXPECT_TRUE(r.GetField(-1).IsEmpty());
  EXPECT_TRUE(TtqRecord{}.GetField(0).IsEmpty());
}

TEST(CharArrayParser, Tokens) {
  TCharArrayParser p(" ");
  EXPECT_TRUE(p.AtEnd());
  EXPECT_EQ(p.NextToken(), "");
  p.SetText("1.5 2.5 ");
  EXPECT_EQ(p.NextToken(), "1.5");
  EXPECT_EQ(p.NextToken(), "2.5");
  // The delimiter at the end of the text still has an empty token after it, so the end is reached
  // one call later.
  EXPECT_FALSE(p.AtEnd());
  EXPECT_EQ(p.NextToken(), "");
  EXPECT_TRUE(p.AtEnd());
  EXPECT_EQ(p.NextToken(), "");

  TCharArrayParser c(",");
  c.SetText("a,b");
  EXPECT_EQ(c.NextToken(), "a");
  EXPECT_FALSE(c.AtEnd());
  EXPECT_EQ(c.NextToken(), "b");
  EXPECT_TRUE(c.AtEnd());
  c.SetText("\t x\r\n,y");  // tab, CR and LF delimit too
  EXPECT_EQ(c.NextToken(), "x");
  // The leading tab and blank made no token, but the run of CR, LF and comma after x leaves one
  // empty token before y.
  EXPECT_EQ(c.NextToken(), "");
  EXPECT_EQ(c.NextToken(), "y");
  c.SetText("");
  EXPECT_TRUE(c.AtEnd());
}

}  // namespace
}  // namespace tq

#include <tq/base/object_space.h>
#include <tq/base/values.h>

#include "value_fixture.h"

namespace tq {
namespace {

// A plain object that counts its destructions.
struct Counted : TObject {
  explicit Counted(int* d) : deaths(d) {}
  // The counter must outlive the object, since it is written during destruction.
  ~Counted() override { ++*deaths; }
  int* deaths;
};

TEST(Stack, OrderAndRemoval) {
  int deaths = 0;
  TStack s;
  EXPECT_EQ(s.Pop(), nullptr);
  EXPECT_EQ(s.Top(), nullptr);
  auto *a = new Counted(&deaths), *b = new Counted(&deaths), *c = new Counted(&deaths);
  s.Push(a);
  s.Push(b);
  s.Push(c);
  EXPECT_EQ(s.Top(), c);
  // Without the reversal the pops would give c, b, a.
  s.Reverse();
  EXPECT_EQ(s.Pop(), a);
  EXPECT_EQ(s.Pop(), b);
  EXPECT_EQ(s.Pop(), c);
  EXPECT_EQ(s.Count(), 0);
  s.Push(a);
  s.Push(b);
  // Remove hands the item back undeleted, so the test deletes it itself; a second removal finds
  // nothing.
  EXPECT_TRUE(s.Remove(a));
  EXPECT_FALSE(s.Remove(a));
  delete a;
  s.Clear();  // forgets b without disposing of it
  EXPECT_EQ(deaths, 1);
  // b is still alive after Clear, so it can be pushed again, and FreeAll raises the count from 1
  // to 3.
  s.Push(b);
  s.Push(c);
  s.FreeAll();
  EXPECT_EQ(deaths, 3);
  {
    TStack t;
    t.Push(new Counted(&deaths));
  }
  EXPECT_EQ(deaths, 4);  // the destructor disposes of what is left
}

using ObjectLists = testing::ValueBase;

TEST_F(ObjectLists, PersistentItemsAreReleasedOthersDeleted) {
  int deaths = 0;
  // The list mixes a plain object, a null and a persistent object because FreeItems has to treat
  // them differently.
  TtqList l{new Counted(&deaths), nullptr, MakeOwned<d_ChStr>(&db_).release(), new TtqInteger(3)};
  FreeItems(l);
  EXPECT_TRUE(l.empty());
  EXPECT_EQ(deaths, 1);  // and LeakSanitizer checks the rest
  FreeListObjects(nullptr);
  {
    TStack s;
    // The same mix is left to the stack's destructor.
    s.Push(MakeOwned<d_Integer>(&db_).release());
    s.Push(new TtqPoint(1, 2));
  }
}

// FreeAll frees what a release would keep (an in-memory object, a shared instance only the stack
// holds), and only releases what others still hold.
TEST_F(ObjectLists, StackFreeAllFreesWhatNoOneElseHolds) {
  int deaths = 0;
  Owned<d_ChStr> stored = MakeOwned<d_ChStr>(&db_);
  stored->Insert();
  const TOID sharedId = stored->Oid();
  Owned<d_ChStr> other = MakeOwned<d_ChStr>(&db_);
  other->Insert();
  const TOID heldId = other->Oid();
  // The first owners are let go so that the fetches below decide who holds these two objects.
  stored.reset();
  other.reset();
  db_.SetDependence(true);

  d_ChStr* memory = MakeOwned<d_ChStr>(&db_).release();
  db_.AddVirtualObject(memory);
  const TOID memoryId = memory->Oid();
  d_ChStr* memoryHeld = MakeOwned<d_ChStr>(&db_).release();
  db_.AddVirtualObject(memoryHeld);
  // A second hold on memoryHeld, so the stack is not its last holder.
  Owned<d_Object> loadHolder = db_.LoadOwned(memoryHeld->Oid());
  d_Object* onlyStack = db_.FetchObject(sharedId);
  d_Object* alsoElsewhere = db_.FetchObject(heldId);
  Owned<d_Object> elsewhere = db_.FetchOwned(heldId);
  // Both fetches must give one instance; otherwise the stack's item would not be held elsewhere
  // and the case would prove nothing.
  ASSERT_EQ(elsewhere.get(), alsoElsewhere);
  d_ChStr* container = MakeOwned<d_ChStr>(&db_).release();
  // A part belongs to its container, so the stack may not free it; this item provokes the error
  // expected below.
  d_ChStr* part = CreateLocal<d_ChStr>(&db_, container);

  TStack s;
  for (TObject* item : std::initializer_list<TObject*>{new Counted(&deaths), memory, memoryHeld, onlyStack,
                                                       alsoElsewhere, part, nullptr, new TtqInteger(1)})
    s.Push(item);
  try {
    s.FreeAll();
    ADD_FAILURE() << "a local part freed by the stack";
  } catch (const tqb_Error& e) {
    EXPECT_STREQ(e.what(), "Illegal operation with local object");
  }
  // The error does not leave the stack half full: the items pushed before the part have been dealt
  // with too.
  EXPECT_EQ(s.Count(), 0);
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(db_.GetVirtualObject(memoryId), nullptr) << "the in-memory object left its position";
  EXPECT_EQ(db_.GetVirtualObject(memoryHeld->Oid()), memoryHeld) << "held by a LoadObject holder: released";
  EXPECT_EQ(memoryHeld->RefCount(), 0);
  // Either no set or an empty one shows that the instance has gone.
  const TtqbObjSet* set = db_.ObjSpace()->FindSet(sharedId);
  EXPECT_TRUE(set == nullptr || set->instances.empty()) << "the shared instance only the stack held is gone";
  // Asserted because the next line dereferences the set.
  ASSERT_NE(db_.ObjSpace()->FindSet(heldId), nullptr);
  EXPECT_EQ(db_.ObjSpace()->FindSet(heldId)->instances, std::vector<d_Object*>{elsewhere.get()});
  // One hold remains, that of elsewhere; the stack's own has been given up.
  EXPECT_EQ(elsewhere->RefCount(), 1);
  EXPECT_EQ(elsewhere->Oid(), heldId);

  (void)loadHolder.release();  // its count went with the stack's release
  db_.SetCanDelVirtObj(true);
  d_Object::Release(memoryHeld);
  // The part is released through its container, which must still exist at this point.
  part->ReleaseLocal(container);
  d_Object::Release(container);
  elsewhere.reset();
  db_.SetDependence(false);
}

TEST_F(ObjectLists, IdentityAndStoredIdentifiers) {
  auto x = MakeOwned<d_ChStr>(&db_);
  x->Insert();
  auto sameId = MakeOwned<d_ChStr>(&db_);
  // Gives a second object the identifier of x without storing it, so that equality by identifier
  // can be told from equality by address.
  sameId->SetOid(x->Oid());
  auto y = MakeOwned<d_ChStr>(&db_);
  y->Insert();
  auto fresh1 = MakeOwned<d_ChStr>(&db_);
  auto fresh2 = MakeOwned<d_ChStr>(&db_);
  TtqInteger plain(1), other(1);

  TtqList l{x.get(), &plain, fresh1.get()};
  EXPECT_TRUE(ListHasObject(sameId.get(), l));  // same base, same identifier
  EXPECT_FALSE(ListHasObject(y.get(), l));
  EXPECT_TRUE(ListHasObject(&plain, l));
  EXPECT_FALSE(ListHasObject(&other, l));  // a plain object matches only itself
  EXPECT_TRUE(ListHasObject(fresh1.get(), l));
  EXPECT_FALSE(ListHasObject(fresh2.get(), l));  // two unstored objects are not the same
  EXPECT_EQ(IndexOfOID(l, x->Oid()), 0);
  EXPECT_EQ(IndexOfOID(l, y->Oid()), -1);

  TtqList target{x.get()}, source{sameId.get(), y.get()};
  MergeObjectLists(target, source);
  EXPECT_EQ(target, (TtqList{x.get(), y.get()}));
  // y moved and left a null in its slot; sameId stayed behind because the target already holds its
  // identifier. The source keeps its length.
  EXPECT_EQ(source, (TtqList{sameId.get(), nullptr}));

  TtqList t2{&plain}, s2{&plain, &other, nullptr};
  MoveUniqueItems(t2, s2);
  EXPECT_EQ(t2, (TtqList{&plain, &other}));
  // Same rule for plain objects, matched by address: other moves, plain stays, and the null
  // remains.
  EXPECT_EQ(s2, (TtqList{&plain, nullptr, nullptr}));
  EXPECT_FALSE(AddUnique(t2, &other));
  EXPECT_TRUE(AddUnique(t2, y.get()));
  TtqList t3;
  // Appending copies the three slots, nulls included, and leaves s2 as it was.
  AppendList(t3, &s2);
  EXPECT_EQ(t3.size(), 3u);
  AppendList(t3, nullptr);
  MoveListItems(t3, s2);
  // Only one item is added although s2 had three slots, two of them null.
  EXPECT_EQ(t3.size(), 4u);
  EXPECT_TRUE(s2.empty());
  auto* heap = new TtqList{nullptr, &plain};
  // plain lives on the test's own stack, so deleting the items along with the list would be
  // invalid.
  AppendListAndFree(&t3, heap);  // the list goes, not its items
  EXPECT_EQ(t3.size(), 5u);
  AppendListAndFree(nullptr, nullptr);
}

}  // namespace
}  // namespace tq
