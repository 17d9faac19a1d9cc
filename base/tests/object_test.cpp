// The persistent object protocol: Release, local parts, copying, loading by name, virtual dispatch,
// the class factory by kind and the in-memory objects.
#include <new>

#include <tq/base/values.h>

#include "database_fixture.h"

namespace tq::test {
namespace {

// --- Class values ------------------------------------------------------------------------------

TEST(ClassInfoTest, InheritsFromFollowsParents) {
  const ClassInfo* rec = &TestRec::StaticClass();
  const ClassInfo* ex = &TestRecEx::StaticClass();
  EXPECT_TRUE(ex->InheritsFrom(rec));
  EXPECT_TRUE(ex->InheritsFrom(&d_Object::StaticClass()));
  EXPECT_TRUE(rec->InheritsFrom(rec));
  EXPECT_FALSE(rec->InheritsFrom(ex));
  EXPECT_FALSE(rec->InheritsFrom(nullptr));
  EXPECT_STREQ(ex->name, "TestRecEx");
  EXPECT_EQ(ex->classCode, 1);
  d_Database db;
  Owned<d_Object> made = Own(ex->New(&db));
  EXPECT_EQ(made->Class(), ex);
  EXPECT_EQ(made->ClassCode(), 1);
  EXPECT_EQ(made->Database(), &db);
}

// Classes at the same depth and classes of other branches are not each other's, whichever is
// deeper; a class derives from each of its ancestors up to d_Object.
TEST(ClassInfoTest, InheritsFromAcrossBranches) {
  const ClassInfo* value = &d_Value::StaticClass();
  const ClassInfo* chStr = &d_ChStr::StaticClass();
  const ClassInfo* string = &d_String::StaticClass();
  const ClassInfo* integer = &d_Integer::StaticClass();
  EXPECT_FALSE(chStr->InheritsFrom(string));
  EXPECT_FALSE(string->InheritsFrom(chStr));
  EXPECT_FALSE(integer->InheritsFrom(chStr));
  EXPECT_FALSE(chStr->InheritsFrom(integer));
  EXPECT_FALSE(value->InheritsFrom(integer));
  for (const ClassInfo* c = integer; c != nullptr; c = c->parent) EXPECT_TRUE(integer->InheritsFrom(c)) << c->name;
  EXPECT_TRUE(integer->InheritsFrom(value));
}

// --- Release ---------------------------------------------------------------------------------------

TEST_F(DatabaseTest, ReleaseOfNoneDoesNothingAndALoadedObjectDiesOnItsFirstRelease) {
  d_Object::Release(nullptr);
  TOID id = Stored(4)->Oid();
  EXPECT_EQ(Census::destroyed, 1);
  d_Object* loaded = db.LoadObject(id);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(static_cast<TestRec*>(loaded)->a, 4);
  d_Object::Release(loaded);
  EXPECT_EQ(Census::destroyed, 2);
}

TEST_F(DatabaseTest, ASharedObjectStaysAtCountZeroUntilAThirdRelease) {
  d_Object* r = MakeOwned<TestRec>(&db).release();
  r->SetShared(true);
  r->AddRef();
  r->AddRef();
  d_Object::Release(r);
  d_Object::Release(r);
  EXPECT_EQ(Census::destroyed, 0);
  EXPECT_EQ(r->RefCount(), 0);
  d_Object::Release(r);
  EXPECT_EQ(Census::destroyed, 1);
}

TEST_F(DatabaseTest, AHeldObjectSurvivesWhileItsHolderLives) {
  Owned<TestRec> holder = MakeOwned<TestRec>(&db);
  d_Object* held = MakeOwned<TestRec>(&db).release();
  held->SetHolder(holder.get());
  holder->SetFreeOnRelease(false);
  d_Object::Release(held);
  EXPECT_EQ(Census::destroyed, 0);
  holder->SetFreeOnRelease(true);  // the holder is being destroyed
  d_Object::Release(held);
  EXPECT_EQ(Census::destroyed, 1);
}

TEST_F(DatabaseTest, InMemoryObjectsAreFreedByReleaseOnlyWithCanDelVirtObj) {
  d_Object* v = MakeOwned<TestRec>(&db).release();
  db.AddVirtualObject(v);
  TOID id = v->Oid();
  EXPECT_EQ(id, 1u << 16);
  d_Object::Release(v);
  EXPECT_EQ(Census::destroyed, 0);
  EXPECT_EQ(db.GetVirtualObject(id), v);
  db.SetCanDelVirtObj(true);
  v->AddRef();  // back to the count of its one holder
  d_Object::Release(v);
  EXPECT_EQ(Census::destroyed, 1);
  EXPECT_EQ(db.GetVirtualObject(id), nullptr);
  // Beyond the list, or with a low half: none.
  EXPECT_EQ(db.LoadObject(5u << 16), nullptr);
  EXPECT_EQ(db.GetVirtualObject((1u << 16) | 1), nullptr);
  db.SetCanDelVirtObj(false);
}

TEST_F(DatabaseTest, AnObjectGivenAnInMemoryIdentifierItDoesNotOwnDiesOnRelease) {
  // Identifiers read from a damaged record can have the in-memory shape; such an object is not
  // in the database's list, so nothing else would ever free it.
  d_Object* stray = MakeOwned<TestRec>(&db).release();
  stray->SetOid(3u << 16);
  d_Object::Release(stray);
  EXPECT_EQ(Census::destroyed, 1);
  // The same with a position that the list holds for another object.
  d_Object* owner = MakeOwned<TestRec>(&db).release();
  db.AddVirtualObject(owner);
  d_Object* alias = MakeOwned<TestRec>(&db).release();
  alias->SetOid(owner->Oid());
  d_Object::Release(alias);
  EXPECT_EQ(Census::destroyed, 2);
  EXPECT_EQ(db.GetVirtualObject(owner->Oid()), owner);
  db.SetCanDelVirtObj(true);
  d_Object::Release(owner);
  db.SetCanDelVirtObj(false);
  EXPECT_EQ(Census::destroyed, 3);
}

TEST_F(DatabaseTest, The65536thInMemoryObjectRaises) {
  db.SetCanDelVirtObj(true);
  std::vector<Owned<d_Object>> objects;
  objects.reserve(65535);
  for (int i = 0; i < 65535; ++i) {
    objects.push_back(MakeOwned<d_Object>(&db));
    db.AddVirtualObject(objects.back().get());
  }
  EXPECT_EQ(objects.back()->Oid(), 0xFFFFu << 16);
  Owned<d_Object> last = MakeOwned<d_Object>(&db);
  try {
    db.AddVirtualObject(last.get());
    FAIL() << "the 65536th in-memory object got an identifier";
  } catch (const tqb_Error& e) {
    EXPECT_EQ(e.Number(), tqberr::TooManyVirtual);
  }
  EXPECT_EQ(last->Oid(), NullOid);
  objects.clear();
  db.SetCanDelVirtObj(false);
}

// --- Local parts -----------------------------------------------------------------------------------

TEST_F(DatabaseTest, LocalPartsAreHandledOnlyByTheirContainer) {
  Owned<TestRec> owner = Stored(1);
  TestRec* part = CreateLocal<TestRec>(&db, owner.get());
  part->a = 5;
  auto expectIllegal = [](auto&& call) {
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const tqb_Error& e) {
      EXPECT_STREQ(e.what(), "Illegal operation with local object");
    }
  };
  std::uint64_t creates = kernel::testing::GetCounters(db.Handle1(), db.Handle2()).creates;
  expectIllegal([&] { part->Insert(); });
  EXPECT_EQ(part->Oid(), NullOid);
  EXPECT_EQ(kernel::testing::GetCounters(db.Handle1(), db.Handle2()).creates, creates);
  expectIllegal([&] { d_Object::Release(part); });
  expectIllegal([&] { part->ReleaseLocal(nullptr); });
  EXPECT_EQ(Census::destroyed, 0);

