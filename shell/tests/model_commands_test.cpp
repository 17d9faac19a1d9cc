// The Model menu's commands over recorded programs: the files of the build, the compiler
// configuration and batch file, the boxes of every failure, the command states before, during and
// after, the model's start and stop, the libraries of "dll.tmp", the rebuild of a model that is not
// the base's, Optimization's model type and Save model As. The programs do here what the real ones
// are relied on for (files in the model folder, exit codes); the real ones run in the end-to-end
// tests.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <QAction>
#include <QDialog>
#include <QFileDialog>
#include <QToolButton>

#include <tq/base/files.h>
#include <tq/platform/ini_file.h>
#include <tq/platform/messages.h>
#include <tq/platform/prj_opt.h>
#include <tq/shell/check_windows.h>
#include <tq/shell/name_snapshot.h>

#include "shell_fixture.h"

namespace tq::testing {
namespace {

namespace fs = std::filesystem;

// Runs the Model menu's commands with recorded programs. Act() leaves the files the real ones
// would, the switches below choose which of them are missing, and the tests read the started
// programs, the boxes and the model folder afterwards.
class PipelineTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // Blanks in the installation's and the project's folders.
    install = dir / "Tq W";
    fs::create_directories(install + "/bin");
    fs::create_directories(dir / "my models");
    project = dir / "my models/P.tqb";
    // Called for each program as it starts, so its files are there when the window goes on to the
    // next step.
    fakes.processes.onStart = [this](const FakeProcessRunner::Start& s) { Act(s); };
  }

  // The demo project of the installation, a model that passes its checks.
  void WriteDemo() const {
    // Overwrites, so that a project already there gives way to the demo as it was delivered.
    fs::copy_file(std::string(TQ_STAGE_DIR) + "/Examples/BallExp/Ball_S.tqb", project,
                  fs::copy_options::overwrite_existing);
  }
  // The project opened, with the options' lines written first into its ini file.
  void Open(const std::vector<std::pair<std::string, int>>& general = {}) {
    // The order matters: the base and its ini file must be in place before Start() reads them, and
    // the model folder can be asked for only when the project is open, because its options decide
    // it.
    WriteDemo();
    IniFile ini(fs::path(project).replace_extension(".ini").string());
    for (const auto& [key, value] : general) ini.WriteInteger("GENERAL", key, value);
    Start({project, "/LOG"});
    // Fatal inside this helper only: it leaves Open() and not the calling test, and the folder
    // then stays empty.
    ASSERT_NE(main->PrjMan(), nullptr);
    folder = main->PrjMan()->Options()->GetModelDir(main->Base());
  }

  // What the programs of the installation leave behind.
  void Act(const FakeProcessRunner::Start& s) {
    const std::string name = fs::path(s.program).filename().string();
    // Noted before any file is written, so it shows the commands at the moment the program starts.
    states.push_back(name + States());
    if (name == "tqw_gen.exe") {
      for (const char* file : {"model.dpr", "tqw_hmod.dpr", "modunit.pas"}) Write(file, "program");
      // The library list is written at each generation, also when it is empty, and so replaces one
      // from an earlier build.
      Write("dll.tmp", dllList);
      if (withResources) Write("modimage.rc", "icon");
    } else if (name == "brcc32.exe" && resourcesMade) {
      // With resourcesMade off, the program is started and may report success, yet the file is
      // missing.
      Write("modimage.res", "res");
    } else if (name == "Dcc32.exe" && compiled) {
      // The source given as first argument decides the result: model.dpr gives the program
      // model.exe, any other source the library tqw_hmod.dll.
      Write(s.args.at(0) == "model.dpr" ? "model.exe" : "tqw_hmod.dll", "binary");
      Write("modunit.dcu", "unit");
    }
  }
  void Write(const std::string& file, const std::string& bytes) const {
    // Binary, so that the line ends in the given text arrives unchanged.
    std::ofstream(JoinPath(folder, file), std::ios::binary) << bytes;
  }
  bool Has(const std::string& file) const { return fs::exists(JoinPath(folder, file)); }
  // Build, Run and Stop on the buttons and in the menu: "+" on, "-" off, each pair as one letter
  // when they agree.
  std::string States() const {
    // The text starts with a blank and keeps the order Build, Run, Stop. " + + -" is the idle
    // state and " - - +" a running model. A "?" stands where button and menu item disagree, so no
    // expected text can match it.
    std::string s;
    // The first element names the pair type, and the braces after it follow.
    for (auto [button, item] : {std::pair{"btBuild", "cmBuild"}, {"btRun", "cmRun"}, {"btStop", "cmStop"}}) {
      const bool b = main->Button(button)->isEnabled();
      const bool i = main->Action(item)->isEnabled();
      s += b == i ? (b ? " +" : " -") : " ?";
    }
    return s;
  }
  std::vector<std::string> Programs() const {
    // File names only, in the order of starting, with waited and unwaited programs alike.
    std::vector<std::string> names;
    for (const auto& s : fakes.processes.starts) names.push_back(fs::path(s.program).filename().string());
    return names;
  }
  void Click(const char* button) {
    // Qt ignores click() on a disabled button. A command that is wrongly off therefore shows as a
    // program that never started.
    main->Button(button)->click();
    Deliver();
  }
  // A change of the project that keeps it the same model: one more record.
  void Change() {
    const char byte = 0;
    main->Base().CreateRecord(nullptr, NullOid, &byte, kinds::ShortString, 0, 1);
  }
  // The newest box as "caption|text", or an empty text when there was none, so it can be used in a
  // failure message without a check.
  std::string LastBox() const { return fakes.prompter.boxes.empty() ? "" : Boxes().back(); }

