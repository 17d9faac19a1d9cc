// The messages of the main window: the command states, the base's change notice, the end of the
// model and the optimiser (with or without their message), the replacement of the project, the
// refresh of the editor windows, and the guard that keeps the project open while the model runs.
#include <filesystem>
#include <fstream>

#include <QAction>
#include <QMdiArea>
#include <QMenu>
#include <QToolButton>

#include <tq/base/files.h>
#include <tq/base/kinds.h>
#include <tq/platform/messages.h>
#include <tq/platform/process_runner.h>
#include <tq/shell/window_port.h>

#include "shell_fixture.h"

namespace tq::testing {
namespace {

// Gives the message tests a text picture of the controls and a way to put the window in the state
// of a running model without a build. The tests share one pattern: post a message, call Deliver(),
// then look at the controls, because a posted message has no effect before it is delivered.
class MessagesTest : public MainWindowTest {
 protected:
  // Every action's and button's enabled and visible state, and the caption.
  std::string Controls() const {
    // The caption comes first, then one word for each named action: "cmRun+ " is enabled, "cmRun-
    // " disabled, and a "c" after the sign means checked. Actions without an object name are left
    // out, since nothing in the text could tell them apart. Two pictures are equal only when the
    // caption and all these states agree.
    std::string s = main->windowTitle().toStdString() + "\n";
    for (QAction* a : main->findChildren<QAction*>())
      if (!a->objectName().isEmpty())
        s += a->objectName().toStdString() + (a->isEnabled() ? "+" : "-") + (a->isChecked() ? "c" : "") + " ";
    // isVisibleTo asks whether a button would show if the main window did, so the picture does not
    // depend on the window itself being on the screen.
    for (QToolButton* b : main->ToolBarPanel()->findChildren<QToolButton*>())
      s += b->objectName().toStdString() + (b->isEnabled() ? "+" : "-") + (b->isVisibleTo(main.get()) ? "v" : "") + " ";
    return s;
  }
  // A model program that runs, as the build leaves it.
  FakeChildProcess* RunModel() {
    // The plain pointer is taken before the move, because the unique_ptr is empty afterwards. The
    // window owns the child from then on; the caller uses the pointer only to end the fake program
    // or to see whether it was terminated.
    auto child = std::make_unique<FakeChildProcess>();
    FakeChildProcess* raw = child.get();
    main->ModelStarted(std::move(child));
    // No build ran, so the flags that go with a running model are set by hand. The states are
    // applied last, or the buttons would still show the flags from before.
    main->Cfg()->ModelRunning = true;
    main->Cfg()->SetCanStop(true);
    // Sent, not posted: callers look at btStop straight after RunModel() without a Deliver()
    // between.
    SendMsg(main.get(), MsgApplyCommandStates);
    return raw;
  }
  void WriteModelType(const std::string& project, int type) {
    // The options stand beside the base under the same name, so P.tqb gives P.ini. The caller
    // writes the type before Start(), so that it is there when the project opens.
    IniFile ini(std::filesystem::path(project).replace_extension(".ini").string());
    ini.WriteInteger("GENERAL", "ModelType", type);
  }
  bool Enabled(const char* button) const { return main->Button(button)->isEnabled(); }
};

TEST_F(MessagesTest, AMessageNobodySendsAndOneOfNoMeaningChangeNothing) {
  Start({Project("P")});
  const std::string before = Controls();
  // The cast gives the braced list a single element type, which the loop needs to deduce. The
  // parameters are not zero, so a handler that did act on one of these numbers would have
  // something to work with.
  for (std::int32_t m : {std::int32_t(MsgUnused), 1040, WmUser + 20}) PostMsg(main.get(), m, 1, 2);
  Deliver();
  EXPECT_EQ(Controls(), before);
  EXPECT_NE(main->PrjMan(), nullptr);
}

TEST_F(MessagesTest, TheCommandStatesReachTheControlsOnlyOnTheirMessage) {
  Start({Project("P")});
  TIDEcfg& cfg = *main->Cfg();
  // These calls change the configuration only. The check of cmUndo before the message shows that
  // no control follows a flag by itself; whoever sets a flag must also send the message.
  cfg.SetCanUndo(true);
  cfg.SetCanCopy(true);
  cfg.SetCanAlign(true);
  cfg.SetCanMove(true);
  EXPECT_FALSE(main->Action("cmUndo")->isEnabled()) << "the controls only mirror the flags at 1033";
  PostMsg(main.get(), MsgApplyCommandStates);
  Deliver();
  EXPECT_TRUE(main->Action("cmUndo")->isEnabled());
  EXPECT_TRUE(Enabled("btUndo"));
  EXPECT_TRUE(main->Action("cmCopy")->isEnabled());
  EXPECT_TRUE(main->Action("cmAlign")->isEnabled());
  // The paste flag was never set here, so the message has to leave the command off: it carries
  // over each flag's own value and does not simply switch commands on.
  EXPECT_FALSE(main->Action("cmPaste")->isEnabled());
  EXPECT_FALSE(main->Action("cmCut")->isEnabled()) << "cut is never offered";
  // One flag, CanMove, governs the four move buttons, and it shows them instead of enabling them.
  for (const char* b : {"btUp", "btDown", "btLeft", "btRight"}) EXPECT_TRUE(main->Button(b)->isVisibleTo(main.get()));
  // The move buttons keep to the right end of the tool bar while there is room.
  EXPECT_EQ(main->Button("btRight")->geometry().left(), main->ToolBarPanel()->width() - 27);
}

TEST_F(MessagesTest, TheBaseChangeNoticeEnablesSave) {
  Start({Project("P")});
  EXPECT_FALSE(Enabled("btSave"));
  TideBase& base = main->Base();
  // What the record holds does not matter. Creating it is the smallest change that makes the base
  // report itself as changed.
  const char byte = 0;
  base.CreateRecord(nullptr, NullOid, &byte, kinds::ShortString, 0, 1);
  // The test sends the window nothing itself: the notice comes from the base and reaches the
  // controls once the queue is delivered.
  Deliver();
  EXPECT_TRUE(Enabled("btSave"));
  EXPECT_TRUE(main->Action("cmProjectSave")->isEnabled());
}

// One model type with the state Build and Run must have after the model's end. {1, true, false}
// reads: with type 1, Build comes back and Run stays off.
struct EndCase {
  int modelType;
  bool build, run;
};

class ModelEndTest : public MessagesTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ModelEndTest, TheModelsEndMessageGivesBuildAndRunBackAsTheModelTypeAllows) {
  const std::string p = Project("P");
  // Written before the start, because the states expected at the end depend on the type the
  // project was opened with.
  WriteModelType(p, GetParam().modelType);
  Start({p, "/LOG"});
  RunModel();
  // The starting point must be the running state, or the checks after the end could pass without
  // the message having done anything.
  EXPECT_TRUE(Enabled("btStop"));
  EXPECT_FALSE(Enabled("btRun"));
  // The model program writes its end line to the main window's port.
  ASSERT_TRUE(SendPortMessage(ports, main->Id(), {MsgDdeTerminate, EndOfModel, 0}));
  // The line comes in through the port, not through the window's own queue, so its arrival is
  // waited for. Deliver() then handles what the end itself has posted.
  ASSERT_TRUE(WaitUntil([&] { return main->ModelProcess() == nullptr; }));
  Deliver();
  // The button and the menu item are checked separately, since they are two controls fed from one
  // flag.
  EXPECT_EQ(Enabled("btBuild"), GetParam().build);
  EXPECT_EQ(main->Action("cmBuild")->isEnabled(), GetParam().build);
  EXPECT_EQ(Enabled("btRun"), GetParam().run);
  EXPECT_FALSE(Enabled("btStop"));
  EXPECT_FALSE(main->Cfg()->ModelRunning);
  EXPECT_TRUE(log.Has("Visual model stopped"));
}

// Types 0 and 2 get both commands back, type 1 only Build and type 3 only Run. RunModel() puts the
// window in the running state whatever the type, so the cases differ in nothing but the value in
// the ini file.
INSTANTIATE_TEST_SUITE_P(ModelTypes, ModelEndTest,
                         ::testing::Values(EndCase{0, true, true}, EndCase{1, true, false}, EndCase{2, true, true},
                                           EndCase{3, false, true}));

TEST_F(MessagesTest, TheOptimisersEndGivesTheOptimisationBackAndOtherEndsAreIgnored) {
  Start({Project("P"), "/LOG"});
  main->OptimizerStarted(std::make_unique<FakeChildProcess>());
  // No optimisation build ran to switch the command off, so the test does it. Only then does
  // finding it enabled at the end prove that the end message gave it back.
  main->Action("cmOptimization")->setEnabled(false);
  const std::string before = Controls();
  // The first parameter says whose end is reported. One that is neither the model's nor the
  // optimiser's must leave the optimiser and the commands alone.
  PostMsg(main.get(), MsgDdeTerminate, 5000, 0);  // no equation editor of that window runs
  Deliver();
  EXPECT_EQ(Controls(), before);
  PostMsg(main.get(), MsgDdeTerminate, EndOfOptimizer, 0);
  Deliver();
  EXPECT_EQ(main->OptimizerProcess(), nullptr);
  EXPECT_TRUE(main->Action("cmOptimization")->isEnabled());
  EXPECT_TRUE(log.Has("Optimizator stopped"));
}

TEST_F(MessagesTest, AModelThatEndsWithoutItsMessageIsNoticedByItsWatch) {
  Start({Project("P"), "/LOG"});
  FakeChildProcess* model = RunModel();
  // Only the process ends here; no end message is posted, so the watch is the one thing that can
  // notice.
  model->Finish(139);  // crashed
  // The watch first leaves time for a late end message, so the wait here is given a longer limit
  // of its own.
  ASSERT_TRUE(WaitUntil([&] { return main->ModelProcess() == nullptr; }, 3000));
  Deliver();
  // Both lines are expected: the watch says that the message was missing, and then the usual end
  // of a model follows, which also gives the commands back.
  EXPECT_TRUE(log.Has("Visual model ended without end message"));
  EXPECT_TRUE(log.Has("Visual model stopped"));
  EXPECT_TRUE(Enabled("btRun"));
  EXPECT_FALSE(Enabled("btStop"));
  EXPECT_TRUE(main->CanCloseProject()) << "the project can close again";

  // A model that reports its end is not reported a second time by its watch.
  log.lines.clear();
  // The log was emptied before this second run, so the lines of the crash above cannot be counted
  // again below.
  model = RunModel();
  PostMsg(main.get(), MsgDdeTerminate, EndOfModel, 0);
  Deliver();
  model->Finish(0);
  // Waits past the time the watch allows for the message. Looking earlier would prove nothing,
  // because the watch would not have spoken yet.
  QTest::qWait(TwMainTQW4::EndMessageWaitMs + 200);
  Deliver();
  EXPECT_FALSE(log.Has("Visual model ended without end message"));
  // Exactly one: the message and the end of the process both tell of the same end, and only the
  // first may be reported.
  EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "Visual model stopped"), 1);

  // Nor a model the environment stops itself.
  log.lines.clear();
  model = RunModel();
  // StopModel() terminates the child itself, so the end that follows is expected and the watch
  // must not call it a missing message.
  main->StopModel();
  EXPECT_TRUE(model->terminated);
  QTest::qWait(TwMainTQW4::EndMessageWaitMs + 200);
  EXPECT_FALSE(log.Has("Visual model ended without end message"));
}