  part->InsertLocal(owner.get());
  ASSERT_NE(part->Oid(), NullOid);
  TOID id = part->Oid();
  expectIllegal([&] { part->Delete(); });
  EXPECT_EQ(db.GetKind(id), kinds::UserObject);
  expectIllegal([&] { part->Insert(); });  // the container's flag was cleared again
  part->DeleteLocal(owner.get());
  EXPECT_EQ(db.GetKind(id), 0);

  // Moved to another container, only the new one may release it.
  Owned<TestRec> other = Stored(2);
  db.ChangeContainer(part, other.get());
  expectIllegal([&] { part->ReleaseLocal(owner.get()); });
  part->ReleaseLocal(other.get());
  EXPECT_EQ(Census::destroyed, 1);
  // An object without container is left alone.
  db.ChangeContainer(other.get(), owner.get());
  EXPECT_EQ(other->Container(), nullptr);
}

// --- Loading, copying, virtual dispatch ----------------------------------------------------------

TEST_F(DatabaseTest, LoadByName) {
  Owned<TestRec> r = Stored(11, 12);
  ASSERT_TRUE(db.Roots().Add("R", r->Oid()));
  Owned<TestRec> absent = MakeOwned<TestRec>(&db);
  absent->LoadByName("r");
  EXPECT_EQ(absent->Oid(), NullOid);
  EXPECT_EQ(Census::loads, 0);
  EXPECT_FALSE(absent->IsNamed());
  Owned<TestRec> named = MakeOwned<TestRec>(&db);
  named->LoadByName("R");
  EXPECT_EQ(named->Oid(), r->Oid());
  EXPECT_TRUE(named->IsNamed());
  EXPECT_EQ(named->b, 12);
}

TEST_F(DatabaseTest, CopyObjectRef) {
  Owned<TestRec> r = Stored(21, 22);
  std::uint64_t calls = kernel::testing::TotalCalls();
  EXPECT_EQ(r->CopyObjectRef(NullOid), NullOid);
  EXPECT_EQ(kernel::testing::TotalCalls(), calls);
  {
    ShallowCopyScope shallow;
    EXPECT_EQ(r->CopyObjectRef(r->Oid()), r->Oid());
  }
  TOID copy = r->CopyObjectRef(r->Oid());
  ASSERT_NE(copy, NullOid);
  EXPECT_NE(copy, r->Oid());
  Owned<TestRec> back = db.FetchOwnedAs<TestRec>(copy);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->a, 21);
  EXPECT_EQ(back->b, 22);
  // Nothing loads at a missing id or at a kind the base class cannot make: no copy.
  EXPECT_EQ(r->CopyObjectRef(999), NullOid);
  db.Close();
  d_Database plain;
  plain.Open(path);
  EXPECT_EQ(plain.GetKind(copy), kinds::UserObject);
  Owned<d_Object> none = Own(plain.DuplicateObject(copy));
  EXPECT_FALSE(none);
}