  // The full path of the project's base; its ini files stand beside it.
  std::string project;
  // The model folder, empty until a project is open. Write() and Has() work in it.
  std::string folder;
  // What the generator writes into dll.tmp: one library per line, either a path or
  // "package|library".
  std::string dllList;
  // Whether the generator leaves a resource script. Without one the resource compiler is not
  // started, and the Pascal compiler is the second program instead of the third.
  bool withResources = false;
  bool resourcesMade = true;
  // When off, the Pascal compiler runs and leaves nothing, whatever exit code it is given.
  bool compiled = true;
  std::vector<std::string> states;  // each program with the command states when it started
};

TEST_F(PipelineTest, CheckUpSaysThatTheProjectHasNoErrorsAndStartsNothing) {
  Open();
  main->Action("cmCheck")->trigger();
  Deliver();
  // The complete list is compared, so a second box would fail as well.
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Проверка успешно завершена|Проект не содержит ошибок"}));
  EXPECT_EQ(fakes.prompter.boxes.at(0).kind, BoxKind::Information);
  EXPECT_TRUE(fakes.processes.starts.empty());
}

TEST_F(PipelineTest, AProjectThatFailsItsCheckShowsOnlyTheErrorsWindowAndIsNotBuilt) {
  // Its model instance names no class that a model can be made of.
  WriteProject(project, {"Alpha"});
  Start({project, "/LOG"});
  folder = main->PrjMan()->Options()->GetModelDir(main->Base());
  main->Action("cmCheck")->trigger();
  Deliver();
  EXPECT_TRUE(fakes.prompter.boxes.empty()) << LastBox();
  // Fatal, because the next line goes through the pointer.
  ASSERT_NE(main->Checks().ErrorsWindow(), nullptr);
  EXPECT_EQ(main->Checks().ErrorsWindow()->windowTitle().toStdString(), "Обнаружены ошибки");
  // Build makes the same check first and stops at it: no further box, no program, and not even the
  // copy of the base.
  Click("btBuild");
  EXPECT_TRUE(fakes.prompter.boxes.empty()) << LastBox();
  EXPECT_TRUE(fakes.processes.starts.empty());
  EXPECT_FALSE(Has("tmp.tqb"));
  EXPECT_EQ(States(), " + + -");
}

