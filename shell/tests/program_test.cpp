// The program starts on the offscreen platform, makes the person's configuration and writes it
// back; the next start finds it and adds the version. It opens the project its command line names,
// shows it and closes cleanly, and answers a version query without touching anything.
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>

#include <tq/platform/ini_file.h>
#include <tq/platform/memory_registry.h>
#include <tq/platform/msg_event.h>
#include <tq/platform/process_runner.h>
#include <tq/shell/shell_services.h>
#include <tq/shell/window_port.h>
#include <tq/testing/temp_dir.h>
#include <tq/testing/ui_fakes.h>

#include "shell_fixture.h"

namespace tq::testing {
namespace {

// Each run of the program here takes the picture of its main window and closes it.
class ProgramRun {
 public:
  // The started program inherits these variables: its configuration and temporary files go under
  // home and its picture to main.png. The object therefore has to be alive while the program runs.
  explicit ProgramRun(const TempDir& home)
      : config_("XDG_CONFIG_HOME", home.path()),
        shot_("TQW_SCREENSHOT", home / "main.png"),
        temp_("TMPDIR", home.path()) {}

 private:
  EnvScope config_, shot_, temp_;
};

TEST(Program, StartsAndKeepsThePersonsConfiguration) {
  TempDir home("tq-program");
  QtProcessRunner runner;
  // Declared outside the block, so that the results can be checked once the environment of the
  // runs has ended.
  ExecResult first, second;
  std::string file;
  bool written = false;
  {
    const ProgramRun run(home);
    first = runner.ExecAndWait(TQ_IDE_PROGRAM, {}, home.path());
    file = home / "TqWendor/TqWendor4.conf";
    // Looked at between the two runs, because afterwards a file written by the second start could
    // not be told from one written by the first.
    written = std::filesystem::exists(file);
    second = runner.ExecAndWait(TQ_IDE_PROGRAM, {}, home.path());
  }

  ASSERT_TRUE(first.started);
  EXPECT_EQ(first.exitCode, 0);
  EXPECT_TRUE(written) << "the first start writes the whole tree";
  ASSERT_TRUE(second.started);
  EXPECT_EQ(second.exitCode, 0);
  // The file is named by its path, so the test reads the configuration under its own home and not
  // that of the person running it.
  QSettings settings(QString::fromStdString(file), QSettings::NativeFormat);
  EXPECT_EQ(settings.value("VERSION").toString(), "4.0.11");
  EXPECT_EQ(settings.value("HISTORY/NUMBER").toInt(), 0);
  EXPECT_EQ(settings.value("SIZE/MWIDTH").toInt(), 400);
  // The program outside an installation finds no demo project, and forgets it.
  EXPECT_EQ(settings.value("PRJ").toString(), "");
}

TEST(Program, TheStagedProgramFindsItsInstallation) {
  // Two steps up lead from the program to the folder above its own: /x/bin/tqide gives /x/bin,
  // then /x, and so /x/stage.
  const std::filesystem::path staged = std::filesystem::path(TQ_IDE_PROGRAM).parent_path().parent_path() / "stage";
  ASSERT_TRUE(std::filesystem::exists(staged / "bin/tqide")) << "the build stages the program";
  TempDir home("tq-program");
  ExecResult run;
  {
    const ProgramRun program(home);
    run = QtProcessRunner().ExecAndWait((staged / "bin/tqide").string(), {}, home.path());
  }
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 0);
  QSettings settings(QString::fromStdString(home / "TqWendor/TqWendor4.conf"), QSettings::NativeFormat);
  // No argument names the installation, so the program has to find the root, one level above bin,
  // by itself.
  EXPECT_EQ(settings.value("SYS").toString().toStdString(), staged.string());
  EXPECT_EQ(settings.value("PRJ").toString().toStdString(), (staged / "Examples/BallExp/Ball_S.tqb").string());
}

TEST(Program, TheSwitchLogKeepsATraceOfEachRun) {
  TempDir home("tq-program");
  const ProgramRun program(home);
  const EnvScope logs("TQW_LOG_DIR", home / "logs");
  QtProcessRunner runner;
  ASSERT_EQ(runner.ExecAndWait(TQ_IDE_PROGRAM, {"-x"}, home.path()).exitCode, 0);
  EXPECT_FALSE(std::filesystem::exists(home / "logs/TQWLog.txt")) << "no log without the switch";
  ASSERT_EQ(runner.ExecAndWait(TQ_IDE_PROGRAM, {"/log"}, home.path()).exitCode, 0);
  ASSERT_EQ(runner.ExecAndWait(TQ_IDE_PROGRAM, {"-LOG"}, home.path()).exitCode, 0);
  ASSERT_EQ(runner.ExecAndWait(TQ_IDE_PROGRAM, {"-LOG1"}, home.path()).exitCode, 0);  // a switch valued "1"

  QStringList lines = QString::fromStdString(TempDir::Read(home / "logs/TQWLog.txt")).split('\n');
  ASSERT_EQ(lines.size(), 9 + 1 + 4 + 1) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines[0].startsWith("processor     : "));
  // The ending " /log" shows that the head comes from the first start with the switch; the later
  // ones did not write it anew.
  EXPECT_TRUE(lines[4].startsWith("command line  : ") && lines[4].endsWith(" /log")) << lines[4].toStdString();
  EXPECT_EQ(lines[6], "tqWendor ver.: 4.0.11");
  EXPECT_EQ(lines[9], "**************");
  for (int run : {10, 12}) {
    EXPECT_TRUE(lines[run].endsWith(":  TQWendor 4.0.11(29 июня 2006) run")) << lines[run].toStdString();
    EXPECT_TRUE(lines[run + 1].endsWith(":  TQWendor stopped")) << lines[run + 1].toStdString();
  }
  EXPECT_EQ(lines[14], "");
}