TEST_F(DatabaseTest, CloneGivesAnUnstoredEqualObject) {
  Owned<TestRec> r = Stored(31, 32);
  r->c = 2.5;
  Owned<d_Object> c = Own(r->Clone());
  auto* clone = dynamic_cast<TestRec*>(c.get());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->Oid(), NullOid);
  EXPECT_EQ(clone->a, 31);
  EXPECT_EQ(clone->b, 32);
  EXPECT_EQ(clone->c, 2.5);
  EXPECT_EQ(clone->Database(), &db);
}

TEST_F(DatabaseTest, AStoredSubclassGoesThroughBaseClassCalls) {
  Owned<TestRecEx> ex = MakeOwned<TestRecEx>(&db);
  ex->a = 41;
  d_Object* base = ex.get();
  base->Insert();
  TOID id = base->Oid();
  ex->a = 42;
  base->Update();
  base->Load();
  EXPECT_EQ(ex->a, 42);
  EXPECT_EQ(base->ObjKind(), kinds::UserObject);
  EXPECT_EQ(base->ObjClassIndex(), 1);
  base->Delete();
  EXPECT_EQ(ex->log, "IULD");
  EXPECT_EQ(db.GetKind(id), 0);
}

TEST_F(DatabaseTest, DeleteObjectByIdDeletesByKind) {
  TOID user = Stored(51)->Oid();
  db.DeleteObjectById(user);
  ASSERT_EQ(db.userDeleted.size(), 1u);
  EXPECT_EQ(db.GetKind(user), 0);
  KindClassScope fake(kinds::ShortString, &FakeChStr::StaticClass());
  TOID s = db.CreateRecord(nullptr, 0, "\x01z", kinds::ShortString, 0, 2);
  db.DeleteObjectById(s);
  EXPECT_EQ(db.GetKind(s), 0);
  // Numbers are deleted too; kinds without a deletion here (an external reference) stay.
  TOID number = db.CreateRecord(nullptr, 0, "abcd", kinds::Integer, 0, 4);
  db.DeleteObjectById(number);
  EXPECT_EQ(db.GetKind(number), 0);
  TOID other = db.CreateRecord(nullptr, 0, "abcd", kinds::ExternalRef, 0, 4);
  db.DeleteObjectById(other);
  EXPECT_EQ(db.GetKind(other), kinds::ExternalRef);
  db.DeleteObjectById(NullOid);
}