TEST_F(PipelineTest, BuildRunsTheProgramsByArgumentsWritesTheConfigurationAndSaysTheModelWasMade) {
  Open();
  EXPECT_EQ(States(), " + + -");
  // With a resource script the build takes its longest way: generator, resource compiler, Pascal
  // compiler.
  withResources = true;
  Click("btBuild");

  // The programs work on a copy in the model folder and not on the open base.
  const std::string copy = folder + "/tmp.tqb";
  ASSERT_EQ(fakes.processes.starts.size(), 3u);
  const auto& gen = fakes.processes.starts[0];
  EXPECT_EQ(gen.program, install + "/bin/tqw_gen.exe");
  EXPECT_EQ(gen.args, (TStrings{copy, "no"}));
  // The build needs the generator's files before it can go on, so this program is waited for.
  EXPECT_TRUE(gen.waited);
  const auto& rc = fakes.processes.starts[1];
  EXPECT_EQ(rc.program, install + "/D3/brcc32.exe");
  EXPECT_EQ(rc.args, (TStrings{folder + "/modimage.rc"}));
  const auto& dcc = fakes.processes.starts[2];
  EXPECT_EQ(dcc.program, install + "/D3/Dcc32.exe");
  // The source is named without its folder. That works only because the compiler is started in the
  // model folder, as checked next.
  EXPECT_EQ(dcc.args, (TStrings{"model.dpr"}));
  EXPECT_EQ(dcc.folder, folder) << "the compiler runs in the model folder";
  // Build and Run are off while the programs run, and back afterwards.
  EXPECT_EQ(states, (std::vector<std::string>{"tqw_gen.exe - - -", "brcc32.exe - - -", "Dcc32.exe - - -"}));
  EXPECT_EQ(States(), " + + -");
  EXPECT_TRUE(main->Action("cmSaveModel")->isEnabled());

  // The log keeps the command lines people know: the generator's own path unquoted.
  EXPECT_TRUE(log.Has(install + "/bin/tqw_gen.exe \"" + copy + "\" no:  true,0"));
  EXPECT_TRUE(log.Has(install + "/D3/brcc32.exe \"" + folder + "/modimage.rc\":  true,0"));
  EXPECT_TRUE(log.Has("\"" + install + "/D3/Dcc32.exe\" model.dpr:  true,0"));

  // The model folder in quotation marks, as the output and include switches take it. The unit and
  // resource switches get the list below, where the model folder comes first, followed by the
  // installation's Units and D3.
  const std::string f = "\"" + folder + "\"";
  const std::string folders = f + ";\"" + install + "/Units\";\"" + install + "/D3\"";
  // Compared as a whole, with its CR LF line ends, since the compiler reads the file exactly as it
  // stands.
  EXPECT_EQ(TempDir::Read(folder + "/Dcc32.cfg"),
            "/B\r\n/L\r\n/Dwin32\r\n/E" + f + "\r\n/I" + f + "\r\n/U" + folders + "\r\n/R" + folders +
                "\r\n/$A-,B-,C-,D-,E-,F-,G+,H+,I-,J+,K-,L-,M-,N+,O+,P+,Q-,R-,T-,U-,V+,W+,X+,Y-,Z1\r\n"
                "/$MINSTACKSIZE $00004000}\r\n/$MAXSTACKSIZE $00100000}\r\n/$IMAGEBASE $00400000}\r\n"
                "/$APPTYPE GUI}\r\n");
  // The batch file repeats the compilation by hand and then waits for a key, so the messages can
  // be read. The box of a failed compilation points to it.
  EXPECT_EQ(TempDir::Read(folder + "/dcc.bat"), "\"" + install + "/D3/dcc32.exe\" model.dpr\r\n@pause\r\n");

  // Build keeps the sources; compiled units and base copies go.
  EXPECT_TRUE(Has("model.dpr") && Has("modunit.pas") && Has("Dcc32.cfg") && Has("dcc.bat") && Has("model.exe"));
  // The fake compiler did write this unit, so its absence shows that the build removed it.
  EXPECT_FALSE(Has("modunit.dcu"));
  EXPECT_FALSE(Has("tmp.tqb"));
  ASSERT_EQ(fakes.prompter.boxes.size(), 1u);
  EXPECT_EQ(LastBox(), "Успешная компиляция|Создана выполняемая модель");
  EXPECT_EQ(fakes.prompter.boxes[0].kind, BoxKind::Warning);
  // One pause of 200 ms was asked for. The recorded sleeper only notes it, so the test does not
  // wait.
  EXPECT_EQ(fakes.sleeper.sleeps, (std::vector<int>{200}));
}

TEST_F(PipelineTest, ABuildLeavesTheUnsavedChangesUnsaved) {
  Open();
  Change();
  // The change notice travels through the queue, so btSave can be looked at only after this.
  Deliver();
  ASSERT_TRUE(main->Base().IsChanged());
  ASSERT_TRUE(main->Button("btSave")->isEnabled());
  Click("btBuild");
  // Build writes a copy of the base. Making the copy must neither save the project nor clear its
  // mark of unsaved changes, or the person's changes would be lost unnoticed at the close.
  EXPECT_TRUE(main->Base().IsChanged());
  EXPECT_TRUE(main->Button("btSave")->isEnabled());
  EXPECT_TRUE(main->Action("cmProjectSave")->isEnabled());
}

// One way a build can fail and the box it must show. The results answer the programs in their
// order, and the three switches set what the programs leave behind.
struct FailureCase {
  const char* name;
  // The position depends on the resources: in {{true, 0}, {false, 2}} the second result goes to
  // the resource compiler when there is a script, and to the Pascal compiler when there is none.
  std::deque<ExecResult> results;  // of the programs in their order
  bool resources;                  // the generator writes a resource script
  bool resourcesMade;
  bool compiled;
  // The model folder is known only when the project is open, so "@" holds its place until then.
  std::string box;  // "caption|text", the folder after "@"; empty: none
  BoxKind kind;
};

