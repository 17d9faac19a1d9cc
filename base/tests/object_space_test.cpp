// The object space: shared instances, their viewers and controllers, the work deferred to the end
// of the outermost level, undo, class changes, and what becomes of instances when the space goes.
#include <functional>
#include <utility>

#include "space_fixture.h"

namespace tq::test {
namespace {

class Space : public SpaceTest {
 protected:
  void SetUp() override {
    SpaceTest::SetUp();
    db.SetDependence(true);
    TRec::destroyed = 0;
  }
  Owned<TRec> Fetch(TOID id) { return OwnedCast<TRec>(db.FetchOwned(id)); }
};

TEST_F(Space, OneSharedInstancePerIdentifier) {
  TOID id = Make(5);
  Owned<TRec> a = Fetch(id);
  Owned<TRec> b = Fetch(id);
  ASSERT_TRUE(a);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(a->RefCount(), 2);
  EXPECT_TRUE(a->IsShared());
  EXPECT_EQ(a->value, 5);
  EXPECT_EQ(a->loads, 1);
  EXPECT_EQ(db.FetchObject(Make(1) + 1000), nullptr) << "an absent record gives none";
}

TEST_F(Space, BaseClassFetchGivesTheDerivedInstance) {
  TOID id = Make(5, 2);
  Owned<TRec> derived = db.FetchOwnedAs<TRecDerived>(id);
  Owned<TRec> base = db.FetchOwnedAs<TRec>(id);
  ASSERT_TRUE(derived);
  EXPECT_EQ(base.get(), derived.get());
  EXPECT_EQ(derived->RefCount(), 2);
}

TEST_F(Space, WithoutAClassTheDatabaseMakesOneSharedInstance) {
  std::int32_t v = 4;
  TOID id = db.CreateRecord(nullptr, NullOid, &v, 9, 7, sizeof v);
  ASSERT_EQ(db.ClassOfOid(id), nullptr);
  Owned<d_Object> a = db.FetchOwned(id);
  Owned<d_Object> b = db.FetchOwned(id);
  ASSERT_TRUE(a);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(a->RefCount(), 2);
  EXPECT_EQ(TRec::destroyed, 1) << "the second load was not kept";
}

TEST_F(Space, ReleasedToZeroStaysUntilOneReleaseMore) {
  TOID id = Make(5);
  TRec* r = static_cast<TRec*>(db.FetchObject(id));
  db.FetchObject(id);
  d_Object::Release(r);
  d_Object::Release(r);
  EXPECT_EQ(TRec::destroyed, 0);
  EXPECT_EQ(r->RefCount(), 0);
  Owned<TRec> again = Fetch(id);
  EXPECT_EQ(again.get(), r) << "the instance at count 0 is reused";
  again.reset();
  d_Object::Release(r);
  EXPECT_EQ(TRec::destroyed, 1);
  Owned<TRec> fresh = Fetch(id);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->RefCount(), 1) << "a new instance after the old one left the space";
}

TEST_F(Space, WriteOutsideALevelNotifiesAtOnce) {
  TOID id = Make(1);
  Owned<TRec> r = Fetch(id);
  CountingViewer v;
  r->AddViewer(&v);
  r->AddViewer(&v);
  ASSERT_TRUE(Put(id, 2));
  EXPECT_EQ(v.valuesSeen, std::vector<std::int32_t>{2}) << "each viewer once, after the reload";
  r->RemoveViewer(&v);
  ASSERT_TRUE(Put(id, 3));
  EXPECT_EQ(v.changed, 1);
  EXPECT_EQ(r->value, 3);
}

// A write by one of the shared instances: that instance holds what it wrote and is not read again;
// the other instances of the entry are read once each; every viewer is told once, with the new
// state. A write that no instance made reads every instance once.
TEST_F(Space, AWriteReadsTheOtherHoldersOnceAndNotTheWriter) {
  TOID id = Make(1);
  // Both fit the stored class: the plain instance first, then one of the derived class.
  Owned<TRec> other = db.FetchOwnedAs<TRec>(id);
  Owned<TRec> writer = db.FetchOwnedAs<TRecDerived>(id);
  ASSERT_TRUE(writer && other);
  ASSERT_NE(writer.get(), other.get()) << "two instances of one entry, one per class";
  CountingViewer vw, vo;
  writer->AddViewer(&vw);
  other->AddViewer(&vo);
  const int writerLoads = writer->loads, otherLoads = other->loads;

  writer->value = 7;
  writer->Update();
  EXPECT_EQ(writer->loads, writerLoads) << "the writer is not read again";
  EXPECT_EQ(other->loads, otherLoads + 1) << "the other holder is read once";
  EXPECT_EQ(other->value, 7);
  EXPECT_EQ(vw.valuesSeen, std::vector<std::int32_t>{7}) << "the writer's viewers are told too";
  EXPECT_EQ(vo.valuesSeen, std::vector<std::int32_t>{7});

  ASSERT_TRUE(Put(id, 9));
  EXPECT_EQ(writer->loads, writerLoads + 1);
  EXPECT_EQ(other->loads, otherLoads + 2);
  EXPECT_EQ(writer->value, 9);
  EXPECT_EQ(vw.valuesSeen, (std::vector<std::int32_t>{7, 9}));
  EXPECT_EQ(vo.valuesSeen, (std::vector<std::int32_t>{7, 9}));
  writer->RemoveViewer(&vw);
  other->RemoveViewer(&vo);
}

TEST_F(Space, WriteInALevelWaitsForTheOutermostKeep) {
  TOID id = Make(1);
  Owned<TRec> r = Fetch(id);
  CountingViewer v;
  r->AddViewer(&v);
  db.Levels().Open();
  db.Levels().Open();
  ASSERT_TRUE(Put(id, 2));
  db.Levels().Save();
  EXPECT_EQ(v.changed, 0);
  EXPECT_EQ(r->value, 1) << "not reloaded inside the level";
  ASSERT_TRUE(Put(id, 3));
  db.Levels().Save();
  EXPECT_EQ(v.valuesSeen, std::vector<std::int32_t>{3}) << "one notice for the entry, with the final value";
  EXPECT_EQ(db.ObjSpace()->MarkedCount(), 0u);
  r->RemoveViewer(&v);
}

TEST_F(Space, DropReloadsSilently) {
  TOID id = Make(1);
  Owned<TRec> r = Fetch(id);
  CountingViewer v;
  r->AddViewer(&v);
  db.Levels().Open();
  ASSERT_TRUE(Put(id, 2));
  r->Load();  // an editor inside the level sees the level's state
  ASSERT_EQ(r->value, 2);
  db.Levels().Drop();
  EXPECT_EQ(r->value, 1);
  EXPECT_EQ(v.changed, 0);
  EXPECT_EQ(v.deleted, 0);
  r->RemoveViewer(&v);
}

TEST_F(Space, FetchedInsideALevelAfterTheWriteIsReloadedOnDrop) {
  TOID id = Make(1);
  db.Levels().Open();
  ASSERT_TRUE(Put(id, 2));
  Owned<TRec> r = Fetch(id);
  ASSERT_EQ(r->value, 2);
  db.Levels().Drop();
  EXPECT_EQ(r->value, 1);
}

TEST_F(Space, DeletionTellsViewersAndClosesTheController) {
  TOID id = Make(1);
  Owned<TRec> r = Fetch(id);
  CountingViewer v;
  CountingController c;
  r->AddViewer(&v);
  r->RegisterController(&c);
  ASSERT_TRUE(Remove(id));
  EXPECT_EQ(v.deleted, 1);
  EXPECT_EQ(c.closed, 1);
  ASSERT_NE(r->Viewers(), nullptr);
  EXPECT_TRUE(r->Viewers()->empty()) << "the viewer list is emptied";
  r->UnregisterController(&c);
}

TEST_F(Space, DeletionInALevelIsCarriedOutOnlyWhenKept) {
  TOID kept = Make(1), dropped = Make(2);
  Owned<TRec> k = Fetch(kept), d = Fetch(dropped);
  CountingViewer vk, vd;
  k->AddViewer(&vk);
  d->AddViewer(&vd);
  db.Levels().Open();
  ASSERT_TRUE(Remove(dropped));
  db.Levels().Drop();
  EXPECT_EQ(vd.deleted, 0);
  EXPECT_EQ(db.GetKind(dropped), 9);
  db.Levels().Open();
  ASSERT_TRUE(Put(kept, 5));
  ASSERT_TRUE(Remove(kept));
  EXPECT_EQ(vk.deleted, 0);
  db.Levels().Save();
  EXPECT_EQ(vk.deleted, 1);
  EXPECT_EQ(vk.changed, 0) << "a deleted entry is told the deletion, not a change";
  d->RemoveViewer(&vd);
}

TEST_F(Space, UndoReloadsAndTellsViewers) {
  TOID id = Make(1);
  Owned<TRec> r = Fetch(id);
  CountingViewer v;
  r->AddViewer(&v);
  db.Levels().NextUndo(7);
  ASSERT_TRUE(Put(id, 2));
  v.valuesSeen.clear();
  db.Levels().ExecUndo(7);
  EXPECT_EQ(r->value, 1);
  EXPECT_EQ(v.valuesSeen, std::vector<std::int32_t>{1});
  r->RemoveViewer(&v);
}

// An undo reloads the instances of what its step restored, however many others are held; so does
// the close of a level the undo ran inside.
TEST_F(Space, UndoReloadsOnlyWhatTheStepRestored) {
  std::vector<TOID> ids;
  std::vector<Owned<TRec>> held;
  for (int i = 0; i < 50; ++i) {
    ids.push_back(Make(i));
    held.push_back(Fetch(ids.back()));
  }
  // Which of the held instances loaded since the last look.
  auto loads = [&] {
    std::vector<int> which;
    for (std::size_t i = 0; i < held.size(); ++i)
      if (std::exchange(held[i]->loads, 0) > 0) which.push_back(int(i));
    return which;
  };
  const std::vector<int> none, only{3, 40};
  for (bool inLevel : {false, true}) {
    SCOPED_TRACE(inLevel);
    db.Levels().NextUndo(7);
    ASSERT_TRUE(Put(ids[3], 100));
    ASSERT_TRUE(Put(ids[40], 140));
    if (inLevel) db.Levels().Open();
    loads();
    db.Levels().ExecUndo(7);
    EXPECT_EQ(loads(), only);
    EXPECT_EQ(held[3]->value, 3);
    EXPECT_EQ(held[40]->value, 40);
    if (inLevel) {
      db.Levels().Drop();
      EXPECT_EQ(loads(), only) << "the level's close reloads the restored entries only";
      EXPECT_EQ(held[3]->value, 100);
      EXPECT_EQ(held[40]->value, 140);
      db.Levels().Open();
      db.Levels().Save();
      EXPECT_EQ(loads(), none) << "a later level owes nothing to the undo";
    }
  }
}

// An undo inside a level changes records that no write marked; dropping the level brings them
// back, so the instances must be reloaded too.
TEST_F(Space, UndoInsideADroppedLevelIsReloadedAway) {
  TOID id = Make(1);
  Owned<TRec> r = Fetch(id);
  db.Levels().NextUndo(7);
  ASSERT_TRUE(Put(id, 2));
  db.Levels().Open();
  db.Levels().ExecUndo(7);
  EXPECT_EQ(r->value, 1);
  db.Levels().Drop();
  EXPECT_EQ(Get(id), 2);
  EXPECT_EQ(r->value, 2);

  // The same in an inner level that is dropped while the outer one is kept.
  db.Levels().NextUndo(7);
  ASSERT_TRUE(Put(id, 3));
  db.Levels().Open();
  db.Levels().Open();
  db.Levels().ExecUndo(7);
  EXPECT_EQ(r->value, 2);
  db.Levels().Drop();
  db.Levels().Save();
  EXPECT_EQ(Get(id), 3);
  EXPECT_EQ(r->value, 3);
}

TEST_F(Space, ClassChangeDetachesMisfitsOnce) {
  TOID id = Make(1, 1);
  TOID derivedId = Make(2, 2);
  Owned<TRec> r = Fetch(id);
  Owned<TRec> d = Fetch(derivedId);
  CountingViewer v, vd;
  r->AddViewer(&v);
  d->AddViewer(&vd);

  ASSERT_TRUE(kernel::ChangeUserDescr(db.Handle1(), db.Handle2(), derivedId, 1));
  db.ObjSpace()->ClassChanged(derivedId);
  EXPECT_EQ(vd.detached, 0) << "a derived instance still fits its new base class";
  d->RemoveViewer(&vd);

  ASSERT_TRUE(kernel::ChangeUserDescr(db.Handle1(), db.Handle2(), id, 3));
  db.ObjSpace()->ClassChanged(id);
  db.ObjSpace()->ClassChanged(id);
  EXPECT_EQ(v.detached, 1);
  EXPECT_EQ(r->Database(), nullptr) << "a detached instance no longer reaches the base";
  Owned<TRec> now = Fetch(id);
  ASSERT_TRUE(now);
  EXPECT_NE(now.get(), r.get());
  EXPECT_EQ(now->Class(), &TOther::StaticClass()) << "a fresh instance of the stored class";
  int before = TRec::destroyed;
  r.reset();
  EXPECT_EQ(TRec::destroyed, before + 1) << "the holder's release destroys the detached instance";
}

// Viewers run inside the space's walks: one that fetches other objects (new entries, new buckets)
// or releases instances of the entry being served must not upset the walk.
class MeddlingViewer : public CountingViewer {
 public:
  std::function<void()> onChange;
  void ObjectChanged(d_Object* o) override {
    CountingViewer::ObjectChanged(o);
    if (onChange) std::exchange(onChange, nullptr)();
  }
};

TEST_F(Space, ViewersMayFetchAndReleaseWhileTold) {
  TOID id = Make(1);
  std::vector<TOID> later;
  for (int i = 0; i < 300; ++i) later.push_back(Make(i));
  Owned<TRec> base = Fetch(id);
  TRec* derived = static_cast<TRec*>(db.FetchObjectAs(id, &TRecDerived::StaticClass()));
  ASSERT_NE(derived, base.get()) << "a second instance of the entry, for the derived class";
  std::vector<Owned<TRec>> fetched;
  MeddlingViewer v;
  v.onChange = [&] {
    for (TOID other : later) fetched.push_back(Fetch(other));
    d_Object::Release(derived);  // count 0
    d_Object::Release(derived);  // destroyed, and gone from the entry
  };
  base->AddViewer(&v);
  db.Levels().NextUndo(7);
  ASSERT_TRUE(Put(id, 2));  // the viewer meddles here
  EXPECT_EQ(fetched.size(), later.size());
  EXPECT_EQ(TRec::destroyed, 1);
  db.Levels().ExecUndo(7);  // and the entry is served again
  EXPECT_EQ(base->value, 1);
  EXPECT_EQ(v.valuesSeen, (std::vector<std::int32_t>{2, 1}));
  base->RemoveViewer(&v);
}

TEST_F(Space, ControllersOnePerObject) {
  TOID id = Make(1);
  Owned<TRec> r = Fetch(id);
  CountingController first, second;
  r->RegisterController(&first);
  EXPECT_EQ(r->GetController(), &first);
  try {
    r->RegisterController(&second);
    ADD_FAILURE() << "a second controller was accepted";
  } catch (const tqb_Error& e) {
    EXPECT_STREQ(e.what(), "Too many controllers");
  }
  EXPECT_EQ(r->GetController(), &first);
  try {
    r->UnregisterController(&second);
    ADD_FAILURE() << "another window was unregistered";
  } catch (const tqb_Error& e) {
    EXPECT_STREQ(e.what(), "Controller not registered");
  }
  EXPECT_THROW(db.ObjSpace()->UnregisterController(id + 1000, &first), tqb_Error);
  r->UnregisterController(&first);
  EXPECT_EQ(r->GetController(), nullptr);
}

TEST_F(Space, InstanceThatFailsToReloadLeavesTheSpace) {
  TOID id = Make(1);
  Owned<TRec> r = Fetch(id);
  TRec::failLoad = true;
  ASSERT_TRUE(Put(id, 2));
  TRec::failLoad = false;
  Owned<TRec> other = Fetch(id);
  ASSERT_TRUE(other);
  EXPECT_NE(other.get(), r.get());
  EXPECT_EQ(other->value, 2);
  int before = TRec::destroyed;
  r.reset();
  EXPECT_EQ(TRec::destroyed, before + 1);
}

// When the space goes, instances nobody holds go with it; held ones live on until their holders'
// last Release. LeakSanitizer checks that none is left behind.
TEST_F(Space, OrphansWhenTheSpaceGoes) {
  TOID a = Make(1), b = Make(2), c = Make(3);
  Owned<TRec> held = Fetch(a);
  Owned<TRec> twice1 = Fetch(c);
  Owned<TRec> twice2 = Fetch(c);
  TRec* idle = static_cast<TRec*>(db.FetchObject(b));
  d_Object::Release(idle);  // count 0, kept by the space
  db.SetDependence(false);
  EXPECT_EQ(TRec::destroyed, 1);
  EXPECT_EQ(held->value, 1);
  held.reset();
  EXPECT_EQ(TRec::destroyed, 2);
  twice1.reset();
  EXPECT_EQ(TRec::destroyed, 2);
  twice2.reset();
  EXPECT_EQ(TRec::destroyed, 3);

  // An orphan released after a new space was made does not disturb the new space.
  db.SetDependence(true);
  Owned<TRec> old = Fetch(a);
  db.SetDependence(false);
  db.SetDependence(true);
  Owned<TRec> fresh = Fetch(a);
  old.reset();
  Owned<TRec> again = Fetch(a);
  EXPECT_EQ(again.get(), fresh.get());
}

TEST_F(Space, CloseDropsTheSpace) {
  TOID a = Make(1);
  Owned<TRec> held = Fetch(a);
  db.CloseFile(false);
  EXPECT_FALSE(db.Dependence());
  EXPECT_EQ(db.ObjSpace(), nullptr);
  held.reset();
  EXPECT_EQ(TRec::destroyed, 1);
}

}  // namespace
}  // namespace tq::test