// --- The class factory -------------------------------------------------------------------------------

TEST_F(DatabaseTest, ClassOfKindMapsTheTableAndRaisesForWhatIsNotBuilt) {
  const std::uint8_t table[] = {3, 5, 6, 7, 8, 14, 15, 19, 21, 24, 25, 26, 30};
  for (std::uint8_t kind : table) {
    KindClassScope fake(kind, &FakeChStr::StaticClass());
    EXPECT_EQ(db.ClassOfKind(kind), &FakeChStr::StaticClass()) << int(kind);
  }
  for (int kind = 0; kind < 256; ++kind) {
    bool inTable = std::find(std::begin(table), std::end(table), kind) != std::end(table) || kind == 18;
    if (inTable) continue;
    EXPECT_EQ(db.ClassOfKind(static_cast<std::uint8_t>(kind)), nullptr) << kind;
  }
  // A kind whose class is not registered gives a clear error, never a silent none.
  KindClassScope none(kinds::Boolean, nullptr);
  try {
    db.ClassOfKind(kinds::Boolean);
    FAIL();
  } catch (const NotAvailable& e) {
    EXPECT_STREQ(e.what(), "The stored class d_Boolean of kind 26 is not available yet");
  }
  EXPECT_THROW(db.ClassOfKind(kinds::Expression), NotAvailable);
}

TEST_F(DatabaseTest, LoadObjectByKind) {
  KindClassScope fake(kinds::ShortString, &FakeChStr::StaticClass());
  TOID s = db.CreateRecord(nullptr, 0,
                           "\x03"
                           "abc",
                           kinds::ShortString, 0, 4);
  {
    Owned<d_Object> o = db.LoadOwned(s);
    ASSERT_TRUE(o);
    EXPECT_EQ(static_cast<FakeChStr*>(o.get())->value, "abc");
    EXPECT_EQ(o->Oid(), s);
  }
  // A record that does not load gives none.
  TOID bad = db.CreateRecord(nullptr, 0, "", kinds::ShortString, 0, 0);
  EXPECT_FALSE(db.LoadOwned(bad));
  // The number kinds and user objects are not made by the base class.
  TOID n = db.CreateRecord(nullptr, 0, "abcd", kinds::Integer, 0, 4);
  EXPECT_FALSE(db.LoadOwned(n));
  EXPECT_FALSE(db.LoadOwned(NullOid));
  EXPECT_FALSE(db.LoadOwned(999));
  // Later parts of the system: clear errors.
  TOID e = db.CreateRecord(nullptr, 0, "x", kinds::Expression, 1, 1);
  EXPECT_THROW(db.LoadObject(e), NotAvailable);
  EXPECT_THROW(db.ClassOfOid(e), NotAvailable);
  EXPECT_THROW(db.DeleteObjectById(e), NotAvailable);
  TOID schema = db.CreateRecord(nullptr, 0, "x", 11, 0, 1);
  EXPECT_EQ(db.LoadObject(schema), nullptr) << "a failed load gives none";
  // An external reference that does not resolve (here: no query processor) loads as none.
  TOID ext = db.CreateRecord(nullptr, 0, "x", kinds::ExternalRef, 0, 1);
  EXPECT_FALSE(db.LoadOwned(ext));
  EXPECT_THROW(db.ExecOQL("select x"), NotAvailable);
}

