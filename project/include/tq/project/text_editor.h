#pragma once
// The environment's modal editor of free texts (functions, actions, comments) as the model's editors
// open it. The shell installs its window (with find, replace and go-to-line) through
// TextEditorSwitch; a recording editor (recording_text_editor.h) stands in for tests and for
// programs without windows.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <tq/base/strings_buffer.h>
#include <tq/base/switches.h>

namespace tq {

// What the editor is opened with besides its lines.
struct TextEditorSetup {
  // The window the editor belongs to (0: the main window).
  std::int64_t owner = 0;
  std::string caption;
  // The help file, and the topic its help command shows (none: the command is off).
  std::string helpFile;
  std::string helpTopic;
  // The editor's font as the configuration names it (empty: the editor's own).
  std::string font;
  // New lines start with the blanks the line before starts with.
  bool smartTab = false;
};

// The check of an edited text, called when the user accepts a changed text: a negative result
// accepts it (the lines, as the check may have changed them, are the result); 0 refuses it without a
// position; n > 0 refuses it at the n-th character of the lines joined by CR LF. The message says why.
using TextCheck = std::function<std::int32_t(TStrings& lines, std::string& message)>;

class TextEditorService {
 public:
  virtual ~TextEditorService() = default;
  // Shows the lines modally until the user accepts a changed text that the check (when given)
  // accepts, which gives true with the lines replaced by it, or cancels, which gives false with the
  // lines as they were. Accepting an unchanged text counts as cancelling.
  virtual bool EditModal(TStrings& lines, const TextEditorSetup& setup, const TextCheck& check) = 0;
};

// The editor installed by the shell; none at start (nothing can be edited).
struct TextEditorSwitch {
  using Type = TextEditorService*;
  static constexpr std::string_view Name = "textEditor";
  static Type Get();
  static void Set(Type editor) noexcept;
};
using TextEditorScope = SwitchScope<TextEditorSwitch>;

}  // namespace tq
