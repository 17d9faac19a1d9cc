#pragma once
// Notices from the object base to the user and to the shell, as interfaces that base/ defines and
// the shell implements, so that base/ stays free of the GUI.
#include <cstdint>
#include <string>

namespace tq {

// What the system tells or asks the user: one message box with its kind (the icon), caption, text
// and buttons, answered by the button pressed. The shell implements it with message boxes; the
// libraries call it, tests pass a recording one. Where a library takes a UserNotice*, a null
// pointer means nothing is shown and every box gets its default answer.
class UserNotice {
 public:
  enum class Kind { Information, Warning, Error, Question };
  enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
  enum class Answer { Ok, Cancel, Yes, No };

  virtual ~UserNotice() = default;
  // Shows one box and waits for the answer.
  virtual Answer Show(Kind kind, const std::string& caption, const std::string& text, Buttons buttons) = 0;

  void Information(const std::string& caption, const std::string& text) {
    Show(Kind::Information, caption, text, Buttons::Ok);
  }
  void Warning(const std::string& caption, const std::string& text) { Show(Kind::Warning, caption, text, Buttons::Ok); }
  void Error(const std::string& caption, const std::string& text) { Show(Kind::Error, caption, text, Buttons::Ok); }
  // A Yes/No question: true for Yes.
  bool AskYesNo(const std::string& caption, const std::string& text) {
    return Show(Kind::Question, caption, text, Buttons::YesNo) == Answer::Yes;
  }
  Answer AskYesNoCancel(const std::string& caption, const std::string& text) {
    return Show(Kind::Question, caption, text, Buttons::YesNoCancel);
  }

  // The answer of a box that nobody answers: Ok for a plain box, Cancel where it is offered, else No.
  static Answer DefaultAnswer(Buttons buttons);
};

// The notice sink of the object base (never null), and its replacement (nullptr restores the
// default, which writes warnings and errors to stderr and gives every box its default answer).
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
