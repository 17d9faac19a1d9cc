#pragma once
// The user notice of the lower libraries (<tq/base/notice.h>) shown through the environment's boxes:
// each notice is one box with its kind, caption, text and buttons, answered by the button pressed.
#include <tq/base/notice.h>
#include <tq/platform/ui_prompter.h>

namespace tq {

class PrompterNotice : public UserNotice {
 public:
  explicit PrompterNotice(UiPrompter& boxes) : boxes_(boxes) {}
  Answer Show(Kind kind, const std::string& caption, const std::string& text, Buttons buttons) override;

 private:
  UiPrompter& boxes_;
};

// Makes a notice the object base's for the guard's life, then gives back the one it replaced.
class UserNoticeScope {
 public:
  explicit UserNoticeScope(UserNotice& notice) : before_(CurrentUserNotice()) { SetUserNotice(&notice); }
  ~UserNoticeScope() { SetUserNotice(&before_); }
  UserNoticeScope(const UserNoticeScope&) = delete;
  UserNoticeScope& operator=(const UserNoticeScope&) = delete;

 private:
  UserNotice& before_;
};

}  // namespace tq
