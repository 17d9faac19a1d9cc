// The editor-window base: undo steps per window over one base (counts, the Undo state, the posted
// messages, a save, a window without steps), the alignment of a selection, maximising and
// restoring all windows together, the viewer that does not re-enter, and the sort by name.
#include <gtest/gtest.h>

#include <climits>

#include <tq/base/exceptions.h>
#include <tq/project/win_viewer.h>

#include "editor_fixture.h"

namespace tq::testing {
namespace {

// The two classes made in SetUp are the state every undo falls back to. Steps belong to windows,
// while the desk counts the levels of all of them together, so most tests compare both counts.
class UndoTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // Both classes exist before any window opens a step, so no undo in these tests can take the
    // classes themselves back, only their new names.
    a = AddClass("A")->Oid();
    b = AddClass("B")->Oid();
  }
  // An edit made by the window: a step of its own, then the class renamed.
  void Rename(EditorWindowCore& w, TOID cls, const std::string& name) {
    // The step has to be open before the class is changed: the Update below then falls inside it,
    // and Undo can take it back.
    w.BeginUndoStep();
    Owned<TideADOClass> c = Load(cls);
    c->SetNameText(name);
    c->Update();
  }
  std::string Name(TOID cls) { return Load(cls)->NameText(); }

  TOID a = NullOid, b = NullOid;
};

TEST_F(UndoTest, EachWindowUndoesOnlyItsOwnSteps) {
  auto w1 = OpenWindow();
  auto w2 = OpenWindow();
  Rename(*w1, a, "A1");
  Rename(*w2, b, "B1");
  // The steps now lie interleaved as w1, w2, w1. Undoing both steps of w1 therefore has to pass
  // over the step of w2 in the middle, which is why three levels become one further down and not
  // zero.
  Rename(*w1, a, "A2");
  EXPECT_EQ(w1->UndoCount(), 2);
  EXPECT_EQ(w2->UndoCount(), 1);
  EXPECT_EQ(desk.UndoLevelCount(), 3);
  EXPECT_TRUE(shell.canUndo);

  w1->Undo();
  EXPECT_EQ(Name(a), "A1");
  EXPECT_EQ(Name(b), "B1");
  EXPECT_EQ(w1->UndoCount(), 1);
  EXPECT_TRUE(shell.canUndo) << "the window still has a step";
  // This takes back A1, an edit older than the step of w2 that is still open.
  w1->Undo();
  EXPECT_EQ(Name(a), "A");
  EXPECT_EQ(w1->UndoCount(), 0);
  EXPECT_FALSE(shell.canUndo) << "the other window's step does not count here";
  EXPECT_EQ(desk.UndoLevelCount(), 1);

  // Without steps of its own the window undoes nothing, not the other window's work.
  w1->Undo();
  w1->DropUndoStep();
  EXPECT_EQ(Name(b), "B1");
  EXPECT_EQ(w1->UndoCount(), 0);
  EXPECT_EQ(desk.UndoLevelCount(), 1);

  // The steps of w1 on both sides of this one are gone, yet it still restores the name from before
  // its own edit.
  w2->Undo();
  EXPECT_EQ(Name(b), "B");
  EXPECT_EQ(desk.UndoLevelCount(), 0);
}

TEST_F(UndoTest, AfterASaveEveryWindowsStepsAreClosed) {
  auto w1 = OpenWindow();
  auto w2 = OpenWindow();
  Rename(*w1, a, "A1");
  Rename(*w1, a, "A2");
  Rename(*w2, b, "B1");
  ASSERT_TRUE(db->Save());
  // The save alone does not lower the windows' counts (the next test still finds one step after
  // it), so each window on the desk is told to close its steps.
  for (EditorWindowCore* w : desk.Windows()) w->ClearUndo();
  EXPECT_EQ(w1->UndoCount(), 0);
  EXPECT_EQ(w2->UndoCount(), 0);
  EXPECT_EQ(desk.UndoLevelCount(), 0);
  EXPECT_FALSE(shell.canUndo);
  // With a count of zero both calls must be without effect. Had a step survived, A would return to
  // A1 and the base would count as changed again.
  w1->Undo();
  w2->DropUndoStep();
  EXPECT_EQ(Name(a), "A2");
  EXPECT_EQ(Name(b), "B1");
  EXPECT_FALSE(db->IsChanged()) << "nothing was taken back after the save";
}

