#pragma once
// The editor windows of the main window, as one desk: the windows open now in the order they were
// opened, the count of undo steps they hold together, the copy buffer they share, and the shell's
// messages and settings they use. One desk lives as long as the main window and outlives every
// window on it; tests make their own.
#include <cstdint>
#include <vector>

#include <tq/project/editor_services.h>
#include <tq/project/temp_obj.h>

namespace tq {

class EditorWindowCore;

class EditorDesk {
 public:
  EditorDesk(WindowMessageSink& messages, EditorSettings& settings) : messages_(messages), settings_(settings) {}
  EditorDesk(const EditorDesk&) = delete;
  EditorDesk& operator=(const EditorDesk&) = delete;

  WindowMessageSink& Messages() const { return messages_; }
  EditorSettings& Settings() const { return settings_; }
  TideTempObj& CopyBuffer() { return copyBuffer_; }

  // The editor windows open now, in the order they were opened.
  const std::vector<EditorWindowCore*>& Windows() const { return windows_; }
  // Undo steps of all windows not undone, dropped or closed yet.
  std::int32_t UndoLevelCount() const { return undoLevelCount_; }

 private:
  friend class EditorWindowCore;
  // Joins the window; its number, one no window had before in this run (never 0).
  WindowId Enter(EditorWindowCore* window);
  void Leave(EditorWindowCore* window) noexcept;
  void AddUndoSteps(std::int32_t delta) { undoLevelCount_ += delta; }

  WindowMessageSink& messages_;
  EditorSettings& settings_;
  TideTempObj copyBuffer_;
  std::vector<EditorWindowCore*> windows_;
  std::int32_t undoLevelCount_ = 0;
};

}  // namespace tq