TEST_F(MessagesTest, AnOptimiserThatEndsWithoutItsMessageIsNoticedToo) {
  Start({Project("P"), "/LOG"});
  auto child = std::make_unique<FakeChildProcess>();
  // Kept for Finish() below, since the window owns the child after OptimizerStarted().
  FakeChildProcess* optimizer = child.get();
  main->OptimizerStarted(std::move(child));
  main->Action("cmOptimization")->setEnabled(false);
  // The optimiser ends with an exit code and no message. Its watch must drop the process and give
  // back the command switched off above.
  optimizer->Finish(1);
  ASSERT_TRUE(WaitUntil([&] { return main->OptimizerProcess() == nullptr; }, 3000));
  EXPECT_TRUE(log.Has("Optimizator ended without end message"));
  EXPECT_TRUE(main->Action("cmOptimization")->isEnabled());
}

TEST_F(MessagesTest, ExitIsRefusedWhileTheModelRunsAndAllowedAfterItsEnd) {
  const std::string p = Project("P");
  Start({p});
  RunModel();
  // Three ways to leave: the menu item, the widget's close and the system command. Each lambda has
  // a type of its own, so they are wrapped in std::function to share one list. Only the posted one
  // needs Deliver().
  for (auto attempt : {std::function<void()>([&] { main->Action("cmProjectExit")->trigger(); }),
                       std::function<void()>([&] { main->close(); }), std::function<void()>([&] {
                         PostMsg(main.get(), MsgSysCommand, ScClose, 0);
                         Deliver();
                       })}) {
    // Emptied for each attempt, so that exactly one box has to come from this one.
    fakes.prompter.boxes.clear();
    attempt();
    ASSERT_EQ(fakes.prompter.boxes.size(), 1u);
    EXPECT_EQ(fakes.prompter.boxes[0].caption, "Внимание !");
    EXPECT_EQ(fakes.prompter.boxes[0].text, "Проект нельзя закрыть пока выполняется визуальная модель");
    EXPECT_EQ(fakes.prompter.boxes[0].kind, BoxKind::Warning);
    // The refusal must come before any part of the closing: the window still shows and the project
    // manager is still there for the next attempt.
    EXPECT_TRUE(main->isVisible());
    EXPECT_NE(main->PrjMan(), nullptr);
  }
  // The same menu item that was refused above must work after this message, so the guard has to
  // follow the model's state and not the earlier refusals.
  PostMsg(main.get(), MsgDdeTerminate, EndOfModel, 0);
  Deliver();
  main->Action("cmProjectExit")->trigger();
  EXPECT_FALSE(main->isVisible());
  EXPECT_EQ(main->PrjMan(), nullptr);
}

