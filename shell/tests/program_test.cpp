// The program starts on the offscreen platform, makes the person's configuration and writes it
// back; the next start finds it and adds the version.
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>

#include <tq/platform/memory_registry.h>
#include <tq/platform/process_runner.h>
#include <tq/shell/shell_services.h>
#include <tq/testing/temp_dir.h>
#include <tq/testing/ui_fakes.h>

namespace tq::testing {
namespace {

TEST(Program, StartsAndKeepsThePersonsConfiguration) {
  TempDir home("tq-program");
  const char* before = std::getenv("XDG_CONFIG_HOME");
  const std::string kept = before != nullptr ? before : "";
  setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
  QtProcessRunner runner;
  const ExecResult first = runner.ExecAndWait(TQ_IDE_PROGRAM, {}, home.path());
  const std::string file = home / "TqWendor/TqWendor4.conf";
  const bool written = std::filesystem::exists(file);
  const ExecResult second = runner.ExecAndWait(TQ_IDE_PROGRAM, {}, home.path());
  setenv("XDG_CONFIG_HOME", kept.c_str(), 1);

  ASSERT_TRUE(first.started);
  EXPECT_EQ(first.exitCode, 0);
  EXPECT_TRUE(written) << "the first start writes the whole tree";
  ASSERT_TRUE(second.started);
  EXPECT_EQ(second.exitCode, 0);
  QSettings settings(QString::fromStdString(file), QSettings::NativeFormat);
  EXPECT_EQ(settings.value("VERSION").toString(), "4.0.11");
  EXPECT_EQ(settings.value("HISTORY/NUMBER").toInt(), 0);
  EXPECT_EQ(settings.value("SIZE/MWIDTH").toInt(), 400);
  EXPECT_TRUE(settings.value("PRJ").toString().endsWith("/Examples/BallExp/Ball_S.tqb"));
}

TEST(Program, TheStagedProgramFindsItsInstallation) {
  const std::filesystem::path staged = std::filesystem::path(TQ_IDE_PROGRAM).parent_path().parent_path() / "stage";
  ASSERT_TRUE(std::filesystem::exists(staged / "bin/tqide")) << "the build stages the program";
  TempDir home("tq-program");
  const char* before = std::getenv("XDG_CONFIG_HOME");
  const std::string kept = before != nullptr ? before : "";
  setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
  const ExecResult run = QtProcessRunner().ExecAndWait((staged / "bin/tqide").string(), {}, home.path());
  setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 0);
  QSettings settings(QString::fromStdString(home / "TqWendor/TqWendor4.conf"), QSettings::NativeFormat);
  EXPECT_EQ(settings.value("SYS").toString().toStdString(), staged.string());
  EXPECT_EQ(settings.value("PRJ").toString().toStdString(), (staged / "Examples/BallExp/Ball_S.tqb").string());
}

// Sets an environment variable for the test's life.
class EnvScope {
 public:
  EnvScope(const char* name, const std::string& value) : name_(name) {
    const char* before = std::getenv(name);
    had_ = before != nullptr;
    if (had_) kept_ = before;
    setenv(name, value.c_str(), 1);
  }
  ~EnvScope() {
    if (had_)
      setenv(name_, kept_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string kept_;
};

TEST(Program, TheSwitchLogKeepsATraceOfEachRun) {
  TempDir home("tq-program");
  const EnvScope config("XDG_CONFIG_HOME", home.path());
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
  EXPECT_TRUE(lines[4].startsWith("command line  : ") && lines[4].endsWith(" /log")) << lines[4].toStdString();
  EXPECT_EQ(lines[6], "tqWendor ver.: 4.0.11");
  EXPECT_EQ(lines[9], "**************");
  for (int run : {10, 12}) {
    EXPECT_TRUE(lines[run].endsWith(":  TQWendor 4.0.11(29 июня 2006) run")) << lines[run].toStdString();
    EXPECT_TRUE(lines[run + 1].endsWith(":  TQWendor stopped")) << lines[run + 1].toStdString();
  }
  EXPECT_EQ(lines[14], "");
}

TEST(ShellServices, TheProgramsConfigurationIsMadeForThisProgramAndScreen) {
  MemoryRegistry registry;
  RecordingUiPrompter prompter;
  const TIDEcfg::Setup setup = ProgramConfigSetup(registry, prompter);
  EXPECT_EQ(setup.programPath, QCoreApplication::applicationFilePath().toStdString());
  EXPECT_EQ(setup.registry, &registry);
  EXPECT_EQ(setup.prompter, &prompter);
  EXPECT_EQ(setup.screen.width, PrimaryScreenInfo().width);
  EXPECT_GT(setup.screen.pixelsPerInch, 0);
  ShellServices services;
  const UiServices ui = services.Services();
  EXPECT_NE(dynamic_cast<MessageBoxPrompter*>(&ui.prompter), nullptr);
  EXPECT_NE(dynamic_cast<QtProcessRunner*>(&ui.processes), nullptr);
}

}  // namespace
}  // namespace tq::testing
