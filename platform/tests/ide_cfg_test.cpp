// The configuration's registry exchange: defaults and the first start, the reading order that stops
// at the first failure, the full rewrite on a missing key only, the equation editor's box kept on
// the screen, the history of recent projects with the command-line project, and the rewrite.
#include <functional>

#include "ide_cfg_fixture.h"

#include <tq/testing/ide_cfg_fields.h>

#include <tq/platform/trace_log.h>
#include <tq/platform/version.h>

namespace tq::testing {
namespace {

// Damages of the complete tree.
std::function<void(IdeCfgTest&)> Without(const char* key, const char* name) {
  // Leaves out a single value while its key remains, which is a different damage from a missing
  // key.
  return [key, name](IdeCfgTest& t) { t.WriteFullTree(key, name); };
}
// Applies the change after the tree is written, for values of the wrong type and for deleted keys.
// The function is copied into the result, so the table can keep it.
std::function<void(IdeCfgTest&)> Then(std::function<void(MemoryRegistry&)> change) {
  return [change](IdeCfgTest& t) {
    t.WriteFullTree();
    change(t.registry);
  };
}

// The registry starts empty. The stored values are checked while the configuration still lives,
// which shows that they were written at its start and not by the writing at its end.
TEST_F(IdeCfgTest, FirstStartKeepsTheDefaultsAndWritesTheWholeTreeAtOnce) {
  const auto cfg = Make();
  EXPECT_EQ(cfg->InstallDir, Install());
  // Without a stored project or history, the example project below the installation folder becomes
  // the current one.
  EXPECT_EQ(cfg->ProjectFile, Install() + "/Examples/BallExp/Ball_S.tqb");
  EXPECT_TRUE(cfg->History.empty());
  EXPECT_TRUE(cfg->MarkInherited);
  EXPECT_EQ(cfg->UndoMax, 10);
  EXPECT_EQ(cfg->GridStep, 10);
  EXPECT_EQ(FontToText(cfg->WindowFont), "MS Sans Serif,0,-11,0,96,8");
  EXPECT_EQ(FontToText(cfg->EditorFont), "Courier New,0,-13,2,96,10");
  EXPECT_EQ(cfg->MainWidth, 400);
  EXPECT_TRUE(cfg->MainMaximized);
  EXPECT_EQ(cfg->EqEditorWidth, 500);

  EXPECT_EQ(registry.ReadString(Main, "SYS").value, Install());
  EXPECT_FALSE(registry.ValueExists(Main, "VERSION")) << "only a reading of the main key writes it";
  EXPECT_EQ(registry.ReadString(Main, "PRJ").value, cfg->ProjectFile);
  EXPECT_EQ(registry.ReadInt(Main, "UNDOMAX").value, 10);
  EXPECT_EQ(registry.ReadInt(Main, "MARKINH").value, 1);
  EXPECT_EQ(registry.ReadString(Main, "FONT").value, "MS Sans Serif,0,-11,0,96,8");
  EXPECT_EQ(registry.ReadInt(History, "NUMBER").value, 0);
  EXPECT_EQ(registry.ReadInt(Size, "MWIDTH").value, 400);
  EXPECT_EQ(registry.ReadInt(Size, "MHEIGHT").value, 300);
  EXPECT_EQ(registry.ReadInt(Size, "MAXIMIZED").value, 1);
  EXPECT_EQ(registry.ReadInt(Colors, "OVERRIDED").value, 0);
  EXPECT_EQ(registry.ReadInt(Tql, "IconsAsText").value, 1);
  EXPECT_EQ(registry.ReadInt(EqEditor, "Top").value, 100);
  EXPECT_EQ(registry.ReadInt(EqEditor, "Maximized").value, 0);
}

// Every value read here differs from its default, so a setting that was passed over would show.
TEST_F(IdeCfgTest, ACompleteTreeIsReadWholeAndOnlyTheVersionIsWritten) {
  WriteFullTree();
  const auto cfg = Make();
  EXPECT_EQ(cfg->ProjectFile, "/p/A.tqb");
  EXPECT_FALSE(cfg->MarkInherited);
  EXPECT_EQ(cfg->UndoMax, 25);
  EXPECT_EQ(cfg->EnvOptPage, 2);
  EXPECT_EQ(cfg->WindowFont.name, "Arial");
  EXPECT_EQ(cfg->WindowFont.color, 255);
  EXPECT_TRUE(cfg->WindowFont.bold);
  EXPECT_EQ(cfg->EditorFont.pitch, FontPitch::Fixed);
  EXPECT_TRUE(cfg->ShowLocCompName);
  EXPECT_FALSE(cfg->ShowFootnotes);
  EXPECT_FALSE(cfg->ShowGrid);
  EXPECT_FALSE(cfg->UseEqEditor);
  EXPECT_FALSE(cfg->AutoPosForExtVars);
  EXPECT_FALSE(cfg->RectLineStyle);
  EXPECT_EQ(cfg->ModelKind, 0) << "every run starts the new-project dialog at the first kind";
  EXPECT_EQ(cfg->MainLeft, 11);
  EXPECT_EQ(cfg->MainTop, 12);
  EXPECT_EQ(cfg->MainHeight, 613);
  EXPECT_EQ(cfg->MainWidth, 814);
  EXPECT_FALSE(cfg->MainMaximized);
  EXPECT_EQ(cfg->History, (TStrings{"/p/B.tqb", "/p/C.tqb"}));
  EXPECT_EQ(cfg->ColorOwn, 255);
  EXPECT_EQ(cfg->ColorInherited, 65280);
  EXPECT_EQ(cfg->ColorOverridden, 16711680);
  EXPECT_FALSE(cfg->IconsAsText);
  EXPECT_EQ(cfg->EqEditorTop, 120);
  EXPECT_EQ(cfg->EqEditorLeft, 130);
  EXPECT_EQ(cfg->EqEditorWidth, 640);
  EXPECT_EQ(cfg->EqEditorHeight, 480);
  EXPECT_TRUE(cfg->EqEditorMaximized);
  // Set does not count as a change, so the one change is VERSION. SYS already names the right
  // folder and is not written again.
  EXPECT_EQ(registry.Changes(), 1);
  EXPECT_EQ(registry.ReadString(Main, "VERSION").value, VersionText());
}

// Each case damages the complete tree of an earlier run in one place. The reading keeps what it
// read before the damage, leaves the rest at the defaults and writes nothing back, unless the damage
// is a missing main, SIZE, COLORS or TQL key, which has the whole tree written afresh.
TEST_F(IdeCfgTest, ReadingStopsSilentlyAtTheFirstFailure) {
  enum Rewrite { No, Yes };
  struct Case {
    const char* name;
    std::function<void(IdeCfgTest&)> damage;
    std::function<void(const TIDEcfg&)> check;
    Rewrite rewrite;
  };
  // The cases follow the order of reading: the main key, SIZE, HISTORY, COLORS, TQL, EQEDITOR.
  // Each check pairs a value read before the damage with one that must still be at its default,
  // and so pins down where the reading stopped.
  const Case cases[] = {
      {"main key without MARKINH", Without(Main, "MARKINH"),
       [](const TIDEcfg& c) {
         // PRJ is read before MARKINH, so it is the last value to arrive. The keys after the main
         // one are not reached at all.
         EXPECT_EQ(c.ProjectFile, "/p/A.tqb");
         EXPECT_EQ(c.UndoMax, 10);
         EXPECT_EQ(c.WindowFont.name, "MS Sans Serif");
         EXPECT_EQ(c.MainWidth, 400);
         EXPECT_TRUE(c.History.empty());
         EXPECT_EQ(c.ColorOwn, 0);
       },
       No},
      {"UNDOMAX of the wrong type", Then([](MemoryRegistry& r) { r.Set(Main, "UNDOMAX", "25"); }),
       [](const TIDEcfg& c) {
         EXPECT_FALSE(c.MarkInherited);
         EXPECT_EQ(c.UndoMax, 10);
         EXPECT_EQ(c.EnvOptPage, 0);
       },
       No},
      {"PRJ of the wrong type", Then([](MemoryRegistry& r) { r.Set(Main, "PRJ", 7); }),
       [](const TIDEcfg& c) {
         // The failed reading leaves the project empty; the example project does not step in here.
         EXPECT_EQ(c.ProjectFile, "");
         EXPECT_TRUE(c.MarkInherited);
       },
       No},
      {"a malformed FONT", Then([](MemoryRegistry& r) { r.Set(Main, "FONT", "Arial,red,-13,1,96,10"); }),
       [](const TIDEcfg& c) {
         // ENVOPTPAGE comes before FONT and is kept. The editor's font comes after it and stays at
         // its default although its own text is well formed.
         EXPECT_EQ(c.EnvOptPage, 2);
         EXPECT_EQ(c.WindowFont.name, "MS Sans Serif");
         EXPECT_EQ(c.EditorFont.name, "Courier New");
         EXPECT_TRUE(c.ShowFootnotes);
       },
       No},
      {"an empty FONT leaves the font and reads on", Then([](MemoryRegistry& r) { r.Set(Main, "FONT", "  "); }),
       [](const TIDEcfg& c) {
         // A blank text is no failure, unlike a malformed one, so the reading goes on to the last
         // key.
         EXPECT_EQ(c.WindowFont.name, "MS Sans Serif");
         EXPECT_EQ(c.EditorFont.name, "Mono");
         EXPECT_EQ(c.EqEditorHeight, 480);
       },
       No},
      {"a missing switch keeps its default and reads on", Without(Main, "SHOWFOOTNOTES"),
       [](const TIDEcfg& c) {
         // Switches differ from numbers such as UNDOMAX: a missing one is passed over, while one
         // of the wrong type stops the reading, as the next case shows.
         EXPECT_TRUE(c.ShowFootnotes);
         EXPECT_FALSE(c.ShowGrid);
         EXPECT_TRUE(c.EqEditorMaximized);
       },
       No},
      {"SHOWGRID of the wrong type, after VERSION was written",
       Then([](MemoryRegistry& r) { r.Set(Main, "SHOWGRID", "no"); }),
       [](const TIDEcfg& c) {
         // rectLineStyle is read before SHOWGRID, and VERSION has already been written by then, so
         // this case makes one change although nothing is rewritten.
         EXPECT_FALSE(c.RectLineStyle);
         EXPECT_TRUE(c.ShowGrid);
         EXPECT_EQ(c.MainWidth, 400);
       },
       No},
      {"SIZE without MWIDTH", Without(Size, "MWIDTH"),
       [](const TIDEcfg& c) {
         // MHEIGHT is read before MWIDTH, so the height is the stored one and the width the
         // default.
         EXPECT_EQ(c.MainHeight, 613);
         EXPECT_EQ(c.MainWidth, 400);
         EXPECT_TRUE(c.History.empty());
       },
       No},
      {"HISTORY without NUMBER", Without(History, "NUMBER"),
       [](const TIDEcfg& c) {
         // The missing number stops everything after it, colours included. A missing HISTORY key,
         // further down, does not.
         EXPECT_TRUE(c.History.empty());
         EXPECT_EQ(c.ColorOwn, 0);
       },
       No},
      {"no COLORS key", Then([](MemoryRegistry& r) { r.DeleteKey(Colors); }),
       [](const TIDEcfg& c) {
         // A missing key does not stop the reading: TQL and EQEDITOR are still read, and the
         // rewrite then stores their values along with the default colours.
         EXPECT_EQ(c.ColorOwn, 0);
         EXPECT_FALSE(c.IconsAsText);
         EXPECT_TRUE(c.EqEditorMaximized);
       },
       Yes},
      {"no COLORS key, but a size missing first",
       [](IdeCfgTest& t) {
         // Two damages at once: the missing MAXIMIZED ends the reading before COLORS is looked
         // for, so the absence of that key goes unnoticed and nothing is rewritten.
         t.WriteFullTree(Size, "MAXIMIZED");
         t.registry.DeleteKey(Colors);
       },
       [](const TIDEcfg& c) { EXPECT_EQ(c.MainWidth, 814); }, No},
      {"no TQL key", Then([](MemoryRegistry& r) { r.DeleteKey(Tql); }),
       [](const TIDEcfg& c) { EXPECT_TRUE(c.IconsAsText); }, Yes},
      {"no SIZE key", Then([](MemoryRegistry& r) { r.DeleteKey(Size); }),
       [](const TIDEcfg& c) {
         // The history is still read after the missing key, so the rewrite keeps the two projects
         // in it.
         EXPECT_EQ(c.MainWidth, 400);
         EXPECT_EQ(c.History.size(), 2u);
       },
       Yes},
      {"no EQEDITOR key", Then([](MemoryRegistry& r) { r.DeleteKey(EqEditor); }),
       [](const TIDEcfg& c) { EXPECT_EQ(c.EqEditorTop, 100); }, No},
      {"no HISTORY key", Then([](MemoryRegistry& r) { r.DeleteKey(History); }),
       [](const TIDEcfg& c) {
         // The history stays empty and the colours are read, yet this key's absence causes no
         // rewrite.
         EXPECT_TRUE(c.History.empty());
         EXPECT_EQ(c.ProjectFile, "/p/A.tqb");
         EXPECT_EQ(c.ColorOwn, 255);
       },
       No},
      {"EQEDITOR without Maximized, the last value", Without(EqEditor, "Maximized"),
       [](const TIDEcfg& c) {
         // The four numbers before it are kept; only the last value falls back to its default.
         EXPECT_EQ(c.EqEditorHeight, 480);
         EXPECT_FALSE(c.EqEditorMaximized);
       },
       No},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The configuration of the case before wrote its settings when it was destroyed, so each case
    // needs a new registry.
    registry = MemoryRegistry();
    c.damage(*this);
    // Taken after the damage, so that only what the configuration does is compared.
    const std::string before = registry.Dump();
    const int changesBefore = registry.Changes();
    const auto cfg = Make();
    c.check(*cfg);
    if (c.rewrite == Yes) {
      // One value from each of three keys is compared with the live configuration, so a key that
      // was missing must now hold the defaults.
      EXPECT_EQ(registry.ReadInt(Colors, "OWN").value, cfg->ColorOwn);
      EXPECT_EQ(registry.ReadInt(Tql, "IconsAsText").value, cfg->IconsAsText ? 1 : 0);
      EXPECT_EQ(registry.ReadInt(Size, "MWIDTH").value, cfg->MainWidth);
    } else {
      // At most the version went in, before the failure.
      EXPECT_LE(registry.Changes() - changesBefore, 1);
      // With no change counted, the contents must be the same to the letter.
      if (registry.Changes() == changesBefore) {
        EXPECT_EQ(registry.Dump(), before);
      }
    }
  }
}

// SYS is compared exactly, upper and lower case included. The count tells whether it was written:
// 1 is VERSION alone, 2 is VERSION and SYS.
TEST_F(IdeCfgTest, TheInstallationFolderIsWrittenWhenTheStoredOneDiffers) {
  struct Case {
    const char* name;
    const char* stored;  // nullptr: no value
    int changes;         // the version, and SYS when it is written
  };
  const Case cases[] = {
      {"the same", "/opt/tq inst", 1},
      {"another", "/elsewhere", 2},
      {"in another case", "/OPT/TQ INST", 2},
      {"none (a missing text reads as empty)", nullptr, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    registry = MemoryRegistry();
    // SYS is left out of the tree first, so that the case with nullptr really has none.
    WriteFullTree(Main, "SYS");
    if (c.stored != nullptr) registry.Set(Main, "SYS", c.stored);
    const auto cfg = Make();
    EXPECT_EQ(registry.Changes(), c.changes);
    EXPECT_EQ(registry.ReadString(Main, "SYS").value, Install());
  }
}

}  // namespace
}  // namespace tq::testing

namespace tq::testing {
namespace {

// Top and left are held between 50 and half the screen, width and height between 0 and the full
// screen. On 1024x768, top 500 becomes 384 and left 600 becomes 512. On 80x60 the upper limits, 30
// and 40, lie below 50, and 50 is used.
TEST_F(IdeCfgTest, TheEquationEditorsBoxIsKeptOnTheScreen) {
  struct Case {
    ScreenInfo screen;
    std::int32_t top, left, width, height;
    std::int32_t wantTop, wantLeft, wantWidth, wantHeight;
  };
  const Case cases[] = {
      {{1024, 768, 96}, 10, 10, 640, 480, 50, 50, 640, 480},        // above and left of the corner box
      {{1024, 768, 96}, 120, 130, 640, 480, 120, 130, 640, 480},    // inside
      {{1024, 768, 96}, 500, 600, 5000, 900, 384, 512, 1024, 768},  // past half the screen, wider, higher
      {{1024, 768, 96}, 50, 50, -5, -1, 50, 50, 0, 0},
      {{1025, 769, 96}, 999, 999, 1, 1, 384, 512, 1, 1},  // halves truncated
      {{80, 60, 96}, 10, 99, 10, 10, 50, 50, 10, 10},     // a screen too small: the lower bound wins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.screen.width) + "x" + std::to_string(c.screen.height) + " top " +
                 std::to_string(c.top));
    registry = MemoryRegistry();
    WriteFullTree();
    registry.Set(EqEditor, "Top", c.top);
    registry.Set(EqEditor, "Left", c.left);
    registry.Set(EqEditor, "Width", c.width);
    registry.Set(EqEditor, "Height", c.height);
    // The screen goes into the setup, so it has to be changed before Make.
    screen = c.screen;
    const auto cfg = Make();
    EXPECT_EQ(cfg->EqEditorTop, c.wantTop);
    EXPECT_EQ(cfg->EqEditorLeft, c.wantLeft);
    EXPECT_EQ(cfg->EqEditorWidth, c.wantWidth);
    EXPECT_EQ(cfg->EqEditorHeight, c.wantHeight);
  }
}

// The order of the two limits matters only when they cross: 40 between 50 and 30 is both too low
// and too high, and gives 50.
TEST(IdeCfgClamp, LowWhenBelowHighWhenAboveLowWinsWhenTheyCross) {
  EXPECT_EQ(TIDEcfg::Clamp(10, 50, 384), 50);
  EXPECT_EQ(TIDEcfg::Clamp(400, 50, 384), 384);
  EXPECT_EQ(TIDEcfg::Clamp(100, 50, 384), 100);
  EXPECT_EQ(TIDEcfg::Clamp(50, 50, 50), 50);
  EXPECT_EQ(TIDEcfg::Clamp(10, 50, 30), 50);
  EXPECT_EQ(TIDEcfg::Clamp(40, 50, 30), 50);
  EXPECT_EQ(TIDEcfg::Clamp(90, 50, 30), 50);
  EXPECT_EQ(TIDEcfg::Clamp(INT32_MIN, 0, INT32_MAX), 0);
}

// NUMBER is held to 0 through 8 before any entry is read: 10 and INT32_MAX read eight, -1 reads
// none. An odd number is no failure, so the colours after it still arrive.
TEST_F(IdeCfgTest, TheHistoryIsReadInOrderAndNeverPastItsLimit) {
  struct Case {
    std::int32_t number;
    std::size_t read;
  };
  for (const Case c : {Case{0, 0}, Case{3, 3}, Case{8, 8}, Case{10, 8}, Case{-1, 0}, Case{INT32_MAX, 8}}) {
    SCOPED_TRACE(c.number);
    registry = MemoryRegistry();
    WriteFullTree();
    registry.Set(History, "NUMBER", c.number);
    // Ten entries are stored, two past the limit, so the limit and not a lack of entries ends the
    // reading at eight.
    for (int i = 0; i < 10; ++i) registry.Set(History, "P" + std::to_string(i), "/p/" + std::to_string(i) + ".tqb");
    const auto cfg = Make();
    ASSERT_EQ(cfg->History.size(), c.read);
    for (std::size_t i = 0; i < c.read; ++i) EXPECT_EQ(cfg->History[i], "/p/" + std::to_string(i) + ".tqb");
    EXPECT_EQ(cfg->ColorOwn, 255) << "the reading went on";
  }
}

// NUMBER decides the length: with 2 stored and P1 gone, the second place is there but empty.
TEST_F(IdeCfgTest, AMissingHistoryEntryReadsAsEmpty) {
  WriteFullTree(History, "P1");
  const auto cfg = Make();
  EXPECT_EQ(cfg->History, (TStrings{"/p/B.tqb", ""}));
}

// The example project appears only when both are lacking. With a history but no project, the
// project stays empty.
TEST_F(IdeCfgTest, TheExampleProjectOnlyWithoutAStoredProjectAndWithoutHistory) {
  struct Case {
    const char* name;
    bool prj;
    std::int32_t number;
    std::string want;
  };
  const Case cases[] = {
      {"a stored project", true, 2, "/p/A.tqb"},
      {"a stored project, no history", true, 0, "/p/A.tqb"},
      {"history only", false, 2, ""},
      {"neither", false, 0, "/opt/tq inst/Examples/BallExp/Ball_S.tqb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    registry = MemoryRegistry();
    WriteFullTree();
    if (!c.prj) registry.Set(Main, "PRJ", "");
    // The entries P0 and P1 remain stored, but with NUMBER 0 they do not count as a history.
    registry.Set(History, "NUMBER", c.number);
    EXPECT_EQ(Make()->ProjectFile, c.want);
  }
}

// Covers four rules: a new project goes to the front, the oldest falls off past eight, a project
// already in front is not added again, and nothing is added while closing.
TEST_F(IdeCfgTest, AddToHistoryPutsTheProjectOnTopOfAtMostEight) {
  const auto cfg = Make();
  cfg->History.clear();
  for (int i = 1; i <= 9; ++i) {
    cfg->ProjectFile = "/p/" + std::to_string(i) + ".tqb";
    cfg->AddToHistory();
  }
  ASSERT_EQ(cfg->History.size(), 8u);
  EXPECT_EQ(cfg->History.front(), "/p/9.tqb");
  EXPECT_EQ(cfg->History.back(), "/p/2.tqb") << "the ninth drops the oldest";

  const TStrings before = cfg->History;
  cfg->AddToHistory();
  EXPECT_EQ(cfg->History, before) << "already first";

  cfg->ProjectFile = "/p/5.tqb";
  cfg->AddToHistory();
  EXPECT_EQ(cfg->History.front(), "/p/5.tqb");
  // Only the first entry is compared. The list 9, 8, 7, 6, 5, 4, 3, 2 becomes 5, 9, 8, 7, 6, 5, 4,
  // 3, so 5 stands in it twice and 2 has dropped out.
  EXPECT_EQ(std::count(cfg->History.begin(), cfg->History.end(), "/p/5.tqb"), 2) << "entries further down stay";
  EXPECT_EQ(cfg->History.size(), 8u);

  cfg->Closing = true;
  cfg->ProjectFile = "/p/closing.tqb";
  cfg->AddToHistory();
  EXPECT_EQ(cfg->History.front(), "/p/5.tqb");
}

// The project that would have been current goes to the front of the history, and the one from the
// command line takes its place without entering the history itself.
TEST_F(IdeCfgTest, TheCommandLineProjectBecomesCurrentAndTheStoredOneMovesIntoHistory) {
  struct Case {
    const char* name;
    std::function<void()> stored;
    TStrings history;
  };
  const Case cases[] = {
      {"another stored project", [this] { WriteFullTree(); }, {"/p/A.tqb", "/p/B.tqb", "/p/C.tqb"}},
      {"the stored project heads the history",
       [this] {
         // Here the stored project already stands first, so the history remains as read and does
         // not gain a second /p/A.tqb.
         WriteFullTree();
         registry.Set(History, "P0", "/p/A.tqb");
       },
       {"/p/A.tqb", "/p/C.tqb"}},
      {"nothing stored: the example project goes into the history",
       [] {},
       {"/opt/tq inst/Examples/BallExp/Ball_S.tqb"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    registry = MemoryRegistry();
    c.stored();
    TIDEcfg::Setup s = MakeSetup();
    s.cmdLineProject = "/cmd/Z.tqb";
    TIDEcfg cfg(s);
    EXPECT_EQ(cfg.ProjectFile, "/cmd/Z.tqb");
    EXPECT_EQ(cfg.History, c.history);
  }
}

TEST_F(IdeCfgTest, EverySettingSurvivesTheRewrite) {
  // decltype does not evaluate its operand, so this line makes no configuration and writes
  // nothing; it only names the type of the field list.
  decltype(IdeCfgFields(*Make())) written;
  {
    // The inner block matters: its end destroys the configuration, and that writes the changed
    // settings. The fields are copied out before that, and the next configuration has to read the
    // same ones.
    const auto cfg = Make();
    ChangeEverySetting(*cfg);
    written = IdeCfgFields(*cfg);
  }
  EXPECT_EQ(IdeCfgFields(*Make()), written);
}

// P2 to P5 lie beyond the stored NUMBER of 2, so they are never read, and a rewrite that removed
// only the entries it knew would leave them behind.
TEST_F(IdeCfgTest, TheRewriteReplacesTheWholeHistory) {
  WriteFullTree();
  for (int i = 2; i < 6; ++i) registry.Set(History, "P" + std::to_string(i), "/p/stale.tqb");
  const auto cfg = Make();
  cfg->History = {"/p/only.tqb"};
  EXPECT_TRUE(cfg->WriteRegistry());
  EXPECT_EQ(registry.ReadInt(History, "NUMBER").value, 1);
  EXPECT_EQ(registry.ReadString(History, "P0").value, "/p/only.tqb");
  EXPECT_FALSE(registry.ValueExists(History, "P1"));
  EXPECT_FALSE(registry.ValueExists(History, "P5"));
}

// The changes made before the refusal stay; there is no way back to the earlier state. UNDOMAX is
// the fourth value written and gets in, while MWIDTH belongs to a later key and keeps its 814.
TEST_F(IdeCfgTest, WritingStopsAtTheFirstRefusedChange) {
  WriteFullTree();
  const auto cfg = Make();
  cfg->UndoMax = 44;
  cfg->MainWidth = 999;
  // Reading has already made a change for VERSION, so the count is taken relative to this point.
  const int before = registry.Changes();
  registry.FailChangesAfter(4);  // main key's SYS, PRJ, MARKINH, UNDOMAX go in
  EXPECT_FALSE(cfg->WriteRegistry());
  EXPECT_EQ(registry.Changes(), before + 4);
  EXPECT_EQ(registry.ReadInt(Main, "UNDOMAX").value, 44);
  EXPECT_EQ(registry.ReadInt(Size, "MWIDTH").value, 814);
  registry.FailChangesAfter(-1);
}

// The log is opened with the configuration when it is switched on, and closed before the
// configuration's settings are written at the end.
class ProbeLog : public TraceLog {
 public:
  // Holds a reference, so the registry has to outlive the log.
  explicit ProbeLog(const MemoryRegistry& registry) : registry_(registry) {}
  void Open() override { events.push_back("open"); }
  void Close() override {
    // Records the UNDOMAX stored at the moment of closing. Settings written before the close would
    // show the new value here, so the event text proves the order.
    events.push_back("close, UNDOMAX " + std::to_string(registry_.ReadInt(TIDEcfg::MainKey, "UNDOMAX").value));
  }
  void Log(const std::string& text) override { events.push_back(text); }
  std::vector<std::string> events;

 private:
  const MemoryRegistry& registry_;
};

// Close comes in both passes, but Open and the logged line only when the log is enabled. The
// registry is kept between the passes: the first starts from 25 and leaves 60, and the second
// closes at 60 and leaves 61.
TEST_F(IdeCfgTest, TheLogOpensWithTheConfigurationAndClosesBeforeTheSettingsAreWritten) {
  WriteFullTree();
  ProbeLog log(registry);
  for (const bool enabled : {false, true}) {
    SCOPED_TRACE(enabled);
    log.events.clear();
    {
      TIDEcfg::Setup s = MakeSetup();
      s.log = &log;
      s.logEnabled = enabled;
      TIDEcfg cfg(s);
      EXPECT_EQ(cfg.LogEnabled(), enabled);
      cfg.Log("line");
      // Differs from the stored value in each pass, so that old and new can be told apart at
      // closing.
      cfg.UndoMax = enabled ? 61 : 60;
    }
    if (enabled)
      EXPECT_EQ(log.events, (std::vector<std::string>{"open", "line", "close, UNDOMAX 60"}));
    else
      EXPECT_EQ(log.events, (std::vector<std::string>{"close, UNDOMAX 25"}));
    // The configuration is gone by now, so its settings have been written.
    EXPECT_EQ(registry.ReadInt(Main, "UNDOMAX").value, enabled ? 61 : 60);
  }
}

TEST_F(IdeCfgTest, TheInstalledConfigurationIsSetOnlyThroughItsScope) {
  EXPECT_EQ(IdeCfg(), nullptr);
  const auto cfg = Make();
  {
    IdeCfgScope installed(cfg.get());
    EXPECT_EQ(IdeCfg(), cfg.get());
  }
  // The configuration itself still lives here, so it is the end of the scope that takes it out of
  // use.
  EXPECT_EQ(IdeCfg(), nullptr);
}

}  // namespace
}  // namespace tq::testing