TEST_F(MessagesTest, AReplacementTakesTheRecompiledBaseAndKeepsTheOldAsBak) {
  const std::string p = Project("P");
  // The recompiled base waits under a fixed name in the project's folder. It holds Gamma where the
  // project holds Alpha, so the class found afterwards tells which of the two is open.
  WriteProject(dir / "tmp.tql.tqb", {"Gamma"});
  { std::ofstream(dir / "P.bak") << "an older backup"; }
  Start({p});
  PostMsg(main.get(), MsgReplaceProject);
  Deliver();
  ASSERT_NE(main->PrjMan(), nullptr);
  // Gamma present and Alpha absent together show that the base was exchanged and not merged.
  EXPECT_TRUE(OidIsAssigned(main->Base().FindClassOid("Gamma")));
  EXPECT_FALSE(OidIsAssigned(main->Base().FindClassOid("Alpha")));
  // The waiting file is used up. Left behind, it could be taken for the result of a later
  // compilation.
  EXPECT_FALSE(std::filesystem::exists(dir / "tmp.tql.tqb"));
  TideBase old;
  // Opening the backup as a base also shows that the older P.bak, which was plain text, has been
  // overwritten.
  old.Open(dir / "P.bak");
  EXPECT_TRUE(OidIsAssigned(old.FindClassOid("Alpha"))) << "the .bak is the project as it was";
  old.CloseBase(false);
}

