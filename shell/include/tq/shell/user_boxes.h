#pragma once
// The boxes of the lower libraries shown through the environment's boxes.
#include <tq/model/prompter.h>
#include <tq/platform/ui_prompter.h>

namespace tq {

class PrompterOverBoxes : public Prompter {
 public:
  explicit PrompterOverBoxes(UiPrompter& boxes) : boxes_(boxes) {}
  void Error(const std::string& text, const std::string& caption) override { boxes_.Error(caption, text); }
  void Warning(const std::string& text, const std::string& caption) override { boxes_.Warning(caption, text); }
  Answer Ask(const std::string& text, const std::string& caption) override {
    return boxes_.AskYesNo(caption, text) ? Answer::Yes : Answer::No;
  }

 private:
  UiPrompter& boxes_;
};

}  // namespace tq
