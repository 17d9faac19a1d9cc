#pragma once
// Message and input boxes. Everything the environment says to the person in a box goes through this
// interface, with its exact caption and text, so that the shell shows it in a window and tests
// compare the texts. Arguments come caption first, then text, everywhere.
#include <optional>
#include <string>

namespace tq {

enum class BoxKind { None, Information, Warning, Error, Question };

enum BoxButton : unsigned {
  BoxOk = 1,
  BoxCancel = 2,
  BoxYes = 4,
  BoxNo = 8,
  BoxAbort = 16,
  BoxRetry = 32,
  BoxIgnore = 64,
};
using BoxButtons = unsigned;  // an or of BoxButton

struct MessageBoxRequest {
  std::string caption;
  std::string text;
  BoxKind kind = BoxKind::Information;
  BoxButtons buttons = BoxOk;
  BoxButton defaultButton = BoxOk;
};

class UiPrompter {
 public:
  virtual ~UiPrompter() = default;
  // Shows the box and waits for the answer: the button pressed. A box closed without pressing one
  // answers Cancel when it has that button, else No when it has that, else its default button.
  virtual BoxButton Message(const MessageBoxRequest& box) = 0;
  // A one-line text asked for with a prompt and a first text; nothing when the person cancels.
  virtual std::optional<std::string> Input(const std::string& caption, const std::string& prompt,
                                           const std::string& text) = 0;

  void Error(const std::string& caption, const std::string& text);
  void Warning(const std::string& caption, const std::string& text);
  void Information(const std::string& caption, const std::string& text);
  // A question with Yes and No; true for Yes.
  bool AskYesNo(const std::string& caption, const std::string& text);
};

// What a box answers when it is closed without a button.
BoxButton EscapeAnswer(const MessageBoxRequest& box);

}  // namespace tq