TEST_F(DatabaseTest, ExpressionHooksAreUsedForKind18) {
  static TOID loaded = 0;
  ExpressionHooks hooks;
  hooks.expressionClass = &TestRec::StaticClass();
  hooks.classOfNode = [](std::uint8_t node) -> const ClassInfo* {
    return node == 2 ? &TestRecEx::StaticClass() : nullptr;
  };
  hooks.loadStored = [](d_Database* db, TOID id) -> d_Object* {
    loaded = id;
    return MakeOwned<TestRec>(db).release();
  };
  SetExpressionHooks(hooks);
  TOID e = db.CreateRecord(nullptr, 0, "x", kinds::Expression, 2, 1);
  EXPECT_EQ(db.ClassOfOid(e), &TestRecEx::StaticClass());
  EXPECT_EQ(db.ClassOfKind(kinds::Expression), &TestRec::StaticClass());
  EXPECT_TRUE(db.LoadOwned(e));
  EXPECT_EQ(loaded, e);
  SetExpressionHooks({});
}

}  // namespace
}  // namespace tq::test

namespace tq::test {
namespace {

TEST_F(DatabaseTest, FetchWithoutDependenceLoadsAndAFailedLoadGivesNone) {
  TOID id = Stored(61)->Oid();
  Owned<d_Object> f = db.FetchOwned(id);
  ASSERT_TRUE(f);
  EXPECT_EQ(static_cast<TestRec*>(f.get())->a, 61);
  EXPECT_EQ(Census::destroyed, 1);
  EXPECT_FALSE(db.FetchOwnedAs<TestRec>(999));  // Load raised: released, none
  EXPECT_EQ(Census::made, Census::destroyed + 1);
  EXPECT_FALSE(db.FetchOwnedAs<TestRec>(NullOid));
  EXPECT_EQ(db.FetchObjectAs(id, nullptr), nullptr);
  EXPECT_EQ(db.GetClassIndex(id), 1);
  TOID s = db.CreateRecord(nullptr, 0, "\x00", kinds::ShortString, 0, 1);
  EXPECT_EQ(db.GetClassIndex(s), 0);
  EXPECT_EQ(db.RefOid(nullptr, f.get()), id);
  d_Database other;
  Owned<TestRec> foreign = MakeOwned<TestRec>(&other);
  foreign->SetOid(id);
  EXPECT_EQ(db.OidInBase(foreign.get()), NullOid);
  EXPECT_EQ(db.OidInBase(nullptr), NullOid);
}

// A load that runs out of memory: not a record that does not load, so no "none" but the failure
// itself, with the half-made object released.
class OutOfMemoryRec : public TestRec {
  TQ_STORED_CLASS(OutOfMemoryRec)
 public:
  using TestRec::TestRec;
  void Load() override { throw std::bad_alloc(); }
};
TQ_DEFINE_STORED_CLASS(OutOfMemoryRec, TestRec, 1)

TEST_F(DatabaseTest, FetchPassesOnAFailureThatIsNoDamagedRecord) {
  TOID id = Stored(62)->Oid();
  Census::Reset();
  EXPECT_THROW(db.FetchObjectAs(id, &OutOfMemoryRec::StaticClass()), std::bad_alloc);
  EXPECT_EQ(Census::made, Census::destroyed);
}

}  // namespace
}  // namespace tq::test