TEST(Program, OpensTheProjectOfItsCommandLineShowsItAndClosesCleanly) {
  TempDir home("tq-program");
  const std::string project = home / "P.tqb";
  WriteProject(project, {"Alpha", "Beta"});
  const std::string picture =
      QCoreApplication::applicationDirPath().toStdString() + "/screenshots/program_main_window.png";
  std::filesystem::create_directories(std::filesystem::path(picture).parent_path());
  // A picture left by an earlier run would satisfy the check below, so it is removed first.
  std::filesystem::remove(picture);
  ExecResult run;
  {
    const ProgramRun program(home);
    // This replaces the picture path that ProgramRun set. Being declared later it also ends first,
    // so the two settings are undone in reverse order.
    const EnvScope shot("TQW_SCREENSHOT", picture);
    // A.tqb is never written. It stands first to show that an earlier plain argument is passed
    // over in favour of the last one.
    run = QtProcessRunner().ExecAndWait(TQ_IDE_PROGRAM, {home / "A.tqb", project}, home.path());
  }
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(std::filesystem::exists(picture));
  QSettings settings(QString::fromStdString(home / "TqWendor/TqWendor4.conf"), QSettings::NativeFormat);
  EXPECT_EQ(settings.value("PRJ").toString().toStdString(), project) << "the last plain argument";
  IniFile ini(home / "P.ini");
  EXPECT_EQ(ini.ReadInteger("PRJMAN", "WINCOUNT", -1), 0) << "closed with its desktop";
  EXPECT_TRUE(ini.SectionExists("GENERAL"));
}

// A window of another program that asks for the version.
class Asker : public QObject {
 public:
  std::vector<std::string> lines;
  bool event(QEvent* e) override {
    if (e->type() != MsgEvent::EventType()) return QObject::event(e);
    auto* m = static_cast<MsgEvent*>(e);
    // A message is kept as its number and two parameters in decimal, separated by blanks, so that
    // one string comparison checks all three.
    lines.push_back(std::to_string(m->Msg()) + " " + std::to_string(m->WParam()) + " " + std::to_string(m->LParam()));
    return true;
  }
};

TEST(Program, AnswersAVersionQueryAndTouchesNothingElse) {
  TempDir home("tq-program");
  const std::string ports = home / "ports";
  std::filesystem::create_directory(ports);
  // The mode becomes 0700 whatever the umask made of it, so neither group nor others can reach the
  // port directory.
  std::filesystem::permissions(ports, std::filesystem::perms::owner_all);
  Asker asker;
  const WindowId id = RegisterWindow(&asker);
  // The port has to listen under this id before the program starts, since the id on the command
  // line is where the answer goes.
  WindowPort port(ports, id);
  ASSERT_TRUE(port.Listening());
  ExecResult run;
  {
    const ProgramRun program(home);
    const EnvScope portDir("TQW_PORT_DIR", ports);
    run = QtProcessRunner().ExecAndWait(TQ_IDE_PROGRAM, {"/VER=" + std::to_string(id)}, home.path());
  }
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 0);
  // The program has ended, but its answer may still be on the way into this process, hence a wait
  // and not a direct look.
  ASSERT_TRUE(WaitUntil([&] { return !asker.lines.empty(); }));
  EXPECT_EQ(asker.lines, (std::vector<std::string>{"993 65451 0"}));
  EXPECT_FALSE(std::filesystem::exists(home / "TqWendor/TqWendor4.conf")) << "no configuration read or written";
  EXPECT_FALSE(std::filesystem::exists(home / "main.png")) << "no main window stood";
}

TEST(ShellServices, TheProgramsConfigurationIsMadeForThisProgramAndScreen) {
  MemoryRegistry registry;
  RecordingUiPrompter prompter;
  const TIDEcfg::Setup setup = ProgramConfigSetup(registry, prompter);
  EXPECT_EQ(setup.programPath, QCoreApplication::applicationFilePath().toStdString());
  // Compared by address: the setup points to the very objects passed in, so they have to outlive
  // it.
  EXPECT_EQ(setup.registry, &registry);
  EXPECT_EQ(setup.prompter, &prompter);
  // Compared with the screen at hand instead of a fixed number, so the test holds on any machine.
  EXPECT_EQ(setup.screen.width, PrimaryScreenInfo().width);
  EXPECT_GT(setup.screen.pixelsPerInch, 0);
  ShellServices services;
  const UiServices ui = services.Services();
  EXPECT_NE(dynamic_cast<MessageBoxPrompter*>(&ui.prompter), nullptr);
  EXPECT_NE(dynamic_cast<QtProcessRunner*>(&ui.processes), nullptr);
}

}  // namespace
}  // namespace tq::testing
