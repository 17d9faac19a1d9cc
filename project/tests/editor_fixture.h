#pragma once
// Editor windows without a screen over a project base: a recording shell (posted messages, the
// Undo command state, the maximised-windows option) and a window that implements the element
// commands as nothing.
#include <string>
#include <vector>

#include <tq/project/editor_desk.h>
#include <tq/project/editor_window.h>

#include "project_fixture.h"

namespace tq::testing {

struct RecordingShell : WindowMessageSink, EditorSettings {
  // "main <message>" or "window <id> <message>", in the order posted.
  std::vector<std::string> posts;
  bool mainExists = true;
  bool canUndo = false;
  bool winMax = false;

  void PostToWindow(WindowId window, std::int32_t message, std::int64_t, std::int64_t) override {
    posts.push_back("window " + std::to_string(window) + " " + std::to_string(message));
  }
  void PostToMain(std::int32_t message, std::int64_t, std::int64_t) override {
    posts.push_back("main " + std::to_string(message));
  }
  bool MainWindowExists() const override { return mainExists; }
  void SetCanUndo(bool on) override { canUndo = on; }
  bool WinMax() const override { return winMax; }
  void SetWinMax(bool on) override { winMax = on; }
};

class TestWindow : public EditorWindowCore {
 public:
  using EditorWindowCore::EditorWindowCore;
  void CloseController() override {}
  void AddElement() override {}
  bool InsertElement() override { return false; }
  bool DeleteElement(bool) override { return false; }
  bool EditElement(int) override { return false; }
  bool RenameElement() override { return false; }
  void SaveDesktop(IniFile&, const std::string&) override {}
  void LoadDesktop(IniFile&, const std::string&) override {}
};

class EditorTest : public ProjectBaseTest {
 protected:
  // A window of the desk editing the test's base.
  std::unique_ptr<TestWindow> OpenWindow() {
    auto w = std::make_unique<TestWindow>(desk);
    w->SetBase(db.get());
    return w;
  }
  std::string ToWindow(const EditorWindowCore& w, std::int32_t message) {
    return "window " + std::to_string(w.Id()) + " " + std::to_string(message);
  }
  static constexpr const char* ToMain = "main 1033";

  RecordingShell shell;
  EditorDesk desk{shell, shell};
};

}  // namespace tq::testing