class BuildFailureTest : public PipelineTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(BuildFailureTest, EveryFailureHasItsBoxAndGivesTheCommandsBack) {
  const FailureCase& c = GetParam();
  Open();
  fakes.processes.results = c.results;
  withResources = c.resources;
  resourcesMade = c.resourcesMade;
  compiled = c.compiled;
  Click("btBuild");
  std::string box = c.box;
  // Only the first "@" is replaced; the texts below have one at most.
  if (const std::size_t at = box.find('@'); at != std::string::npos) box.replace(at, 1, folder);
  // The missing resource file is the one case without a box, and the commands must come back there
  // too.
  if (box.empty()) {
    EXPECT_TRUE(fakes.prompter.boxes.empty()) << LastBox();
  } else {
    ASSERT_EQ(fakes.prompter.boxes.size(), 1u);
    EXPECT_EQ(LastBox(), box);
    EXPECT_EQ(fakes.prompter.boxes[0].kind, c.kind);
  }
  // Whatever step failed, the commands switched off for the build are on again. A way out that
  // forgot this would leave Build and Run off.
  EXPECT_EQ(States(), " + + -");
  EXPECT_FALSE(main->Action("cmSaveModel")->isEnabled());
  // What the generator wrote stays, so that the compilation can be repeated by hand.
  if (c.results.empty() || c.results.front().started) {
    // Looked for in six of the seven cases; the exception is the generator that did not start,
    // from which nothing can be expected.
    EXPECT_TRUE(Has("model.dpr"));
  }
}

// Shared by two cases: a compiler that returned 1, and one that returned 0 but left no model.exe.
// The person sees the same box for both.
const std::string CompileFailed =
    "Ошибки при компиляции|Сохраните этот проект и обратитесь к разработчикам\n\rДля получения более подробной "
    "информации запустите @/dcc.bat";

