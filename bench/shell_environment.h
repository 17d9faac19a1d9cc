#pragma once
// The environment as the shell's benchmarks run it: a scratch folder of their own and a main window
// made as the program makes one, with services that show nothing, in the development installation
// the build stages.
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>

#include <tq/base/oid.h>
#include <tq/platform/memory_registry.h>
#include <tq/project/ide_class.h>
#include <tq/project/tide_base.h>
#include <tq/shell/main_window.h>
#include <tq/testing/temp_dir.h>
#include <tq/testing/ui_fakes.h>

#include "run_with_language.h"

namespace tq {

struct Scratch {
  testing::TempDir dir{"tqbench-shell"};
  std::string Path(const std::string& name) const { return dir / name; }
  std::string Folder(const std::string& name) const {
    const std::string path = Path(name);
    std::filesystem::create_directories(path);
    ::chmod(path.c_str(), 0700);
    return path;
  }
};

// Gives the project a hybrid model class named "Model", as a new project has, and closes it saved.
inline void FinishWithModelClass(TideBase& db) {
  Owned<TideADOClass> model = TideADOClass::NewClassWithChart(&db, true);
  model->SetNameText("Model");
  model->Update();
  db.PrjH()->ModelClass()->SetTarget(model->Oid());
  db.PrjH()->Update();
  db.CloseBase(true);
}

inline Scratch& S() {
  static Scratch s;
  return s;
}

// The main window, shown, with the project of the command line open.
struct Environment {
  testing::FakeUiServices fakes;
  MemoryRegistry registry;
  std::unique_ptr<TwMainTQW4> main;

  explicit Environment(const std::string& project) {
    TIDEcfg::Setup config;
    config.programPath = std::string(TQ_STAGE_DIR) + "/bin/tqide";
    config.registry = &registry;
    config.prompter = &fakes.prompter;
    main = std::make_unique<TwMainTQW4>(TwMainTQW4::Setup{
        fakes.Services(), config, {config.programPath, project}, S().Folder("ports"), S().Folder("temp"), {}, {}});
    main->show();
  }
};

// The main of a shell benchmark: the offscreen platform unless one is chosen, an application, the
// language installed.
inline int RunShellBenchmarks(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  return RunBenchmarksWithLanguage(argc, argv);
}

}  // namespace tq
