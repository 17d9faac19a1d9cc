// The fixed sequences of Load, Update, Insert and Delete: refusing triggers, auto-create mode,
// writes and creations that fail, and reloading an object whose record changed.
#include <gtest/gtest.h>

#include <string>

#include "schema_fixture.h"

namespace tq::testing {
namespace {

// A database whose triggers refuse what the test says.
class GuardedBase : public TSchemaDatabase {
 public:
  // All three start as false, so the base lets everything through until a test raises a flag. The
  // hooks return the opposite, as true from a trigger means "go on".
  bool refuseCreate = false, refuseWrite = false, refuseDelete = false;
  bool FireCreateTrigger(d_Object*) override { return !refuseCreate; }
  bool FireWriteTrigger(d_Object*) override { return !refuseWrite; }
  bool FireDeleteTrigger(d_Object*) override { return !refuseDelete; }
  bool HasDeleteTrigger() const override { return true; }
};

class ProtocolTest : public SchemaTest {};

TEST_F(ProtocolTest, ARefusingTriggerChangesNothing) {
  // The fixture's base is closed first because the guarded one opens the same file.
  db->CloseBase(false);
  auto guarded = std::make_unique<GuardedBase>();
  // Taken before the move, which leaves guarded null. The pointer stays good as long as db owns
  // the object.
  GuardedBase* g = guarded.get();
  db = std::move(guarded);
  db->Open(path);
  const std::size_t before = RecordCount();
  Owned<TVariable> v = Make<TVariable>(db.get());
  v->SetNameText("v");
  g->refuseCreate = true;
  EXPECT_THROW(v->Insert(), tqbTriggerException);
  EXPECT_EQ(RecordCount(), before);  // not even the parts
  // The id must stay null after the refusal, since the same object is inserted again below once
  // the flag is down.
  EXPECT_EQ(v->Oid(), NullOid);
  g->refuseCreate = false;
  v->Insert();
  v->SetNameText("changed");
  g->refuseWrite = true;
  EXPECT_THROW(v->Update(), tqbTriggerException);
  // The name is a record of its own, so a refused Update must hold back the parts as well: memory
  // says "changed", the stored text still "v".
  EXPECT_EQ(TextOfString(v->Name()->Oid()), "v");
  g->refuseWrite = false;
  g->refuseDelete = true;
  const std::size_t stored = RecordCount();
  EXPECT_THROW(v->Delete(), tqbTriggerException);
  EXPECT_EQ(RecordCount(), stored);
  g->refuseDelete = false;
}

TEST_F(ProtocolTest, AutoCreateInsertsOnLoadAndKeepsTheFields) {
  db->SetAutoCreate(true);
  Owned<TPosition> p = Make<TPosition>(db.get());
  p->SetX(5);
  // p has no id yet, so in this mode Load creates the record instead of reading one, and must not
  // reset the 5 set before it.
  p->Load();
  // Switched off so that the second object's Load is a plain read of the stored record.
  db->SetAutoCreate(false);
  ASSERT_TRUE(Exists(p->Oid()));
  EXPECT_EQ(p->X(), 5);
  Owned<TPosition> back = Make<TPosition>(db.get());
  back->SetOid(p->Oid());
  back->Load();
  EXPECT_EQ(back->X(), 5);
}

TEST_F(ProtocolTest, WritesAndCreationsThatFailAreErrors) {
  Owned<TPosition> p = Make<TPosition>(db.get());
  p->Insert();
  // Removes the record behind p's back. p keeps its id, so Update has a target that is gone and
  // must throw, unlike an object whose id is still null.
  ASSERT_TRUE(db->DeleteRecord(nullptr, p->Oid(), kinds::UserObject, TPosition::kCode));
  EXPECT_THROW(p->Update(), tqb_Error);
  Owned<TPosition> q = Make<TPosition>(db.get());
  kernel::testing::FailNext(kernel::testing::Fail::Create);
  EXPECT_THROW(q->Insert(), tqb_Error);
  // A failed creation must leave no id, or the object would pass for a stored one.
  EXPECT_EQ(q->Oid(), NullOid);
  // An object without a record yet has nothing to write.
  Owned<TPosition> fresh = Make<TPosition>(db.get());
  EXPECT_NO_THROW(fresh->Update());
}

TEST_F(ProtocolTest, ReloadingTakesTheStoredStateOfPartsAndReferences) {
  Owned<TSParam> a = Make<TSParam>(db.get());
  const TOID signal1 = Text("s1");
  a->Signal()->SetTarget(signal1);
  a->SetNameText("first");
  a->Insert();
  EXPECT_EQ(a->Signal()->ObjKind(), kinds::ShortString);
  // Another object rewrites the record: a new name record and a signal of another kind.
  Owned<TSParam> b = Make<TSParam>(db.get());
  b->SetOid(a->Oid());
  b->Load();
  b->Signal()->SetTarget(Literal("1"));
  b->Name()->SetValue("second");
  b->Update();
  // a still holds "first" and the old signal, so loading over a filled object must replace both.
  // The kind is checked besides the target because it changes from ShortString to Expression.
  a->Load();
  EXPECT_EQ(a->NameText(), "second");
  EXPECT_EQ(a->Signal()->GetTarget(), b->Signal()->GetTarget());
  EXPECT_EQ(a->Signal()->ObjKind(), kinds::Expression);
}

TEST_F(ProtocolTest, WritingThroughAnAncestorsLayoutKeepsTheDescendantsFields) {
  Owned<TInput> classPort = Make<TInput>(db.get());
  classPort->Insert();
  Owned<TItfInst> port = Make<TItfInst>(db.get());
  port->ClassPort()->SetTarget(classPort->Oid());
  port->Insert();
  Owned<TVariable> view = Make<TVariable>(db.get());
  view->SetOid(port->Oid());
  view->Load();
  // The variable's layout ends at byte 47, while the port's record has 51 bytes with the class
  // port's id in the last four. Update must rewrite the front and leave bytes 47 to 50 alone.
  view->SetSide(2);
  view->Update();
  EXPECT_EQ(db->GetRecordLength(port->Oid()), 51u);
  // port still has the old side in memory, so it is loaded again before the comparison.
  port->Load();
  EXPECT_EQ(port->Side(), 2);
  EXPECT_EQ(port->ClassPort()->GetTarget(), classPort->Oid());
}

}  // namespace
}  // namespace tq::testing