TEST_F(MessagesTest, AReplacementWithoutItsBaseOrWithTheSaveCancelledKeepsTheProject) {
  const std::string p = Project("P");
  Start({p});
  // There is no tmp.tql.tqb yet. The project must come back, and no backup may appear, since
  // nothing took its place.
  PostMsg(main.get(), MsgReplaceProject);
  Deliver();
  ASSERT_NE(main->PrjMan(), nullptr) << "reopened as it was";
  EXPECT_TRUE(OidIsAssigned(main->Base().FindClassOid("Alpha")));
  EXPECT_FALSE(std::filesystem::exists(dir / "P.bak"));

  WriteProject(dir / "tmp.tql.tqb", {"Gamma"});
  const char byte = 0;
  // An unsaved change makes the closing ask about saving, and the answer prepared below cancels
  // it.
  main->Base().CreateRecord(nullptr, NullOid, &byte, kinds::ShortString, 0, 1);
  fakes.prompter.answers = {BoxCancel};
  // The same manager object afterwards means that the project was never closed. A check of its
  // classes could not tell this from a close and a reopening.
  TPrjMan* before = main->PrjMan();
  PostMsg(main.get(), MsgReplaceProject);
  Deliver();
  EXPECT_EQ(main->PrjMan(), before) << "the project stays open";
  // The recompiled base stays in place, so the replacement can be asked for again.
  EXPECT_TRUE(std::filesystem::exists(dir / "tmp.tql.tqb"));
}

