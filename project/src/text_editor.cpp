/*
 * Holds the current text editor pointer behind a class switch, and an editor that answers modal
 * edits from queued texts while recording what it was asked.
 */
#include <tq/project/recording_text_editor.h>
#include <tq/project/text_editor.h>

namespace tq {

namespace {
TextEditorService* g_editor = nullptr;
const bool g_registered = RegisterClassSwitch<TextEditorSwitch>();
}  // namespace

TextEditorSwitch::Type TextEditorSwitch::Get() { return g_editor; }
void TextEditorSwitch::Set(Type editor) noexcept { g_editor = editor; }

bool RecordingTextEditor::EditModal(TStrings& lines, const TextEditorSetup& setup, const TextCheck& check) {
  openings.push_back({lines, setup, static_cast<bool>(check)});
  // A queued text equal to the current lines ends the edit as unchanged; a check result of 0 or
  // more rejects the text and tries the next.
  while (!edits.empty()) {
    TStrings edited = std::move(edits.front());
    edits.erase(edits.begin());
    if (edited == lines) return false;
    if (!check) {
      lines = std::move(edited);
      return true;
    }
    std::string message;
    const std::int32_t result = check(edited, message);
    checks.push_back({result, message});
    if (result < 0) {
      lines = std::move(edited);
      return true;
    }
  }
  return false;
}

}  // namespace tq
