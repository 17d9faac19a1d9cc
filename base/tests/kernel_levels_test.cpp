// Temporary levels and undo steps by owner.
#include <algorithm>
#include <vector>

#include "kernel_fixture.h"

namespace tq::kernel::test {
namespace {

class KernelLevels : public FreshBase {
 protected:
  Handle b;
  TOID x = 0, y = 0;

  void SetUp() override {
    FreshBase::SetUp();
    if (HasFatalFailure()) return;
    {
      Handle w(path);
      x = w.Create("x0");
      y = w.Create("y0");
      ASSERT_TRUE(w.Save());
    }
    OpenTQBase(path, b.h1, b.h2);
    ASSERT_TRUE(b.ok());
  }
  std::int32_t Level() { return NextTQBTempLevel(b.h1, b.h2); }
  std::int32_t Accept() { return SaveTQBTempLevel(b.h1, b.h2); }
  std::int32_t Drop() { return DelTQBTempLevel(b.h1, b.h2); }
  std::vector<TOID> DropReporting() {
    std::vector<TOID> ids{999};  // replaced, not appended to
    DelTQBTempLevel(b.h1, b.h2, &ids);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  std::vector<TOID> UndoReporting(Owner o) {
    std::vector<TOID> ids{999};
    tqbExecUndo(b.h1, b.h2, o, &ids);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  std::int32_t Step(Owner o) { return tqbNextUndo(b.h1, b.h2, o); }
  void Undo(Owner o) { tqbExecUndo(b.h1, b.h2, o); }
};

TEST_F(KernelLevels, DropRestoresBytesRemovesCreatedAndRestoresChanged) {
  for (bool changedBefore : {false, true}) {
    SCOPED_TRACE(changedBefore);
    if (changedBefore) {
      ASSERT_TRUE(b.Write(y, "y1"));
    }
    std::string yBefore = b.Read(y);
    EXPECT_EQ(Level(), 1);
    ASSERT_TRUE(b.Write(x, "x-in-level"));
    TOID made = b.Create("made");
    ASSERT_TRUE(DelTQBObj(b.h1, b.h2, y, 3, 0));
    EXPECT_TRUE(b.Changed());
    EXPECT_EQ(Drop(), 1);
    EXPECT_EQ(b.Read(x), "x0");
    EXPECT_EQ(b.Read(y), yBefore);
    EXPECT_EQ(b.Read(made), "<absent>");
    EXPECT_EQ(b.Changed(), changedBefore);
    EXPECT_GT(b.Create("later"), made) << "a dropped identifier is not given again";
  }
  EXPECT_EQ(Drop(), 0) << "no level open";
  EXPECT_EQ(Accept(), 0);
}

// Records created in an outer level and then changed, deleted and created again in an inner one go
// with the outer level's drop, whether the inner one was kept or dropped, and whether it touched
// fewer or more older records than the outer one holds.
TEST_F(KernelLevels, DropRemovesWhatTheLevelCreatedWhateverInnerLevelsDid) {
  for (int older : {0, 6})
    for (bool keepInner : {false, true}) {
      SCOPED_TRACE(::testing::Message() << older << " older records, inner kept " << keepInner);
      std::vector<TOID> before;
      for (int i = 0; i < older; ++i) before.push_back(b.Create("old"));
      EXPECT_EQ(Level(), 1);
      const TOID made = b.Create("made"), gone = b.Create("gone");
      EXPECT_EQ(Level(), 2);
      ASSERT_TRUE(b.Write(made, "made2"));
      ASSERT_TRUE(b.Write(x, "x2"));
      for (TOID id : before) ASSERT_TRUE(b.Write(id, "changed"));
      ASSERT_TRUE(DelTQBObj(b.h1, b.h2, gone, 3, 0));
      ASSERT_TRUE(CreateTQBObjAt(b.h1, b.h2, gone, "again", 3, 0, 5));
      const TOID inner = b.Create("inner");
      if (keepInner) {
        EXPECT_EQ(Accept(), 2);
        EXPECT_EQ(b.Read(gone), "again");
      } else {
        EXPECT_EQ(Drop(), 2);
        EXPECT_EQ(b.Read(made), "made");
        EXPECT_EQ(b.Read(gone), "gone");
        EXPECT_EQ(b.Read(inner), "<absent>");
      }
      const std::vector<TOID> ids = DropReporting();
      for (TOID id : {made, gone}) EXPECT_TRUE(std::binary_search(ids.begin(), ids.end(), id)) << id;
      EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "each id reported once";
      for (TOID id : {made, gone, inner}) EXPECT_EQ(b.Read(id), "<absent>") << id;
      EXPECT_EQ(b.Read(x), "x0");
      for (TOID id : before) EXPECT_EQ(b.Read(id), "old") << id;
    }
}

// A record placed by identifier in an inner level, in a gap below the highest identifier the outer
// level had made, did not exist when the outer level opened: the outer drop removes it too and
// reports it once, however many older records the inner levels touched.
TEST_F(KernelLevels, DropRemovesARecordAnInnerLevelPlacedBelowTheOuterLevelsHighest) {
  for (int older : {0, 6}) {
    SCOPED_TRACE(::testing::Message() << older << " older records touched inside");
    std::vector<TOID> before;
    for (int i = 0; i < older; ++i) before.push_back(b.Create("old"));
    EXPECT_EQ(Level(), 1);
    const TOID far = b.Create("probe") + 100, gap = far - 50;
    ASSERT_TRUE(CreateTQBObjAt(b.h1, b.h2, far, "far", 3, 0, 3));
    EXPECT_EQ(Level(), 2);
    ASSERT_TRUE(CreateTQBObjAt(b.h1, b.h2, gap, "gap", 3, 0, 3));
    for (TOID id : before) ASSERT_TRUE(b.Write(id, "changed"));
    EXPECT_EQ(Accept(), 2);
    EXPECT_EQ(b.Read(gap), "gap");
    EXPECT_EQ(Level(), 2);  // a second inner level that changes it once more
    ASSERT_TRUE(b.Write(gap, "gap2"));
    EXPECT_EQ(Accept(), 2);
    const std::vector<TOID> ids = DropReporting();
    for (TOID id : {far, gap}) EXPECT_TRUE(std::binary_search(ids.begin(), ids.end(), id)) << id;
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "each id reported once";
    for (TOID id : {far, gap}) EXPECT_EQ(b.Read(id), "<absent>") << id;
    for (TOID id : before) EXPECT_EQ(b.Read(id), "old") << id;
  }
}

TEST_F(KernelLevels, NestedLevels) {
  EXPECT_EQ(Level(), 1);
  ASSERT_TRUE(b.Write(x, "x1"));
  EXPECT_EQ(Level(), 2);
  ASSERT_TRUE(b.Write(x, "x2"));
  ASSERT_TRUE(b.Write(y, "y2"));
  EXPECT_EQ(Level(), 3);
  ASSERT_TRUE(b.Write(y, "y3"));
  EXPECT_EQ(Drop(), 3);
  EXPECT_EQ(b.Read(y), "y2");
  EXPECT_EQ(Accept(), 2);
  EXPECT_EQ(b.Read(x), "x2");
  // The accepted inner level belongs to the outer one now: dropping it restores the first state.
  EXPECT_EQ(Drop(), 1);
  EXPECT_EQ(b.Read(x), "x0");
  EXPECT_EQ(b.Read(y), "y0");
  EXPECT_FALSE(b.Changed());
  // Accepted all the way: the changes stay and are saved.
  Level();
  ASSERT_TRUE(b.Write(x, "kept"));
  EXPECT_EQ(Accept(), 1);
  EXPECT_TRUE(b.Changed());
  ASSERT_TRUE(b.Save());
  b.Close();
  Handle r(path);
  EXPECT_EQ(r.Read(x), "kept");
}

TEST_F(KernelLevels, SaveInsideLevelThenDrop) {
  Level();
  ASSERT_TRUE(b.Write(x, "x1"));
  TOID made = b.Create("made");
  ASSERT_TRUE(b.Save());
  EXPECT_FALSE(b.Changed());
  Drop();
  EXPECT_TRUE(b.Changed()) << "the file holds what the drop took back";
  EXPECT_EQ(b.Read(x), "x0");
  ASSERT_TRUE(b.Save());
  b.Close();
  Handle r(path);
  EXPECT_EQ(r.Read(x), "x0");
  EXPECT_EQ(r.Read(made), "<absent>");
}

// A base that makes and drops records in temporary levels for a long time holds memory for what it
// holds: the dropped records are no changes any more and their pages go back to the system, while a
// change made before the levels, one kept by an accepted level and one made between save and drop
// still reach the file.
TEST_F(KernelLevels, DroppedRecordsLeaveNoPagesAndNoChangesBehind) {
  ASSERT_TRUE(b.Write(x, "x1"));  // a change before any level
  const std::size_t pages = testing::RecordPages(b.h1, b.h2);
  const std::size_t changed = testing::ChangedIdCount(b.h1, b.h2);
  // Each round fills a whole page of slots and more (about 29,000 records to the page).
  for (int round = 0; round < 20; ++round) {
    Level();
    for (int i = 0; i < 3000; ++i) b.Create("dropped");
    Level();
    for (int i = 0; i < 500; ++i) b.Create("inner");
    Accept();
    ASSERT_TRUE(b.Write(y, "y-in-level"));
    Drop();
  }
  EXPECT_LE(testing::RecordPages(b.h1, b.h2), pages + 1);
  EXPECT_EQ(testing::ChangedIdCount(b.h1, b.h2), changed);
  EXPECT_TRUE(b.Changed());
  EXPECT_EQ(b.Read(y), "y0");

  // An accepted level's records stay changes; a save inside a level keeps the drop's restores as
  // changes too.
  Level();
  const TOID kept = b.Create("kept");
  Accept();
  Level();
  ASSERT_TRUE(b.Write(y, "y-saved"));
  ASSERT_TRUE(b.Save());
  Drop();
  EXPECT_TRUE(b.Changed());
  ASSERT_TRUE(b.Save());
  b.Close();
  Handle r(path);
  EXPECT_EQ(r.Read(x), "x1");
  EXPECT_EQ(r.Read(y), "y0");
  EXPECT_EQ(r.Read(kept), "kept");
  EXPECT_EQ(testing::RecordIds(r.h1, r.h2).size(), 4u);  // the header, x, y and kept
}

TEST_F(KernelLevels, UndoStepsOfTwoOwnersInterleave) {
  const Owner A = 1001, B = 2002;
  EXPECT_EQ(Step(A), 1);
  ASSERT_TRUE(b.Write(x, "x-A1"));
  EXPECT_EQ(Step(B), 1);
  ASSERT_TRUE(b.Write(y, "y-B1"));
  TOID madeB = b.Create("made by B");
  EXPECT_EQ(Step(A), 2);
  ASSERT_TRUE(b.Write(x, "x-A2"));
  ASSERT_TRUE(b.Write(x, "x-A2b"));

  Undo(A);  // A's second step
  EXPECT_EQ(b.Read(x), "x-A1");
  EXPECT_EQ(b.Read(y), "y-B1");
  EXPECT_EQ(b.Read(madeB), "made by B");
  // No step is current now: this change belongs to no step.
  ASSERT_TRUE(b.Write(y, "y-none"));
  Undo(B);
  EXPECT_EQ(b.Read(y), "y0");
  EXPECT_EQ(b.Read(madeB), "<absent>");
  EXPECT_EQ(b.Read(x), "x-A1");
  Undo(B);  // B has no step left: nothing happens
  EXPECT_EQ(b.Read(x), "x-A1");
  Undo(A);
  EXPECT_EQ(b.Read(x), "x0");

  // CloseUndo removes only the owner's steps and counts them.
  Step(A);
  Step(B);
  Step(B);
  ASSERT_TRUE(b.Write(x, "x-B"));
  EXPECT_EQ(tqbCloseUndo(b.h1, b.h2, B), 2);
  EXPECT_EQ(tqbCloseUndo(b.h1, b.h2, B), 0);
  ASSERT_TRUE(b.Write(y, "y-after-close"));  // the current step was B's: no step records this
  Undo(A);
  EXPECT_EQ(b.Read(x), "x-B");
  EXPECT_EQ(b.Read(y), "y-after-close");
}

TEST_F(KernelLevels, StepsSurviveSaveAndUndoMarksChanged) {
  Step(7);
  ASSERT_TRUE(b.Write(x, "x1"));
  ASSERT_TRUE(b.Save());
  EXPECT_FALSE(b.Changed());
  Undo(7);
  EXPECT_EQ(b.Read(x), "x0");
  EXPECT_TRUE(b.Changed());
  ASSERT_TRUE(b.Save());
  b.Close();
  Handle r(path);
  EXPECT_EQ(r.Read(x), "x0");
}

TEST_F(KernelLevels, StepOpenedInsideDroppedLevelUndoesNothing) {
  Level();
  ASSERT_TRUE(b.Write(x, "B"));
  EXPECT_EQ(Step(5), 1);
  ASSERT_TRUE(b.Write(x, "C"));
  TOID made = b.Create("made");
  Drop();
  EXPECT_EQ(b.Read(x), "x0");
  Undo(5);
  EXPECT_EQ(b.Read(x), "x0") << "the dropped state B must not come back";
  EXPECT_EQ(b.Read(made), "<absent>");
  EXPECT_FALSE(b.Changed());
}

TEST_F(KernelLevels, StepSpanningDroppedLevelUndoesKeptChangesOnly) {
  Step(5);
  ASSERT_TRUE(b.Write(x, "x1"));
  Level();
  ASSERT_TRUE(b.Write(x, "x2"));
  ASSERT_TRUE(b.Write(y, "y2"));
  Drop();
  EXPECT_EQ(b.Read(x), "x1");
  EXPECT_EQ(b.Read(y), "y0");
  ASSERT_TRUE(b.Write(y, "y3"));  // after the drop, still in the step
  Undo(5);
  EXPECT_EQ(b.Read(x), "x0");
  EXPECT_EQ(b.Read(y), "y0");
}

TEST_F(KernelLevels, UndoInsideLevelIsDroppedWithIt) {
  Step(5);
  ASSERT_TRUE(b.Write(x, "x1"));
  Level();
  Undo(5);
  EXPECT_EQ(b.Read(x), "x0");
  Drop();
  EXPECT_EQ(b.Read(x), "x1") << "the level takes the undo back too";
}

// The undo entries a dropped level forgets are its own, also through inner levels kept or dropped
// inside it; entries recorded before it opened stay.
TEST_F(KernelLevels, DropForgetsTheEntriesOfItsTimeThroughNestedLevels) {
  Level();
  Step(5);
  Level();
  ASSERT_TRUE(b.Write(x, "C"));
  Accept();
  ASSERT_TRUE(b.Write(y, "D"));
  Drop();
  Undo(5);
  EXPECT_EQ(b.Read(x), "x0");
  EXPECT_EQ(b.Read(y), "y0");

  Level();
  Step(6);
  ASSERT_TRUE(b.Write(x, "B"));
  Level();
  ASSERT_TRUE(b.Write(x, "C"));  // x already has its entry from before the inner level
  ASSERT_TRUE(b.Write(y, "D"));
  Drop();
  EXPECT_EQ(b.Read(x), "B");
  EXPECT_EQ(b.Read(y), "y0");
  Accept();
  ASSERT_TRUE(b.Write(y, "E"));  // no level open: recorded in the step as usual
  Undo(6);
  EXPECT_EQ(b.Read(x), "x0");
  EXPECT_EQ(b.Read(y), "y0");
}

TEST_F(KernelLevels, UndoAndDropReportTheIdsTheyRestored) {
  Step(5);
  ASSERT_TRUE(b.Write(x, "x1"));
  TOID made = b.Create("made");
  ASSERT_TRUE(DelTQBObj(b.h1, b.h2, y, 3, 0));
  EXPECT_EQ(UndoReporting(5), (std::vector<TOID>{x, y, made}));
  EXPECT_EQ(UndoReporting(5), std::vector<TOID>{}) << "no step left";

  Level();
  ASSERT_TRUE(b.Write(x, "x2"));
  Level();
  ASSERT_TRUE(b.Write(y, "y2"));
  Accept();
  EXPECT_EQ(DropReporting(), (std::vector<TOID>{x, y})) << "a kept inner level's changes are the outer's";
  EXPECT_EQ(DropReporting(), std::vector<TOID>{}) << "no level open";

  std::vector<TOID> ids{1, 2};
  tqbExecUndo(-1, -1, 5, &ids);
  EXPECT_TRUE(ids.empty()) << "a bad handle restores nothing";
}

TEST_F(KernelLevels, UndoBaseClearsLevelsAndSteps) {
  Step(5);
  ASSERT_TRUE(b.Write(x, "x1"));
  Level();
  ASSERT_TRUE(b.Write(y, "y1"));
  UndoTQBase(b.h1, b.h2);
  EXPECT_EQ(b.Read(x), "x0");
  EXPECT_EQ(b.Read(y), "y0");
  EXPECT_FALSE(b.Changed());
  EXPECT_EQ(Drop(), 0);
  EXPECT_EQ(tqbCloseUndo(b.h1, b.h2, 5), 0);
  EXPECT_EQ(Level(), 1) << "levels count from 1 again";
}

// Before-images of short records are held inline and of longer ones apart: each length around the
// border comes back whole from a dropped level, an undone step and an undo of the whole base.
TEST_F(KernelLevels, ImagesOfEveryLengthComeBackWhole) {
  const std::size_t lengths[] = {0, 1, 63, 64, 65, 300};
  std::vector<TOID> ids;
  std::vector<std::string> saved;
  for (std::size_t n : lengths) {
    std::string bytes(n, '\0');
    for (std::size_t i = 0; i < n; ++i) bytes[i] = char('a' + (i * 7 + n) % 26);
    saved.push_back(bytes);
    ids.push_back(b.Create(bytes));
  }
  ASSERT_TRUE(b.Save());
  auto expectSaved = [&](const char* after) {
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(b.Read(ids[i]), saved[i]) << after << " " << lengths[i];
  };
  // Each record rewritten with a length on the other side of the border, every other one deleted.
  auto spoil = [&] {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (i % 2 == 1)
        ASSERT_TRUE(DelTQBObj(b.h1, b.h2, ids[i], 3, 0));
      else
        ASSERT_TRUE(b.Write(ids[i], std::string(lengths[i] > 64 ? 3 : 200, 'z')));
    }
  };
  Level();
  spoil();
  Level();  // an inner level kept into its parent hands its images on
  ASSERT_TRUE(b.Write(ids[0], "inner"));
  Accept();
  Drop();
  expectSaved("drop");
  Step(4);
  spoil();
  Undo(4);
  expectSaved("undo");
  spoil();
  UndoTQBase(b.h1, b.h2);
  expectSaved("undo of the base");
}

// The outermost level's images go with their pool whole, whether the level is kept or dropped;
// the levels opened afterwards take their images from the same pool, inner ones hand theirs back
// one by one, and each still restores what it found.
TEST_F(KernelLevels, LevelsAfterTheOutermostWentKeepTheirImages) {
  std::vector<TOID> ids;
  std::vector<std::string> saved;
  for (int i = 0; i < 3000; ++i) {
    saved.push_back(std::string(i % 3 == 0 ? 100 : 5, char('a' + i % 26)));
    ids.push_back(b.Create(saved.back()));
  }
  ASSERT_TRUE(b.Save());
  auto spoil = [&](std::size_t from, std::size_t step) {
    for (std::size_t i = from; i < ids.size(); i += step)
      if (i % 2 == 0)
        ASSERT_TRUE(DelTQBObj(b.h1, b.h2, ids[i], 3, 0));
      else
        ASSERT_TRUE(b.Write(ids[i], std::string(i % 3 == 0 ? 2 : 90, 'z')));
  };
  auto expectSaved = [&](const char* after) {
    for (std::size_t i = 0; i < ids.size(); ++i) ASSERT_EQ(b.Read(ids[i]), saved[i]) << after << " " << i;
  };
  for (bool keepFirst : {true, false}) {
    SCOPED_TRACE(keepFirst);
    Level();
    const TOID made = b.Create("made in the first");
    spoil(0, 1);
    EXPECT_EQ(keepFirst ? Accept() : Drop(), 1);
    EXPECT_EQ(b.Read(made), keepFirst ? "made in the first" : "<absent>");
    if (keepFirst) UndoTQBase(b.h1, b.h2);
    expectSaved("the first level");
    Level();
    Level();
    spoil(0, 2);
    EXPECT_EQ(Accept(), 2);
    spoil(1, 2);
    Level();
    spoil(1, 4);  // rewrites again what the outer level rewrote
    EXPECT_EQ(Drop(), 2);
    EXPECT_EQ(Drop(), 1);
    expectSaved("the second outermost level");
  }
}

}  // namespace
}  // namespace tq::kernel::test