// The rebuild through the text: the project written as text, the open base saved without a
// question and closed, the compiler run on the text, its base in the project's place when it made
// one, and the project opened again in every case.
TEST_F(MessagesTest, ARebuildCompilesTheProjectTextAndTakesItsBaseOnlyWhenTheCompilerMadeIt) {
  // "run" is what the compiler is said to have returned, "resultMade" whether a base lies beside
  // the text, and "replaced" whether the project must then be exchanged.
  struct Case {
    const char* name;
    ExecResult run;
    bool resultMade;
    bool replaced;
  };
  // Only the first case replaces: the compiler must have started, returned 0 and left a base. The
  // second has a base but exit code 1, the last has exit code 0 but no base, and each of them must
  // keep the project.
  const Case cases[] = {
      {"compiled", {true, 0}, true, true},
      {"the compiler failed", {true, 1}, true, false},
      {"the compiler did not start", {false, 0}, false, false},
      {"no base although it ended well", {true, 0}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string p = Project("P");
    std::filesystem::remove(dir / "P.bak");
    std::vector<std::string> texts;
    // Takes the place of the project's text writer. It also leaves the compiler's result, because
    // the recorded process runner only returns the prepared answer and makes no file. Returning
    // true lets the rebuild go on.
    writePackage = [&](TideBase& base, const std::string& file) {
      EXPECT_TRUE(base.IsOpen()) << "the text is written from the open project";
      texts.push_back(file);
      std::ofstream(file) << "package P is end P;";
      if (c.resultMade) WriteProject(file + ".tqb", {"Gamma"});
      return true;
    };
    fakes.processes.starts.clear();
    fakes.processes.results = {c.run};
    fakes.prompter.boxes.clear();
    Start({"/LOG", p});
    const char byte = 0;
    const TOID change = main->Base().CreateRecord(nullptr, NullOid, &byte, kinds::ShortString, 0, 1);  // not saved yet
    // With 1 as the first parameter the rebuild goes ahead without a question; with 0 it asks
    // first.
    PostMsg(main.get(), MsgRebuildProject, 1, 0);
    Deliver();

    EXPECT_TRUE(fakes.prompter.boxes.empty()) << "neither the rebuild nor the save asks";
    // One entry shows that the text was written once, and under the name the compiler is given
    // below.
    ASSERT_EQ(texts, std::vector<std::string>{dir / "tmp.tql"});
    ASSERT_EQ(fakes.processes.starts.size(), 1u);
    EXPECT_EQ(fakes.processes.starts[0].program, std::string(TQ_STAGE_DIR) + "/bin/tqlc.exe");
    EXPECT_EQ(fakes.processes.starts[0].args, (TStrings{"/M" + dir / "tmp.tql", "/H"}));
    EXPECT_EQ(fakes.processes.starts[0].folder, ParentDir(p));
    EXPECT_TRUE(log.Has(std::string(TQ_STAGE_DIR) + "/bin/tqlc.exe /M" + dir / "tmp.tql /H:  " +
                        (c.run.started ? "true" : "false") + "," + std::to_string(c.run.exitCode)));
    // The text goes in each case, also when the compiler failed or never started.
    EXPECT_FALSE(std::filesystem::exists(dir / "tmp.tql"));
    ASSERT_NE(main->PrjMan(), nullptr) << "the project is open again";
    EXPECT_EQ(main->Cfg()->ProjectFile, p);
    // The two lines mirror each other. With a replacement Gamma is found and Alpha is not; without
    // one it is the other way round.
    EXPECT_EQ(OidIsAssigned(main->Base().FindClassOid("Gamma")), c.replaced);
    EXPECT_EQ(OidIsAssigned(main->Base().FindClassOid("Alpha")), !c.replaced);
    EXPECT_FALSE(main->ConvertFailed()) << "the tree's fill at the reopen used the mark up";
    if (c.replaced) {
      EXPECT_FALSE(std::filesystem::exists(dir / "tmp.tql.tqb"));
      TideBase old;
      old.Open(dir / "P.bak");
      // The record is looked up by the id it got before the rebuild. A length of 1 is the single
      // byte written then.
      EXPECT_EQ(old.GetRecordLength(change), 1u) << "the old project was saved before it became the .bak";
      old.CloseBase(false);
    } else {
      EXPECT_FALSE(std::filesystem::exists(dir / "P.bak"));
      EXPECT_EQ(main->Base().GetRecordLength(change), 1u) << "the project was saved before the compiler ran";
    }
    // The window lets go of the base before the next case writes its own. A result the failed
    // compiler left is removed too, or the next cases, which make none, could find it.
    main.reset();
    std::filesystem::remove(dir / "tmp.tql.tqb");
  }
}

// The rebuild as the program runs it: the project's package writer and the staged text compiler.
TEST_F(MessagesTest, ARebuildThroughTheProjectsTextAndTheTextCompilerKeepsItsClasses) {
  class Compiler : public QtProcessRunner {
   public:
    ExecResult ExecAndWait(const std::string& program, const TStrings& args, const std::string& folder) override {
      // The text is read before the compiler runs, because the rebuild deletes it afterwards.
      // substr(2) drops the switch: "/Mfolder/tmp.tql" gives "folder/tmp.tql".
      text = TempDir::Read(args.at(0).substr(2));
      return QtProcessRunner::ExecAndWait(program, args, folder);
    }
    std::string text;
  } compiler;
  const std::string p = Project("P", {"Alpha", "Beta"}, false);
  const UiServices fake = fakes.Services();
  // The services are put together again to exchange one of them, the process runner; the others
  // stay the recorded ones.
  const UiServices ui{fake.prompter, fake.dialogs, fake.help,    fake.opener,
                      compiler,      fake.clock,   fake.sleeper, fake.pump};
  // The window is made here and not by Start(), because it has to get the runner above.
  main = std::make_unique<TwMainTQW4>(
      TwMainTQW4::Setup{ui, ConfigSetup(), {std::string(TQ_STAGE_DIR) + "/bin/tqide", p}, ports, temp, {}, {}});
  main->show();
  Deliver();
  ASSERT_NE(main->PrjMan(), nullptr);
  PostMsg(main.get(), MsgRebuildProject, 1, 0);
  Deliver();

  EXPECT_NE(compiler.text.find("package P is"), std::string::npos) << compiler.text;
  EXPECT_FALSE(main->ConvertFailed()) << compiler.text << TempDir::Read(dir / "tmp.tql.err");
  ASSERT_NE(main->PrjMan(), nullptr);
  // The class names must survive the way into text and back. They would also be there if nothing
  // had been replaced, so the backup checked below is what shows that the exchange took place.
  EXPECT_TRUE(OidIsAssigned(main->Base().FindClassOid("Alpha")));
  EXPECT_TRUE(OidIsAssigned(main->Base().FindClassOid("Beta")));
  EXPECT_TRUE(std::filesystem::exists(dir / "P.bak"));
  EXPECT_FALSE(std::filesystem::exists(dir / "tmp.tql"));
}

TEST_F(MessagesTest, ARebuildAskedForIsAskedFirstAndOneWithoutItsTextEndsBeforeTheClose) {
  const std::string p = Project("P");
  int written = 0;
  // Counts the calls and reports that no text was written.
  writePackage = [&](TideBase&, const std::string&) {
    ++written;
    return false;
  };
  Start({p});
  // The names appear in the question joined by a comma without a blank.
  main->SetNewerLibraries({"PkgA", "PkgB"});
  fakes.prompter.answers = {BoxNo};
  TPrjMan* before = main->PrjMan();
  PostMsg(main.get(), MsgRebuildProject, 0, 0);
  Deliver();
  EXPECT_EQ(Boxes(),
            std::vector<std::string>{"Подтвердите|Обнаружены новые версии импортируемых библиотек (PkgA,PkgB). "
                                     "Хотите ли вы обновить проект ?"});
  // After "No" not even the text is written.
  EXPECT_EQ(written, 0);

  fakes.prompter.answers = {BoxYes};
  // "Yes" leads to exactly one attempt to write the text. As it fails, the rebuild ends while the
  // project is still open, so there is nothing to reopen.
  PostMsg(main.get(), MsgRebuildProject, 0, 0);
  Deliver();
  EXPECT_EQ(written, 1);
  EXPECT_TRUE(fakes.processes.starts.empty()) << "a text that was not written is not compiled";
  EXPECT_EQ(main->PrjMan(), before) << "and the project stays open as it was";
}

TEST_F(MessagesTest, TheRefreshMessageAsksEveryEditorWindowToReload) {
  Start({Project("P")});
  TestClassWindow* alpha = OpenClassWindow("Alpha");
  TestClassWindow* beta = OpenClassWindow("Beta");
  std::vector<std::string> posted;
  // Notes which window gets the message and returns false, so the window still handles it as
  // usual.
  struct Spy : QObject {
    std::vector<std::string>* seen;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == MsgEvent::EventType() && static_cast<MsgEvent*>(e)->Msg() == MsgRefresh)
        seen->push_back(o->objectName().toStdString());
      return false;
    }
  } spy;
  spy.seen = &posted;
  alpha->setObjectName("alpha");
  beta->setObjectName("beta");
  alpha->installEventFilter(&spy);
  beta->installEventFilter(&spy);
  PostMsg(main.get(), MsgRefreshEditors);
  Deliver();
  // The order in which the windows are told is not part of the promise, so it is taken out of the
  // comparison. A window told twice would still show as an extra entry.
  std::sort(posted.begin(), posted.end());
  EXPECT_EQ(posted, (std::vector<std::string>{"alpha", "beta"}));
}

}  // namespace
}  // namespace tq::testing
