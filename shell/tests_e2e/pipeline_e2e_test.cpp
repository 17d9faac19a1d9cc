// The demo project checked, built and run by the main window through the real programs of the
// development installation (the generator, the compiler step over Free Pascal, the model program):
// the end line re-enables the commands, the model's outputs are written, Stop ends a long run, and a
// model program that dies without its end line is noticed by its watch. One compile for all of it.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <QAction>
#include <QToolButton>

#include <tq/base/cmdline.h>
#include <tq/base/files.h>
#include <tq/platform/process_runner.h>
#include <tq/testing/screenshot.h>

#include "shell_fixture.h"

namespace tq::testing {
namespace {

namespace fs = std::filesystem;

class PipelineEndToEnd : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    runner = &programs;
    // A copy of the demo project in a folder with a blank, so that its outputs stay out of the
    // installation.
    fs::create_directories(dir / "Ball Exp");
    fs::copy_file(std::string(TQ_STAGE_DIR) + "/Examples/BallExp/Ball_S.tqb", project);
  }
  std::string States() const {
    std::string s;
    for (const char* b : {"btBuild", "btRun", "btStop"}) s += main->Button(b)->isEnabled() ? " +" : " -";
    for (const char* a : {"cmBuild", "cmRun", "cmStop"}) s += main->Action(a)->isEnabled() ? " +" : " -";
    return s;
  }
  std::string Log() const {
    std::string s;
    for (const std::string& line : log.lines) s += line + "\n";
    return s;
  }
  void Click(const char* button) {
    main->Button(button)->click();
    Deliver();
  }
  bool Idle() {
    return WaitUntil([&] { return main->ModelProcess() == nullptr; }, 60000);
  }

  QtProcessRunner programs;
  std::string project = dir / "Ball Exp/Ball_S.tqb";
  // The model program finds the main window's port through its folder.
  EnvScope portDir{"TQW_PORT_DIR", ports};
};

TEST_F(PipelineEndToEnd, TheDemoProjectIsCheckedBuiltRunAndStopped) {
  Start({project, "/LOG"});
  ASSERT_NE(main->PrjMan(), nullptr);
  const std::string folder = main->PrjMan()->Options()->GetModelDir(main->Base());

  Click("btCheck");
  ASSERT_EQ(Boxes(), (std::vector<std::string>{"Проверка успешно завершена|Проект не содержит ошибок"}));

  Click("btBuild");
  ASSERT_EQ(Boxes().back(), "Успешная компиляция|Создана выполняемая модель")
      << Log() << TempDir::Read(folder + "/dcc.log");
  ASSERT_TRUE(fs::exists(folder + "/model.exe"));
  EXPECT_EQ(States(), " + + - + + -");

  // A run to its end: the end line comes back through the port.
  fakes.prompter.boxes.clear();
  Click("btRun");
  EXPECT_TRUE(fakes.prompter.boxes.empty()) << Boxes().front();
  ASSERT_TRUE(Idle()) << Log();
  Deliver();
  EXPECT_TRUE(log.Has("Visual model stopped")) << Log();
  EXPECT_FALSE(log.Has("Visual model ended without end message")) << Log();
  EXPECT_EQ(States(), " + + - + + -");
  // The model writes its outputs beside the project unless its settings name another folder.
  for (const char* output : {"Ball_S_results.csv", "Ball_S_plot.png"})
    EXPECT_GT(fs::file_size(dir / ("Ball Exp/" + std::string(output))), 0u) << output;
  // Beside the pictures of the window, for a person to look at.
  const std::string shots = ParentDir(SaveScreenshot(*main, "main_window_model_ended"));
  fs::copy_file(dir / "Ball Exp/Ball_S_plot.png", shots + "model_plot.png", fs::copy_options::overwrite_existing);

  // The optimiser's model library, built by the same programs; the model type stays the program's.
  // (The optimiser itself is not part of the installation yet: its start fails and says so.)
  main->cmOptimizationClick();
  Deliver();
  EXPECT_TRUE(fs::exists(folder + "/tqw_hmod.dll")) << Log();
  EXPECT_TRUE(log.Has(QuoteArg(main->Cfg()->InstallDir + "/D3/Dcc32.exe") + " tqw_hmod.dpr:  true,0")) << Log();
  EXPECT_EQ(main->PrjMan()->Options()->ModelType, 0);
  EXPECT_TRUE(fs::exists(folder + "/model.exe"));
  EXPECT_EQ(States(), " + + - + + -");

  // A long run, stopped: the unchanged base is not built again.
  std::ofstream(dir / "Ball Exp/Ball_S_em.ini")
      << "[MODEL]\nStopTime=1000000000\nMaxStep=0.000001\nMaxSteps=1000000000\n[OUTPUT]\nResults=0\nEvents=0\nPlot=0\n";
  log.lines.clear();
  Click("btRun");
  QTest::qWait(300);
  ASSERT_NE(main->ModelProcess(), nullptr) << Log();
  ASSERT_TRUE(main->ModelProcess()->Running()) << Log();
  EXPECT_EQ(States(), " - - + - - +");
  SaveScreenshot(*main, "main_window_model_running");
  Click("btStop");
  EXPECT_EQ(main->ModelProcess(), nullptr);
  EXPECT_EQ(States(), " + + - + + -");
  QTest::qWait(TwMainTQW4::EndMessageWaitMs + 300);
  Deliver();
  EXPECT_FALSE(log.Has("Visual model ended without end message")) << Log();
  for (const std::string& line : log.lines) EXPECT_EQ(line.find("tqw_gen.exe"), std::string::npos) << line;

  // A model program that dies without its end line: the environment is idle again.
  {
    std::ofstream dying(folder + "/model.exe", std::ios::trunc);
    dying << "#!/bin/sh\nexit 3\n";
  }
  ::chmod((folder + "/model.exe").c_str(), 0755);
  log.lines.clear();
  Click("btRun");
  ASSERT_TRUE(Idle()) << Log();
  Deliver();
  EXPECT_TRUE(log.Has("Visual model ended without end message")) << Log();
  EXPECT_EQ(States(), " + + - + + -");
  EXPECT_FALSE(main->Cfg()->ModelRunning);
  EXPECT_TRUE(main->CanCloseProject());
}

}  // namespace
}  // namespace tq::testing
