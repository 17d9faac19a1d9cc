/*
 * Turns the simple message and yes/no calls into requests for Message, and derives from a
 * request's buttons the answer for backing out of it.
 */
#include <tq/platform/ui_prompter.h>

namespace tq {

void UiPrompter::Error(const std::string& caption, const std::string& text) {
  Message({caption, text, BoxKind::Error, BoxOk, BoxOk});
}

void UiPrompter::Warning(const std::string& caption, const std::string& text) {
  Message({caption, text, BoxKind::Warning, BoxOk, BoxOk});
}

void UiPrompter::Information(const std::string& caption, const std::string& text) {
  Message({caption, text, BoxKind::Information, BoxOk, BoxOk});
}

bool UiPrompter::AskYesNo(const std::string& caption, const std::string& text) {
  // Answers other than BoxYes count as no.
  return Message({caption, text, BoxKind::Question, BoxYes | BoxNo, BoxYes}) == BoxYes;
}

// For BoxYes | BoxNo this gives BoxNo, whatever the default button.
BoxButton EscapeAnswer(const MessageBoxRequest& box) {
  if ((box.buttons & BoxCancel) != 0) return BoxCancel;
  if ((box.buttons & BoxNo) != 0) return BoxNo;
  return box.defaultButton;
}

}  // namespace tq
