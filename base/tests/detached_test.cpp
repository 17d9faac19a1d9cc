// Objects that lost their database: instances the object space detached because their stored class
// changed, and objects still held when their database was destroyed. Every operation that needs the
// base raises a clear error, and their release only frees them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <tq/base/list.h>
#include <tq/base/ref.h>
#include <tq/base/user_object.h>
#include <tq/base/values.h>

#include "space_fixture.h"

namespace tq::test {
namespace {

// Expects the error of an object without a database: tqb_Error 69 naming the object.
void ExpectDetachedError(const std::function<void()>& operation, TOID id, const char* what) {
  try {
    operation();
    ADD_FAILURE() << what << ": no error";
  } catch (const tqb_Error& e) {
    EXPECT_EQ(e.Number(), tqberr::NotOpen) << what << ": " << e.what();
    EXPECT_EQ(e.Oid(), id) << what;
  } catch (const std::exception& e) {
    ADD_FAILURE() << what << ": " << e.what();
  }
}

using Detached = SpaceTest;

TEST_F(Detached, UserObjectDetachedByAClassChangeRaisesOnEveryOperation) {
  db.SetDependence(true);
  TOID id = Make(41, 1);
  Owned<s_user_d_Object> user = db.FetchOwnedAs<s_user_d_Object>(id);
  ASSERT_TRUE(user);
  ASSERT_EQ(user->Kind(), 9);
  ASSERT_TRUE(kernel::ChangeUserDescr(db.Handle1(), db.Handle2(), id, 3));
  db.ObjSpace()->ClassChanged(id);
  ASSERT_EQ(user->Database(), nullptr);

  s_user_d_Object* u = user.get();
  const struct {
    const char* what;
    std::function<void()> op;
  } ops[] = {
      {"Load", [u] { u->Load(); }},
      {"Update", [u] { u->Update(); }},
      {"Delete", [u] { u->Delete(); }},
      {"LoadByName", [u] { u->LoadByName("x"); }},
      {"CopyObjectRef", [u, id] { u->CopyObjectRef(id); }},
  };
  for (const auto& op : ops) ExpectDetachedError(op.op, id, op.what);
  // The record is untouched, and the holder's release frees the instance.
  std::int32_t v = 0;
  EXPECT_TRUE(db.ReadRecord(nullptr, id, 9, 3, &v, sizeof v));
  EXPECT_EQ(v, 41);
  user.reset();
}

// Held objects of every kind the database hands out, the database destroyed under them.
TEST(DetachedByDestruction, HeldObjectsOutliveTheirDatabase) {
  kernel::test::TempDir dir;
  auto db = std::make_unique<TestDb>();
  testing::OpenFreshBase(*db, dir / "p.tqb");
  db->SetDependence(true);

  Owned<d_ChStr> text = MakeOwned<d_ChStr>(db.get());
  text->SetValue("abc");
  text->Insert();
  const TOID textId = text->Oid();
  Owned<d_List> stored = MakeOwned<d_List>(db.get());
  stored->Insert();
  stored->Append(text.get());
  const TOID listId = stored->Oid();
  stored.reset();
  text.reset();
  std::int32_t v = 7;
  const TOID recId = db->CreateRecord(nullptr, NullOid, &v, 9, 1, sizeof v);

  // Shared instances: two holders of one, and one instance that nobody holds any more.
  Owned<d_Object> shared = db->FetchOwned(textId);
  Owned<d_Object> again = db->FetchOwned(textId);
  ASSERT_EQ(shared.get(), again.get());
  Owned<d_Object> list = db->FetchOwned(listId);
  ASSERT_TRUE(list);
  db->FetchOwned(recId).reset();
  // An in-memory object, held by its creator and by a LoadObject holder.
  Owned<d_Ref> memory = MakeOwned<d_Ref>(db.get());
  db->AddVirtualObject(memory.get());
  const TOID memoryId = memory->Oid();
  Owned<d_Object> memoryHeld = db->LoadOwned(memoryId);
  ASSERT_EQ(memoryHeld.get(), memory.get());
  // A plain loaded object (without the space).
  db->SetDependence(false);
  Owned<d_Object> plain = db->LoadOwned(textId);
  db->SetDependence(true);
  Owned<d_Object> sharedAgain = db->FetchOwned(textId);

  db.reset();  // open, with its object space

  for (d_Object* o :
       std::initializer_list<d_Object*>{shared.get(), list.get(), memory.get(), sharedAgain.get(), plain.get()})
    EXPECT_EQ(o->Database(), nullptr) << o->Class()->name;
  ExpectDetachedError([&] { shared->Load(); }, textId, "shared string Load");
  ExpectDetachedError([&] { shared->Update(); }, textId, "shared string Update");
  ExpectDetachedError([&] { list->Load(); }, listId, "list Load");
  ExpectDetachedError([&] { static_cast<d_List*>(list.get())->Append(shared.get()); }, listId, "list Append");
  ExpectDetachedError([&] { memory->GetObject(); }, memoryId, "reference GetObject");
  // Releasing them reads nothing of the database that is gone (ASan would report it).
  again.reset();
  shared.reset();
  sharedAgain.reset();
  list.reset();
  memoryHeld.reset();
  memory.reset();
  plain.reset();
}

}  // namespace
}  // namespace tq::test
