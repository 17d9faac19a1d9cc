// The environment killed while it saves its project at the close: the base it leaves opens, holds
// every class of a save that finished, and the project's ini file reads whole.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <random>

#include <gtest/gtest.h>

#include <tq/base/list.h>
#include <tq/platform/ide_cfg.h>
#include <tq/platform/ini_file.h>
#include <tq/platform/memory_registry.h>
#include <tq/project/ide_class.h>
#include <tq/project/tide_base.h>
#include <tq/shell/prj_man.h>
#include <tq/testing/integrity.h>
#include <tq/testing/temp_dir.h>
#include <tq/testing/ui_fakes.h>

#include "shell_fixture.h"

namespace tq::testing {
namespace {

// The project manager's host without windows: what a close needs of the main window.
class HeadlessHost : public PrjManHost {
 public:
  HeadlessHost() {
    TIDEcfg::Setup setup;
    setup.programPath = std::string(TQ_STAGE_DIR) + "/bin/tqide";
    setup.registry = &registry;
    setup.prompter = &prompter;
    config = std::make_unique<TIDEcfg>(setup);
  }
  TideBase& IdeBase() override { return base; }
  TIDEcfg& Config() override { return *config; }
  UiPrompter& Prompter() override { return prompter; }
  void PostToMain(std::int32_t, std::int64_t, std::int64_t) override {}
  void LoadProjectTree() override {}
  void ShowProjectManager(bool) override {}
  void SetProjectManagerWidth(int) override {}
  std::vector<TideWindow*> ClassWindows() override { return {}; }
  TideWindow* ActiveClassWindow() override { return nullptr; }
  TideWindow* CreateDesktopWindow(const std::string&) override { return nullptr; }
  void BringToTop(TideWindow*) override {}

  MemoryRegistry registry;
  RecordingUiPrompter prompter;
  TideBase base;
  std::unique_ptr<TIDEcfg> config;
};

// Opens the project, adds the next class, and closes it saving the change, over and over until it
// is killed; a byte goes to done after every close.
[[noreturn]] void SaveForever(const std::string& path, int done) {
  HeadlessHost host;
  OwnElementsScope own(true);
  for (int gen = 1;; ++gen) {
    host.config->ProjectFile = path;
    {
      TPrjMan manager(host, false);
      if (host.config->ProjectFile.empty()) _exit(3);
      // The class of the last save that finished tells which generation this is.
      int count = host.base.CL()->Count();
      Owned<TideADOClass> cls = TideADOClass::NewClass(&host.base);
      cls->SetNameText("Gen_" + std::to_string(count + 1));
      cls->Update();
      host.base.CL()->Append(cls.get());
      manager.closeRequested = true;
      manager.saveWithoutAsking = true;
      if (!manager.CanClose()) _exit(4);
    }
    if (write(done, "s", 1) != 1) _exit(5);
  }
}

TEST(ShutdownCrash, KilledWhileSavingAtTheCloseLeavesABaseThatOpens) {
  TempDir dir("tq-crash");
  const std::string path = dir / "P.tqb";
  WriteProject(path, {}, false);
  // How long one open, change and close takes here, so that the kills spread over whole closes.
  long cycleUs = 0;
  {
    HeadlessHost host;
    const auto start = std::chrono::steady_clock::now();
    host.config->ProjectFile = path;
    {
      TPrjMan manager(host, false);
      manager.closeRequested = true;
      ASSERT_TRUE(manager.CanClose());
    }
    cycleUs =
        long(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
  }
  std::mt19937 rng(44);
  int lastCount = 0;
  int midSave = 0;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    int done[2];
    ASSERT_EQ(pipe(done), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(done[0]);
      SaveForever(path, done[1]);
    }
    close(done[1]);
    int saves = 0;
    pollfd p{done[0], POLLIN, 0};
    // After the child's first close, kill it somewhere in the next few.
    const bool saved = poll(&p, 1, 20000) == 1;
    usleep(useconds_t(rng() % std::uint32_t(3 * cycleUs + 1)));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    char bytes[256];
    for (ssize_t n; (n = read(done[0], bytes, sizeof bytes)) > 0;) saves += int(n);
    close(done[0]);
    ASSERT_TRUE(saved) << "the child never closed its project";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself, status " << status;
    // A journal left behind means the kill came in the middle of a save.
    if (std::filesystem::exists(path + "-journal")) ++midSave;

    TideBase base;
    ASSERT_NO_THROW(base.Open(path)) << "the base the kill left opens";
    const int count = base.CL()->Count();
    for (int i = 1; i <= count; ++i) {
      Owned<d_Object> cls = base.LoadOwned(base.CL()->GetOIDAt(i));
      auto* named = dynamic_cast<TNamedObject*>(cls.get());
      ASSERT_NE(named, nullptr);
      EXPECT_EQ(named->NameText(), "Gen_" + std::to_string(i)) << "each save whole, in order";
    }
    EXPECT_GE(count, lastCount + saves) << "no save that finished is lost";
    lastCount = count;
    base.CloseBase(false);
    EXPECT_EQ(IntegrityOf(path), "ok");
    IniFile ini(dir / "P.ini");
    EXPECT_EQ(ini.ReadInteger("PRJMAN", "WINCOUNT", -1), 0) << "the project's ini reads whole";
  }
  std::cout << "kills during a save: " << midSave << " of 20, classes saved: " << lastCount << "\n";
}

}  // namespace
}  // namespace tq::testing