// The name of each case becomes part of the test's name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Failures, BuildFailureTest,
    ::testing::Values(
        FailureCase{
            "generator_not_started", {{false, 2}}, false, true, true, "Error|Internal error 001", BoxKind::Error},
        FailureCase{"generator_failed",
                    {{true, 1}},
                    false,
                    true,
                    true,
                    "Internal error|Error while code generating",
                    BoxKind::Error},
        FailureCase{"resources_not_started",
                    {{true, 0}, {false, 2}},
                    true,
                    true,
                    true,
                    "Error|Internal error 002",
                    BoxKind::Error},
        FailureCase{"resources_missing", {}, true, false, true, "", BoxKind::None},
        FailureCase{"compiler_not_started",
                    {{true, 0}, {false, 2}},
                    false,
                    true,
                    true,
                    "Error|Internal error 003",
                    BoxKind::Error},
        FailureCase{"compiler_failed", {{true, 0}, {true, 1}}, false, true, true, CompileFailed, BoxKind::Error},
        FailureCase{"result_missing", {}, false, true, false, CompileFailed, BoxKind::Error}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(PipelineTest, ACopyOfTheBaseThatCannotBeWrittenFailsTheBuildWithItsReason) {
  Open();
  // A folder with something in it stands under the name of the copy, so the writing fails before
  // the first program.
  fs::create_directories(folder + "/tmp.tqb/inside");  // no file can take its place
  Click("btBuild");
  ASSERT_EQ(fakes.prompter.boxes.size(), 1u);
  // Only the caption is compared, since the text carries the reason of the failure.
  EXPECT_EQ(fakes.prompter.boxes[0].caption, "Error");
  EXPECT_TRUE(fakes.processes.starts.empty());
  EXPECT_EQ(States(), " + + -");
}

TEST_F(PipelineTest, WithTheAutomationOptionBuildKeepsTheSourcesAndRegistersTheModelOnce) {
  // The option has to be in the ini file before the project opens.
  Open({{"tqwAuto", 1}});
  Click("btBuild");
  // After a good compilation the fresh model itself is started once more, with /R+ as its only
  // argument.
  EXPECT_EQ(Programs(), (std::vector<std::string>{"tqw_gen.exe", "Dcc32.exe", "model.exe"}));
  EXPECT_EQ(fakes.processes.starts.back().args, (TStrings{"/R+"}));
  EXPECT_TRUE(log.Has(folder + "/model.exe /R+:  true,0"));
  EXPECT_TRUE(Has("model.dpr") && Has("Dcc32.cfg") && Has("dcc.bat"));
}

TEST_F(PipelineTest, RunBuildsWithoutKeepingTheSourcesStartsTheModelAndItsEndGivesTheCommandsBack) {
  Open();
  Click("btRun");
  // No model exists yet, so Run builds one first, and it goes on to the start without the box that
  // Build shows.
  EXPECT_EQ(Programs(), (std::vector<std::string>{"tqw_gen.exe", "Dcc32.exe", "model.exe"}));
  const auto& model = fakes.processes.starts.back();
  // Waiting here would block the window for as long as the model runs, and Stop could not be used.
  EXPECT_FALSE(model.waited);
  EXPECT_EQ(model.program, folder + "/model.exe");
  const std::string id = std::to_string(main->Id());
  // The model gets the window's id because its end message comes back to that id. The project's
  // path is an argument of its own, so its blank needs no quotation marks here, though the log
  // line adds them.
  EXPECT_EQ(model.args, (TStrings{"-H", id, "-N", "1", "-P", project}));
  EXPECT_TRUE(log.Has(folder + "/model.exe -H " + id + " -N 1 -P \"" + project + "\":  true"));
  EXPECT_TRUE(fakes.prompter.boxes.empty()) << LastBox();
  // Unlike Build, Run clears the sources and the configuration away too; model.exe is what must
  // stay.
  for (const char* file : {"model.dpr", "modunit.pas", "Dcc32.cfg", "dcc.bat", "modunit.dcu", "tmp.tqb"})
    EXPECT_FALSE(Has(file)) << file;
  EXPECT_TRUE(Has("model.exe"));
  EXPECT_EQ(States(), " - - +");
  EXPECT_TRUE(main->Cfg()->ModelRunning);
  EXPECT_NE(main->ModelProcess(), nullptr);

  // Takes the place of the message the model sends at its end.
  PostMsg(main.get(), MsgDdeTerminate, EndOfModel, 0);
  Deliver();
  EXPECT_EQ(States(), " + + -");
  EXPECT_FALSE(main->Cfg()->ModelRunning);
  EXPECT_TRUE(log.Has("Visual model stopped"));
}

TEST_F(PipelineTest, RunRebuildsWhenTheModelIsNotTheBasesAsItIsNow) {
  Open();
  // Runs once and tells whether a build came first, which shows in the generator being the first
  // program. The model is ended again, because Run is off while it runs and the next click would
  // do nothing.
  auto run = [&] {
    fakes.processes.starts.clear();
    Click("btRun");
    // The emptiness is checked first, as front() of an empty list is undefined.
    const bool built = !Programs().empty() && Programs().front() == "tqw_gen.exe";
    PostMsg(main.get(), MsgDdeTerminate, EndOfModel, 0);
    Deliver();
    return built;
  };
  EXPECT_TRUE(run()) << "no model yet";
  EXPECT_FALSE(run()) << "the model of the unchanged base";
  // A build made by hand counts too: the Run after it starts the model without a second build.
  Click("btBuild");
  EXPECT_FALSE(run()) << "the model Build made";

  Change();
  EXPECT_TRUE(run()) << "a change";
  Change();
  // Saving clears the mark of a changed base, although the model is now older than the base. The
  // decision to build must therefore compare the model with the base's content.
  main->Base().Save();
  EXPECT_FALSE(main->Base().IsChanged());
  EXPECT_TRUE(run()) << "a change saved since the build: the unsaved flag says nothing of the model";

  // A build that failed leaves the model of the base before it: Run builds again.
  fakes.processes.results = {{true, 0}, {true, 1}};
  Click("btBuild");
  EXPECT_TRUE(run()) << "after a failed build";
  // The base is unchanged since the last build, so only the absence of the program can cause this
  // one.
  fs::remove(folder + "/model.exe");
  EXPECT_TRUE(run()) << "the model program gone";
}

TEST_F(PipelineTest, ARenamingBetweenTwoRunsReachesTheModelSettingsBeforeTheSecondRunStarts) {
  Open();
  const std::string ini = dir / "my models/P_em.ini";
  // A variable of the model class itself: the first name of the walk without an owner.
  NameSnapshot names;
  BuildNameSnapshot(names, main->Base());
  // The snapshot also holds names that belong to an owner; one with a null owner can be written
  // into the settings as it stands.
  const auto own = std::find_if(names.begin(), names.end(), [](const TEmNamedObj& e) { return OidIsNull(e.owner); });
  ASSERT_NE(own, names.end());
  // The old name is kept as a copy, because the variable is renamed below while the settings are
  // compared with both. The id stays the same through the renamings.
  const std::string name = own->name;
  const TOID id = own->id;
  // Y1 holds the name itself and Y2 a longer one that begins with it. If the name is "v", a
  // renaming must turn "v" into "speed" and leave "v_x" as it is, so plain text replacement would
  // fail here.
  std::ofstream(ini) << "[PLOT]\nY1=" << name << "\nY2=" << name << "_x\n";
  std::vector<std::string> seen;  // the settings when each model program started
  // Takes the place of the hook from SetUp(), so it has to call Act() itself or the build would
  // find no files.
  fakes.processes.onStart = [&](const FakeProcessRunner::Start& s) {
    Act(s);
    // The settings are read at the moment the model starts. A replacement made only after the
    // start would come too late for the model and would not be seen here.
    if (fs::path(s.program).filename() == "model.exe") {
      std::ifstream in(ini);
      seen.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  };
  auto run = [&] {
    Click("btRun");
    EXPECT_NE(main->ModelProcess(), nullptr) << LastBox();
    // The end of a run is also when the names are taken anew, so the next renaming is measured
    // from here and not from the opening.
    PostMsg(main.get(), MsgDdeTerminate, EndOfModel, 0);
    Deliver();
  };
  auto rename = [&](const std::string& to) {
    // Changes the variable in the base by its id; Update() writes the new name back.
    Owned<TVariable> v = main->Base().FetchOwnedAs<TVariable>(id);
    v->SetNameText(to);
    v->Update();
  };
  // The settings were written after the opening took its snapshot: the end of the first run takes
  // it anew.
  run();
  // The snapshot from the end of the first run still has the old name under this id. The
  // difference to the base is what tells the second run to put "speed" into Y1.
  rename("speed");
  run();
  // The second renaming starts from "speed" and no longer from the first name, and it also checks
  // a name outside ASCII.
  rename("скорость");
  run();
  const std::string rest = "_x\n";
  // One entry per start: the first run changes nothing, each later one changes Y1 alone, and Y2
  // keeps its text throughout.
  EXPECT_EQ(seen, (std::vector<std::string>{"[PLOT]\nY1=" + name + "\nY2=" + name + rest,
                                            "[PLOT]\nY1=speed\nY2=" + name + rest,
                                            "[PLOT]\nY1=скорость\nY2=" + name + rest}));
}

TEST_F(PipelineTest, StopEndsTheModelAndAModelThatCannotStartLeavesTheEnvironmentIdle) {
  Open();
  Click("btRun");
  // The window owns the child; the pointer is read only before the delivery below drops it.
  FakeChildProcess* model = fakes.processes.lastChild;
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(States(), " - - +");
  main->Action("cmStop")->trigger();
  EXPECT_TRUE(model->terminated);  // dropped once the events are delivered
  Deliver();
  EXPECT_EQ(main->ModelProcess(), nullptr);
  EXPECT_FALSE(main->Cfg()->ModelRunning);
  EXPECT_EQ(States(), " + + -");

  // Makes the start of the next unwaited program fail.
  fakes.processes.childError = 2;
  fakes.processes.starts.clear();
  Click("btRun");
  // The model from the first run is still good for the unchanged base, so nothing is built and the
  // failure is that of the start alone.
  EXPECT_EQ(Programs(), (std::vector<std::string>{"model.exe"}));
  EXPECT_TRUE(log.Has(folder + "/model.exe -H " + std::to_string(main->Id()) + " -N 1 -P \"" + project + "\":  false"));
  EXPECT_EQ(main->ModelProcess(), nullptr);
  // The running state must not outlast a failed start, or the project could not be closed, as the
  // exit below shows.
  EXPECT_FALSE(main->Cfg()->ModelRunning);
  EXPECT_EQ(States(), " + + -");
  main->Action("cmProjectExit")->trigger();
  EXPECT_FALSE(main->isVisible()) << "Exit closes normally";
}

TEST_F(PipelineTest, TheLibrariesTheModelNeedsAreCopiedOnlyWhenEveryOneIsFound) {
  // A package found through the project's search folders, with its library beside it; a library of
  // the project's folder.
  const std::string packages = dir / "packages";
  fs::create_directories(packages);
  // The package only has to exist as a base where the search folders lead; the library is looked
  // for beside it.
  fs::copy_file(TQ_TEMPLATE_BASE, packages + "/Pkg.tqb");
  std::ofstream(packages + "/b.dll") << "package library";
  fs::create_directories(dir / "my models/sub");
  std::ofstream(dir / "my models/sub/a.dll") << "project library";
  WriteDemo();
  // Written before Start(), so that the search folder is known when the project opens.
  IniFile(fs::path(project).replace_extension(".ini").string()).WriteString("DIRECTORIES", "LibPath", packages);
  Start({project, "/LOG"});
  folder = main->PrjMan()->Options()->GetModelDir(main->Base());

  // Three kinds of line: a path from the project's folder with a backslash, a library of a package
  // that is found, and one of a package that is not.
  dllList = "sub\\a.dll\r\nPkg|b.dll\r\nNoSuchPackage|x.dll\r\n";
  Click("btRun");
  ASSERT_EQ(fakes.prompter.boxes.size(), 1u);
  // No folder was found for the package, so the box shows the library's name after an empty
  // folder.
  EXPECT_EQ(LastBox(), "Не найдена DLL|/x.dll");
  EXPECT_EQ(fakes.prompter.boxes[0].kind, BoxKind::Error);
  // The first two libraries could be found, but the third is missing. The copying must wait until
  // the whole list is resolved, or half a set would be left in the model folder.
  EXPECT_FALSE(Has("a.dll") || Has("b.dll")) << "nothing is copied";
  EXPECT_EQ(Programs().back(), "Dcc32.exe") << "the model is not started";
  EXPECT_EQ(States(), " + + -");

  fakes.prompter.boxes.clear();
  dllList = "sub\\a.dll\r\nPkg|b.dll\r\n";
  // Its text differs from that of the package's library, so the check below can tell which of the
  // two is there.
  Write("b.dll", "copied before");  // a copy already there stays
  Click("btBuild");
  fakes.prompter.boxes.clear();
  // The Run after a Build does not start the generator, so the list it reads is put in place here.
  Write("dll.tmp", dllList);
  Click("btRun");
  EXPECT_TRUE(fakes.prompter.boxes.empty()) << LastBox();
  // The library from the folder "sub" lands directly in the model folder, beside the program.
  EXPECT_EQ(TempDir::Read(folder + "/a.dll"), "project library");
  EXPECT_EQ(TempDir::Read(folder + "/b.dll"), "copied before");
  EXPECT_EQ(Programs().back(), "model.exe");
}

TEST_F(PipelineTest, ALibraryLineNamingOtherFoldersIsCopiedIntoTheModelFolderOnly) {
  std::ofstream(dir / "outside.dll") << "library";
  Open();
  // Seen from the project's folder this names the file one level up, which exists.
  dllList = "../outside.dll\r\n";
  Click("btRun");
  EXPECT_TRUE(fakes.prompter.boxes.empty()) << LastBox();
  // Only the file's name is used for the target. With the whole path of the line, the copy would
  // land outside the model folder.
  EXPECT_EQ(TempDir::Read(folder + "/outside.dll"), "library");
  EXPECT_EQ(TempDir::Read(dir / "outside.dll"), "library");
}

TEST_F(PipelineTest, OptimizationBuildsTheLibraryStartsTheOptimiserAndKeepsTheModelType) {
  std::ofstream(install + "/bin/tqw_optim.exe") << "optimiser";
  Open();
  ASSERT_TRUE(main->Action("cmOptimization")->isEnabled());
  main->Action("cmOptimization")->trigger();
  Deliver();
  EXPECT_EQ(Programs(), (std::vector<std::string>{"tqw_gen.exe", "Dcc32.exe", "tqw_optim.exe"}));
  // Optimization compiles the model as a library, so the second program gets the library's source
  // although the project's type is 0.
  EXPECT_EQ(fakes.processes.starts[1].args, (TStrings{"tqw_hmod.dpr"}));
  const auto& optimizer = fakes.processes.starts[2];
  const std::string id = std::to_string(main->Id());
  // As with the model, the window's id is passed so that the end message finds its way back.
  EXPECT_EQ(optimizer.args, (TStrings{id, "2"}));
  EXPECT_EQ(optimizer.folder, folder);
  EXPECT_FALSE(optimizer.waited);
  EXPECT_TRUE(log.Has("\"" + install + "/bin/tqw_optim.exe\" " + id + " 2:  true"));
  EXPECT_TRUE(Has("tqw_hmod.dll"));
  // The library's build: its sources go, as for a run.
  EXPECT_FALSE(Has("tqw_hmod.dpr") || Has("Dcc32.cfg"));
  // During the build the model type was the library's; afterwards the program's again, in the ini.
  EXPECT_EQ(states[0], "tqw_gen.exe - - -");
  // The type is changed for the build only. Both the options in memory and the ini file are
  // checked, because a value restored in just one of them would come back wrong at the next
  // opening.
  EXPECT_EQ(main->PrjMan()->Options()->ModelType, 0);
  EXPECT_EQ(IniFile(fs::path(project).replace_extension(".ini").string()).ReadInteger("GENERAL", "ModelType", -1), 0);
  // Off while the optimiser runs; its end message or its watch gives it back.
  EXPECT_FALSE(main->Action("cmOptimization")->isEnabled());
  EXPECT_TRUE(main->Action("cmSaveModel")->isEnabled());
  // The optimiser does not count as a running model, so Build and Run are free and Stop stays off.
  EXPECT_EQ(States(), " + + -");
  EXPECT_NE(main->OptimizerProcess(), nullptr);
}

TEST_F(PipelineTest, AFailedOptimizationBuildRestoresTheModelTypeAndTheCommands) {
  std::ofstream(install + "/bin/tqw_optim.exe") << "optimiser";
  Open();
  // The compiler's failure comes first on purpose. The folder made for the other case stays there,
  // and with it no build would get as far as the compiler.
  for (bool raises : {false, true}) {
    SCOPED_TRACE(raises ? "the base copy fails" : "the compiler fails");
    fakes.processes.starts.clear();
    if (raises) {
      fs::create_directories(folder + "/tmp.tqb/inside");
    } else {
      fakes.processes.results = {{true, 0}, {true, 1}};
    }
    main->Action("cmOptimization")->trigger();
    Deliver();
    // The type must be restored on both ways out, after a program's failure and after the error
    // from writing the copy. Otherwise the project would go on as a library.
    EXPECT_EQ(main->PrjMan()->Options()->ModelType, 0);
    // The default of -1 would show an entry that is missing, which a default of 0 would hide.
    EXPECT_EQ(IniFile(fs::path(project).replace_extension(".ini").string()).ReadInteger("GENERAL", "ModelType", -1), 0);
    EXPECT_EQ(States(), " + + -");
    EXPECT_TRUE(main->Action("cmOptimization")->isEnabled());
    EXPECT_FALSE(main->Action("cmSaveModel")->isEnabled());
    EXPECT_EQ(main->OptimizerProcess(), nullptr);
  }
}

TEST_F(PipelineTest, ModelTypesThatBuildNothingStartNoProgram) {
  Open({{"ModelType", 2}});
  // Called directly and not through the button, since a click on a disabled button would never get
  // to the code that must refuse.
  main->btBuildClick();
  main->btRunClick();
  EXPECT_TRUE(fakes.processes.starts.empty());
  EXPECT_FALSE(main->Action("cmSaveModel")->isEnabled());
  // The library's model type builds but does not run.
  main->PrjMan()->Options()->ModelType = 1;
  main->btBuildClick();
  Deliver();
  // Build comes back and Run stays off, as a library cannot be started.
  EXPECT_EQ(States(), " + - -");
  EXPECT_EQ(Programs(), (std::vector<std::string>{"tqw_gen.exe", "Dcc32.exe"}));
  EXPECT_EQ(fakes.processes.starts[1].args, (TStrings{"tqw_hmod.dpr"}));
  const std::string cfg = TempDir::Read(folder + "/Dcc32.cfg");
  // The library takes its units from UnitsHM, where the program takes them from Units.
  EXPECT_NE(cfg.find(install + "/UnitsHM\""), std::string::npos) << cfg;
  EXPECT_EQ(TempDir::Read(folder + "/dcc.bat"), "\"" + install + "/D3/dcc32.exe\" tqw_hmod.dpr\r\n@pause\r\n");
}

TEST_F(PipelineTest, SaveModelAsCopiesTheBuiltModelWithWhatItNeedsAndSaysWhenItCannot) {
  // With this option the saved copy is registered as well, which is checked through the started
  // program below.
  Open({{"tqwAuto", 1}});
  // The model settings carry the project's name here; beside the saved model they must be called
  // model.ini.
  std::ofstream(dir / "my models/P_em.ini") << "[MODEL]\nStopTime=5\n";
  Click("btBuild");
  // Not named in dll.tmp, which is empty here: a library goes along because it lies in the model
  // folder.
  Write("extra.dll", "library");
  const std::string target = dir / "saved";
  fs::create_directories(target);
  std::string title, start, file;
  QStringList filters;
  // The handler below sees this variable by reference, so changing it between the triggers changes
  // what the person picks; empty means Cancel.
  std::string chosen = target + "/ball.exe";
  fakes.dialogs.On("SaveModelDialog", [&](QDialog& d) {
    // The cast relies on the dialog of this name being a QFileDialog.
    auto& dialog = static_cast<QFileDialog&>(d);
    title = dialog.windowTitle().toStdString();
    start = dialog.directory().absolutePath().toStdString();
    filters = dialog.nameFilters();
    if (chosen.empty()) return int(QDialog::Rejected);
    dialog.selectFile(QString::fromStdString(chosen));
    return int(QDialog::Accepted);
  });
  // The build has already started and registered the model in its own folder; only the programs of
  // the saving are to be counted.
  fakes.processes.starts.clear();
  main->Action("cmSaveModel")->trigger();
  EXPECT_EQ(title, "Сохранить модель как");
  EXPECT_EQ(fs::path(start), fs::path(dir / "my models"));
  EXPECT_EQ(filters, (QStringList{"Programs (*.exe)", "All files (*)"}));
  EXPECT_EQ(TempDir::Read(target + "/ball.exe"), "binary");
  EXPECT_EQ(TempDir::Read(target + "/extra.dll"), "library");
  EXPECT_EQ(TempDir::Read(target + "/model.ini"), "[MODEL]\nStopTime=5\n");
  // The copy is started at its new place and under its new name, so the registration is for the
  // saved program.
  EXPECT_EQ(Programs(), (std::vector<std::string>{"ball.exe"}));
  EXPECT_EQ(fakes.processes.starts[0].args, (TStrings{"/R+"}));
  EXPECT_TRUE(fakes.prompter.boxes.size() == 1u) << LastBox();  // the build's only

  // Cancelled: nothing; no model in the model folder: said, nothing copied.
  chosen.clear();
  fakes.processes.starts.clear();
  main->Action("cmSaveModel")->trigger();
  EXPECT_TRUE(fakes.processes.starts.empty());
  // The command stays available after the build, so the missing program is found only when the
  // copying is tried.
  fs::remove(folder + "/model.exe");
  chosen = dir / "saved/again.exe";
  main->Action("cmSaveModel")->trigger();
  // The first box is still the one of the build; neither the good saving nor the cancelled one
  // added any.
  ASSERT_EQ(fakes.prompter.boxes.size(), 2u);
  EXPECT_EQ(fakes.prompter.boxes[1].caption, "Модель не сохранена");
  EXPECT_EQ(fakes.prompter.boxes[1].kind, BoxKind::Error);
  // The box must name the file that could not be had, here the model in the model folder and not
  // the chosen target.
  EXPECT_NE(LastBox().find(folder + "/model.exe"), std::string::npos) << LastBox();
  EXPECT_FALSE(fs::exists(dir / "saved/again.exe"));
}

}  // namespace
}  // namespace tq::testing
