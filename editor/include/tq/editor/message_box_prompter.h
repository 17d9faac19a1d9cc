#pragma once
// The environment's boxes as Qt message and input boxes, owned by a window (the main window, so a
// box stays above it).
#include <tq/platform/ui_prompter.h>

class QWidget;

namespace tq {

class MessageBoxPrompter : public UiPrompter {
 public:
  explicit MessageBoxPrompter(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }
  BoxButton Message(const MessageBoxRequest& box) override;
  std::optional<std::string> Input(const std::string& caption, const std::string& prompt,
                                   const std::string& text) override;

 private:
  QWidget* parent_;
};

}  // namespace tq