TEST_F(UndoTest, AWindowWithoutStepsLeavesTheSavedBaseAlone) {
  auto w1 = OpenWindow();
  auto w2 = OpenWindow();
  Rename(*w1, a, "A1");
  ASSERT_TRUE(db->Save());
  // The rename of w1 has posted its own message, so the list is emptied to leave only what the two
  // calls of w2 post.
  shell.posts.clear();
  // The base has an open level, but it belongs to w1. A window that looked at the base instead of
  // its own count would take A1 back here.
  w2->DropUndoStep();
  w2->Undo();
  EXPECT_FALSE(db->IsChanged());
  EXPECT_TRUE(shell.posts.empty());
  EXPECT_EQ(w1->UndoCount(), 1);
  EXPECT_EQ(desk.UndoLevelCount(), 1);
}

TEST_F(UndoTest, TheMessagesOfEachOperation) {
  auto w = OpenWindow();
  w->BeginUndoStep();
  EXPECT_EQ(shell.posts, (std::vector<std::string>{ToMain}));
  shell.posts.clear();
  w->Refresh();
  EXPECT_EQ(shell.posts, (std::vector<std::string>{ToWindow(*w, MsgRefresh)}));
  shell.posts.clear();
  // Dropping a step takes the edit back without a reload.
  Owned<TideADOClass> c = Load(a);
  // The edit is made by hand and not through Rename, which would open a second step. It belongs to
  // the step opened at the start of the test, so one drop removes it.
  c->SetNameText("A1");
  c->Update();
  w->DropUndoStep();
  EXPECT_EQ(Name(a), "A");
  EXPECT_EQ(shell.posts, (std::vector<std::string>{ToMain}));
  EXPECT_FALSE(shell.canUndo);
}

// The undo reads the edited class again; the refresh its viewer asks for meanwhile is not posted,
// the one reload after the undo is.
TEST_F(UndoTest, UndoReadsTheEditedClassAgainAndReloadsOnce) {
  db->SetDependence(true);
  auto w = OpenWindow();
  w->SetEditedClass(FetchSchemaAs<TideADOClass>(db.get(), a));
  TideWinViewer* viewer = TideWinViewer::Create(w->EditedClass(), w.get());
  Rename(*w, a, "A1");
  // Rename writes through another object, so the window's own copy is read again here. The
  // assertion then makes sure that the name "A" seen later was brought back by the undo.
  w->EditedClass()->Load();
  ASSERT_EQ(w->EditedClass()->NameText(), "A1");
  shell.posts.clear();
  w->Undo();
  EXPECT_EQ(w->EditedClass()->NameText(), "A");
  EXPECT_EQ(shell.posts, (std::vector<std::string>{ToMain, ToWindow(*w, MsgRefresh)}));
  EXPECT_FALSE(w->UndoRunning());
  viewer->Release();
}

TEST_F(UndoTest, ADestroyedWindowClosesItsStepsAndLeavesTheBuffer) {
  auto w = OpenWindow();
  Rename(*w, a, "A1");
  Rename(*w, a, "A2");
  // The buffer remembers the window it was filled from by address. When that window goes, the
  // address has to be cleared, while the copied lines stay usable for other windows.
  desk.CopyBuffer().Store(NullOid, nullptr, w.get(), [](TStrings& lines) { lines.push_back("p : double;"); });
  shell.posts.clear();
  // Two open steps are closed by the destructor with a single post to the main window, and no
  // refresh is posted to the window that is going away.
  w.reset();
  EXPECT_EQ(desk.UndoLevelCount(), 0);
  EXPECT_FALSE(shell.canUndo);
  EXPECT_EQ(shell.posts, (std::vector<std::string>{ToMain}));
  EXPECT_TRUE(desk.Windows().empty());
  EXPECT_EQ(desk.CopyBuffer().SourceWindow(), nullptr);
  EXPECT_EQ(desk.CopyBuffer().lines, (TStrings{"p : double;"}));
  // The steps are gone from the base: a new window cannot reach them, and the edits stay.
  auto next = OpenWindow();
  next->Undo();
  EXPECT_EQ(Name(a), "A2");
}

TEST_F(UndoTest, AtTheEndOfTheProgramADestroyedWindowTellsNobody) {
  auto w = OpenWindow();
  Rename(*w, a, "A1");
  // The window still has a step to close, so the silence checked below comes from this answer of
  // the shell and not from a lack of work.
  shell.mainExists = false;
  shell.posts.clear();
  w.reset();
  EXPECT_TRUE(shell.posts.empty());
}

