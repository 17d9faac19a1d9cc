#pragma once
// A text editor that shows nothing: it records what it was opened with and plays the user's part
// from a script of edited texts, each accepted through the check as the editor's OK would. For
// tests of everything that edits texts, and for programs that edit without a window.
#include <cstdint>
#include <string>
#include <vector>

#include <tq/project/text_editor.h>

namespace tq {

class RecordingTextEditor : public TextEditorService {
 public:
  // The texts the user accepts with OK, in turn: each changed one goes through the check; the first
  // the check accepts closes the editor with OK. One equal to the text shown closes it with Cancel,
  // as do the texts running out.
  std::vector<TStrings> edits;

  // Every opening: the lines shown, the setup and whether a check was given.
  struct Opening {
    TStrings lines;
    TextEditorSetup setup;
    bool checked = false;
  };
  std::vector<Opening> openings;
  // Every check: its result and message.
  struct Check {
    std::int32_t result = 0;
    std::string message;
  };
  std::vector<Check> checks;

  bool EditModal(TStrings& lines, const TextEditorSetup& setup, const TextCheck& check) override;
};

}  // namespace tq
