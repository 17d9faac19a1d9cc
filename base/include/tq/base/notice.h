#pragma once
// Notices from the object base to the user and to the shell, as interfaces that base/ defines and
// the shell implements, so that base/ stays free of the GUI.
#include <cstdint>
#include <string>

namespace tq {

// Warnings and errors shown to the user (message boxes in the shell). The default writes to stderr.
class UserNotice {
 public:
  virtual ~UserNotice() = default;
  virtual void Warning(const std::string& caption, const std::string& text) = 0;
  virtual void Error(const std::string& caption, const std::string& text) = 0;
};

// The notice sink in use (never null), and its replacement (nullptr restores the default).
UserNotice& CurrentUserNotice();
void SetUserNotice(UserNotice* notice);

// Where a database posts its changed-state notice. It must be asynchronous: the shell posts an
// event and handles it later, never inside the database call that flipped the state.
class ChangeSink {
 public:
  virtual ~ChangeSink() = default;
  virtual void Post(std::int32_t message, std::int64_t wParam, std::int64_t lParam) = 0;
};

}  // namespace tq