TEST_F(UndoTest, WithoutABaseThereIsNothingToUndo) {
  // Built directly, because OpenWindow would set the test's base. Without a base even
  // BeginUndoStep opens nothing and posts nothing.
  TestWindow w(desk);
  w.BeginUndoStep();
  w.Undo();
  w.DropUndoStep();
  w.ClearUndo();
  EXPECT_EQ(w.UndoCount(), 0);
  EXPECT_EQ(desk.UndoLevelCount(), 0);
  EXPECT_TRUE(shell.posts.empty());
}

// --- Alignment ----------------------------------------------------------------------------------------

// A block that keeps its rectangle and the calls made to it.
struct Block : RectElement {
  Block(std::string n, std::int32_t l, std::int32_t t, std::int32_t w, std::int32_t h, std::vector<std::string>& log)
      : name(std::move(n)), left(l), top(t), width(w), height(h), calls(log) {}
  std::string name;
  std::int32_t left, top, width, height;
  // The log is shared by the blocks of one test, so it shows the order of calls across them. The
  // caller owns it and must declare it before the blocks.
  std::vector<std::string>& calls;
  // Counts real changes only, whereas the log also holds calls that set a value the block already
  // had.
  int changes = 0;

  std::int32_t Left() const override { return left; }
  std::int32_t Top() const override { return top; }
  std::int32_t Width() const override { return width; }
  std::int32_t Height() const override { return height; }
  // Moves so that the coordinate at (origin + offset) becomes value.
  void MoveTo(const char* call, std::int32_t& origin, std::int32_t offset, std::int32_t value) {
    // Logged before the comparison, so a call that moves nothing is still seen. For SetRight(41)
    // on left 50 and width 20, 70 differs from 41 and left becomes 21.
    calls.push_back(name + "." + call);
    if (origin + offset == value) return;
    origin = value - offset;
    ++changes;
  }
  // Only the extent changes; left or top stays, so the opposite edge moves.
  void Size(const char* call, std::int32_t& size, std::int32_t value) {
    calls.push_back(name + "." + call);
    if (size == value) return;
    size = value;
    ++changes;
  }
  void SetLeft(std::int32_t v) override { MoveTo("SetLeft", left, 0, v); }
  void SetRight(std::int32_t v) override { MoveTo("SetRight", left, width, v); }
  // The half is an integer division: width 31 counts as 15, which puts the centre of a block at
  // left 10 on 25.
  void SetCenterX(std::int32_t v) override { MoveTo("SetCenterX", left, width / 2, v); }
  void SetWidth(std::int32_t v) override { Size("SetWidth", width, v); }
  void SetTop(std::int32_t v) override { MoveTo("SetTop", top, 0, v); }
  void SetBottom(std::int32_t v) override { MoveTo("SetBottom", top, height, v); }
  void SetCenterY(std::int32_t v) override { MoveTo("SetCenterY", top, height / 2, v); }
  void SetHeight(std::int32_t v) override { Size("SetHeight", height, v); }
  std::vector<std::int32_t> Rect() const { return {left, top, width, height}; }
};

