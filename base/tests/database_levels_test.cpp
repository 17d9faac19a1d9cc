// Temporary levels and undo steps of the database: the Modified value per level, the changed
// notice, the hooks, and what the kernel's level leaves behind.
#include "space_fixture.h"

namespace tq::test {
namespace {

using Levels = SpaceTest;

struct ModifiedCase {
  bool modifiedBefore;
  bool write;
  bool keep;
  bool modifiedAfter;
};

TEST_F(Levels, ModifiedAcrossKeptAndDroppedLevels) {
  const ModifiedCase cases[] = {
      {true, false, true, true},    // a modified base stays modified
      {true, false, false, true},   //   whether the empty level is kept or dropped
      {false, true, true, true},    // a write in a kept level counts
      {false, true, false, false},  // a dropped level's write does not
      {false, false, true, false}, {false, false, false, false}, {true, true, false, true},
  };
  TOID id = Make(1);
  for (const ModifiedCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "before " << c.modifiedBefore << " write " << c.write << " keep " << c.keep);
    db.SetModified(c.modifiedBefore);
    db.Levels().Open();
    EXPECT_FALSE(db.Modified()) << "each level starts unmodified";
    if (c.write) {
      ASSERT_TRUE(Put(id, 7));
      EXPECT_TRUE(db.Modified());
    }
    if (c.keep)
      db.Levels().Save();
    else
      db.Levels().Drop();
    EXPECT_EQ(db.Modified(), c.modifiedAfter);
    EXPECT_FALSE(db.Levels().Inside());
  }
}

TEST_F(Levels, NestedLevelKeptIntoDroppedOuterCountsNothing) {
  TOID id = Make(1);
  db.SetModified(false);
  db.Levels().Open();
  db.Levels().Open();
  ASSERT_TRUE(Put(id, 2));
  db.Levels().Save();
  EXPECT_TRUE(db.Levels().Inside());
  EXPECT_TRUE(db.Modified()) << "the inner level's write now belongs to the outer one";
  db.Levels().Drop();
  EXPECT_FALSE(db.Modified());
  EXPECT_EQ(Get(id), 1);
}

TEST_F(Levels, DropRestoresRecordsAndTheKernelsChangedState) {
  TOID written = Make(1);
  TOID deleted = Make(2);
  SaveClean();
  ASSERT_FALSE(db.IsChanged());
  db.Levels().Open();
  ASSERT_TRUE(Put(written, 10));
  ASSERT_TRUE(Remove(deleted));
  TOID created = Make(3);
  ASSERT_NE(created, NullOid);
  EXPECT_TRUE(db.IsChanged());
  db.Levels().Drop();
  EXPECT_EQ(Get(written), 1);
  EXPECT_EQ(Get(deleted), 2);
  EXPECT_EQ(db.GetKind(created), 0) << "a record created in a dropped level is absent";
  EXPECT_FALSE(db.IsChanged());
}

TEST_F(Levels, NoNoticeInsideALevelOneWhenTheOutermostCloses) {
  RecordingSink sink;
  TOID id = Make(1);
  SaveClean();
  db.SetChangeNotify(&sink, 1032);
  db.Levels().Open();
  db.Levels().Open();
  ASSERT_TRUE(Put(id, 2));  // the kernel's state flips here
  db.SetModified(true);
  db.Levels().Save();
  EXPECT_TRUE(sink.posted.empty()) << "nothing is posted while a level is open";
  db.Levels().Save();
  EXPECT_EQ(sink.posted, std::vector<std::int32_t>{1032});
  db.SetModified(true);
  EXPECT_EQ(sink.posted.size(), 1u) << "the same state is announced once";

  // A dropped level brings the kernel back to unchanged: nothing new to announce after a save.
  ASSERT_TRUE(db.Save());
  sink.posted.clear();
  db.Levels().Open();
  ASSERT_TRUE(Put(id, 3));
  db.Levels().Drop();
  EXPECT_TRUE(sink.posted.empty());
  db.SetChangeNotify(nullptr, 0);
}

TEST_F(Levels, ClosingWithNothingOpenChangesNothing) {
  db.SetModified(true);
  db.Levels().Save();
  db.Levels().Drop();
  EXPECT_TRUE(db.Modified());
  EXPECT_FALSE(db.Levels().Inside());
  EXPECT_EQ(db.Levels().Depth(), 0u);
  EXPECT_EQ(db.hooks, (std::vector<std::string>{"saved 0", "dropped 0"}));
}

TEST_F(Levels, HooksGetTheKernelsLevelNumbers) {
  db.Levels().Open();
  db.Levels().Open();
  db.Levels().Save();
  db.Levels().Drop();
  EXPECT_EQ(db.hooks, (std::vector<std::string>{"opened 1", "opened 2", "saved 2", "dropped 1"}));
}

// A hook that raises passes its error on, but the level is closed in the kernel by then: the
// database must not go on counting it, or no notice would ever be posted again.
TEST_F(Levels, FailingHookLeavesNoLevelCountedOpen) {
  RecordingSink sink;
  TOID id = Make(1);
  SaveClean();
  db.SetChangeNotify(&sink, 1032);
  db.failHook = true;
  EXPECT_THROW(db.Levels().Open(), Exception);
  EXPECT_TRUE(db.Levels().Inside()) << "the kernel's level is open, so it is counted";
  ASSERT_TRUE(Put(id, 2));
  EXPECT_THROW(db.Levels().Save(), Exception);
  db.failHook = false;
  EXPECT_FALSE(db.Levels().Inside());
  EXPECT_EQ(db.Levels().Depth(), 0u);
  EXPECT_TRUE(db.Modified());
  EXPECT_EQ(sink.posted, std::vector<std::int32_t>{1032}) << "the outermost close still announces";
  db.SetChangeNotify(nullptr, 0);
}

// --- Undo steps ---------------------------------------------------------------------------------

constexpr kernel::Owner A = 101, B = 202;

TEST_F(Levels, UndoRestoresOnlyTheOwnersRecords) {
  TOID a = Make(1), b = Make(2);
  EXPECT_EQ(db.Levels().NextUndo(A), 1);
  ASSERT_TRUE(Put(a, 10));
  EXPECT_EQ(db.Levels().NextUndo(B), 1);
  ASSERT_TRUE(Put(b, 20));
  EXPECT_EQ(db.Levels().NextUndo(A), 2);
  ASSERT_TRUE(Put(a, 11));
  db.Levels().ExecUndo(A);
  EXPECT_EQ(Get(a), 10);
  EXPECT_EQ(Get(b), 20) << "B's step is untouched";
  db.Levels().ExecUndo(A);
  EXPECT_EQ(Get(a), 1);
  EXPECT_EQ(Get(b), 20);
  EXPECT_EQ(db.afterUndo, 2);
  db.Levels().ExecUndo(A);  // A has no step left: nothing happens
  EXPECT_EQ(Get(a), 1);
  EXPECT_EQ(db.Levels().NextUndo(B), 2);
  EXPECT_EQ(db.Levels().CloseUndo(B), 2);
  EXPECT_EQ(db.Levels().CloseUndo(B), 0);
  db.Levels().ExecUndo(B);
  EXPECT_EQ(Get(b), 20) << "closed steps undo nothing";
}

TEST_F(Levels, UndoPostsTheChangedNotice) {
  RecordingSink sink;
  TOID a = Make(1);
  SaveClean();
  db.SetChangeNotify(&sink, 1032);
  db.Levels().NextUndo(A);
  ASSERT_TRUE(Put(a, 2));
  db.SetModified(true);
  ASSERT_EQ(sink.posted.size(), 1u);
  ASSERT_TRUE(db.Save());   // the notified state is now "unchanged"
  db.Levels().ExecUndo(A);  // and the undo changes the base again
  EXPECT_EQ(sink.posted.size(), 2u);
  db.SetChangeNotify(nullptr, 0);
}

TEST_F(Levels, CancelUndoStepMarksModifiedWithoutHookOrRefresh) {
  TOID a = Make(1);
  db.SetDependence(true);
  Owned<TRec> r = db.FetchOwnedAs<TRec>(a);
  ASSERT_TRUE(r);
  CountingViewer viewer;
  r->AddViewer(&viewer);
  db.SetModified(false);
  db.Levels().NextUndo(A);
  ASSERT_TRUE(Put(a, 5));
  viewer.changed = 0;
  db.SetModified(false);
  db.Levels().CancelUndoStep(A);
  EXPECT_TRUE(db.Modified());
  EXPECT_EQ(Get(a), 1);
  EXPECT_EQ(db.afterUndo, 0);
  EXPECT_EQ(viewer.changed, 0) << "no refresh follows a cancelled step";
  r->RemoveViewer(&viewer);
}

TEST_F(Levels, UndoAcrossADroppedLevel) {
  TOID a = Make(1), b = Make(2);
  // A step that spans a dropped level undoes the kept changes only.
  db.Levels().NextUndo(A);
  ASSERT_TRUE(Put(a, 10));
  db.Levels().Open();
  ASSERT_TRUE(Put(a, 11));
  ASSERT_TRUE(Put(b, 20));
  db.Levels().Drop();
  ASSERT_TRUE(Put(a, 12));
  db.Levels().ExecUndo(A);
  EXPECT_EQ(Get(a), 1);
  EXPECT_EQ(Get(b), 2);

  // A step opened inside a dropped level undoes nothing afterwards.
  ASSERT_TRUE(Put(a, 30));
  db.Levels().Open();
  db.Levels().NextUndo(B);
  ASSERT_TRUE(Put(a, 31));
  db.Levels().Drop();
  EXPECT_EQ(Get(a), 30);
  db.Levels().ExecUndo(B);
  EXPECT_EQ(Get(a), 30);
}

}  // namespace
}  // namespace tq::test