TEST_F(EditorTest, AlignmentOnTheFirstSelectedBlock) {
  using R = std::vector<std::int32_t>;
  // The first block: left 10, top 20, width 31, height 40 (centre 25, 40; right 41, bottom 60).
  struct Case {
    const char* name;
    // Horizontal 1 to 4 mean left, centre, right and width; vertical 1 to 4 mean top, middle,
    // bottom and height. Zero or an unknown number leaves that direction alone.
    int horizontal, vertical;
    // The expected rectangles as left, top, width, height. For "middle" the third block gets top
    // 40 - 25 / 2 = 28, and for "right and bottom" it gets left 41 - 15 = 26 and top 60 - 25 = 35.
    R second, third;
  } cases[] = {
      {"left", 1, 0, {10, 5, 20, 10}, {10, 100, 15, 25}},
      {"centre", 2, 0, {15, 5, 20, 10}, {18, 100, 15, 25}},
      {"right", 3, 0, {21, 5, 20, 10}, {26, 100, 15, 25}},
      {"width", 4, 0, {50, 5, 31, 10}, {-7, 100, 31, 25}},
      {"top", 0, 1, {50, 20, 20, 10}, {-7, 20, 15, 25}},
      {"middle", 0, 2, {50, 35, 20, 10}, {-7, 28, 15, 25}},
      {"bottom", 0, 3, {50, 50, 20, 10}, {-7, 35, 15, 25}},
      {"height", 0, 4, {50, 5, 20, 40}, {-7, 100, 15, 40}},
      {"right and bottom", 3, 3, {21, 50, 20, 10}, {26, 35, 15, 25}},
      {"neither", 0, 0, {50, 5, 20, 10}, {-7, 100, 15, 25}},
      {"an unknown mode", 7, 9, {50, 5, 20, 10}, {-7, 100, 15, 25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> calls;
    Block first("first", 10, 20, 31, 40, calls), second("second", 50, 5, 20, 10, calls),
        third("third", -7, 100, 15, 25, calls);
    // A new window for each case starts with no steps, so the count of one below belongs to this
    // alignment, also where the modes move nothing.
    auto w = OpenWindow();
    w->Selection() = {&first, &second, &third};
    w->AlignSelection(c.horizontal, c.vertical);
    EXPECT_EQ(first.Rect(), (R{10, 20, 31, 40}));
    // The first block is called like the others but with its own values, so it must never change.
    EXPECT_EQ(first.changes, 0);
    EXPECT_EQ(second.Rect(), c.second);
    EXPECT_EQ(third.Rect(), c.third);
    EXPECT_EQ(w->UndoCount(), 1) << "one step for the whole alignment";
  }
}

TEST_F(EditorTest, AlignmentGoesElementByElementHorizontalFirst) {
  std::vector<std::string> calls;
  Block first("first", 0, 0, 10, 10, calls), second("second", 5, 5, 10, 10, calls);
  auto w = OpenWindow();
  w->Selection() = {&first, &second};
  w->AlignSelection(1, 4);
  EXPECT_EQ(calls,
            (std::vector<std::string>{"first.SetLeft", "first.SetHeight", "second.SetLeft", "second.SetHeight"}));
}

TEST_F(EditorTest, AnEmptySelectionOpensNoStep) {
  auto w = OpenWindow();
  w->AlignSelection(1, 1);
  EXPECT_EQ(w->UndoCount(), 0);
  EXPECT_TRUE(shell.posts.empty());
}

TEST_F(EditorTest, AnAlignmentPastTheIntegerRangeIsRefused) {
  std::vector<std::string> calls;
  // The right edge would be INT32_MAX - 5 + 10, five past the largest value.
  Block first("first", INT32_MAX - 5, 0, 10, 10, calls), second("second", 0, 0, 10, 10, calls);
  auto w = OpenWindow();
  w->Selection() = {&first, &second};
  try {
    w->AlignSelection(3, 0);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Integer overflow");
  }
  EXPECT_EQ(second.left, 0);
  // Aligning on the left edge needs no sum, so the same selection works, and the refused attempt
  // has left the window usable.
  w->AlignSelection(1, 0);
  EXPECT_EQ(second.left, INT32_MAX - 5);
}

// --- Maximising and restoring ----------------------------------------------------------------------------

TEST_F(EditorTest, MaximisingOneWindowActsOnAll) {
  using B = EditorWindowCore::Bounds;
  std::vector<std::unique_ptr<TestWindow>> windows;
  const std::vector<B> placed{{10, 10, 100, 150}, {30, 40, 120, 160}, {50, 70, 140, 170}};
  for (const B& b : placed) {
    windows.push_back(OpenWindow());
    windows.back()->SetFormBounds(b);
  }
  // Placing a window does not record its bounds; until a maximise does, the saved bounds are these
  // defaults.
  EXPECT_EQ(windows[0]->SavedBounds(), (B{0, 0, 200, 300}));
  int platform = 0;
  const B full{0, 0, 800, 1200};
  // Plays the platform's own handling, which resizes every window. The saved bounds must be taken
  // before it runs, or they would hold the full size instead of the placed one.
  auto maximise = [&] {
    ++platform;
    for (auto& w : windows) w->SetFormBounds(full);
  };
  shell.winMax = true;
  windows[1]->WMSysCommand(ScMaximize, maximise);
  // The action runs once for the command, not once per window.
  EXPECT_EQ(platform, 1);
  for (std::size_t i = 0; i < windows.size(); ++i) {
    EXPECT_EQ(windows[i]->SavedBounds(), placed[i]);
    EXPECT_EQ(windows[i]->FormBounds(), full);
  }
  EXPECT_TRUE(OpenWindow()->StartsMaximised());

  // This action moves nothing, so the windows can only return to their places through the bounds
  // they saved.
  windows[2]->WMSysCommand(ScRestore, [&] { ++platform; });
  EXPECT_EQ(platform, 2);
  for (std::size_t i = 0; i < windows.size(); ++i) EXPECT_EQ(windows[i]->FormBounds(), placed[i]);
  EXPECT_FALSE(shell.winMax);
  EXPECT_FALSE(OpenWindow()->StartsMaximised());
}

TEST_F(EditorTest, OnlyTheExactCommandsActOnAllWindows) {
  auto w1 = OpenWindow();
  auto w2 = OpenWindow();
  w2->SetFormBounds({1, 2, 3, 4});
  shell.winMax = true;
  int platform = 0;
  // With an extra bit the value is no longer the exact command: the platform's action still runs,
  // but no bounds are saved and the option stays on.
  w1->WMSysCommand(ScMaximize | 0x2, [&] { ++platform; });
  w1->WMSysCommand(ScRestore | 0x2, [&] { ++platform; });
  EXPECT_EQ(platform, 2);
  EXPECT_EQ(w2->SavedBounds(), (EditorWindowCore::Bounds{}));
  EXPECT_TRUE(shell.winMax);
}

// --- The viewer --------------------------------------------------------------------------------------------

// A window whose reload reads the watched object again, which notifies its viewers once more.
class ReloadingWindow : public TestWindow {
 public:
  using TestWindow::TestWindow;
  void Refresh() override {
    // Counted before the watched object is read, so a nested call would show in the number.
    ++refreshes;
    if (watched != nullptr) watched->Refresh();
    // The pointer is cleared before Release is called, so the viewer cannot be released a second
    // time by another refresh.
    if (releaseInside != nullptr) std::exchange(releaseInside, nullptr)->Release();
  }
  int refreshes = 0;
  d_Object* watched = nullptr;
  TideWinViewer* releaseInside = nullptr;
};

TEST_F(EditorTest, AViewerDoesNotReEnterItsWindowsRefresh) {
  db->SetDependence(true);
  const TOID a = AddClass("A")->Oid();
  Owned<d_Object> cls = db->FetchOwned(a);
  ReloadingWindow w(desk);
  w.watched = cls.get();
  TideWinViewer* viewer = TideWinViewer::Create(cls.get(), &w);
  EXPECT_TRUE(viewer->IsViewing(cls.get()));
  EXPECT_FALSE(viewer->IsViewing(Load(AddClass("B")->Oid()).get()));
  cls->Refresh();
  EXPECT_EQ(w.refreshes, 1);
  // Released from inside its own notice, it goes once the notice is over.
  w.releaseInside = viewer;
  cls->Refresh();
  EXPECT_EQ(w.refreshes, 2);
  ASSERT_NE(cls->Viewers(), nullptr);
  // The viewer has taken itself off the object's list, so the test must not release it again.
  EXPECT_TRUE(cls->Viewers()->empty());
}

TEST_F(EditorTest, ADetachedObjectIsForgotten) {
  db->SetDependence(true);
  const TOID p = AddParam(*AddClass("A"), "p");
  Owned<d_Object> v = db->FetchOwned(p);
  TestWindow w(desk);
  TideWinViewer* viewer = TideWinViewer::Create(v.get(), &w);
  db->ChangeObjectClass(p, TInput::kCode);
  // Changing the class of the stored object detaches the loaded one, and the viewer drops its
  // pointer. The viewer itself lives on until it is released below.
  EXPECT_EQ(viewer->Object(), nullptr);
  EXPECT_FALSE(viewer->IsViewing(v.get()));
  viewer->Release();
}

TEST(EditorWindow, SortByNameComparesCaseSensitively) {
  TTQP db;
  std::vector<Owned<TParameter>> list;
  for (const char* n : {"b", "B", "apple", "A", "_x", "Яблоко", "a"}) {
    list.push_back(MakeOwned<TParameter>(&db));
    list.back()->SetNameText(n);
  }
  EditorWindowCore::SortByName(list);
  std::vector<std::string> names;
  for (const auto& p : list) names.push_back(p->NameText());
  // The order is that of the character codes: capitals, the underscore, small letters, then
  // Cyrillic. "a" precedes "apple" as its prefix.
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "_x", "a", "apple", "b", "Яблоко"}));
}

}  // namespace
}  // namespace tq::testing
