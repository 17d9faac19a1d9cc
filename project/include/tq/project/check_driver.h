#pragma once
// The check driver: the one road by which every command runs a checker. While the checker runs the
// review window names the part being checked; afterwards the errors window shows what was found
// (its caption says whether they are errors or only warnings). The windows belong to the shell,
// which installs its presenter of them; without one a check runs silently.
//
// Also here: the environment's routine that shows an error and raises it.
#include <functional>
#include <string>
#include <string_view>

#include <tq/base/switches.h>
#include <tq/model/diagnostics.h>

namespace tq {

class d_Database;
class UserNotice;

// The review and errors windows of check runs as the driver drives them.
class CheckPresenter {
 public:
  virtual ~CheckPresenter() = default;
  // Closes the errors window of an earlier run, when one is still open.
  virtual void CloseErrors() = 0;
  // Shows the review window with the caption and the hourglass cursor.
  virtual void BeginReview(const std::string& caption) = 0;
  // Names the item being checked in the review window.
  virtual void ReviewItem(const std::string& text) = 0;
  // Closes the review window and puts the default cursor back.
  virtual void EndReview() = 0;
  // Processes the window messages waiting, so that the windows repaint during a long check.
  virtual void ProcessMessages() = 0;
  // Opens a new errors window with the caption, showing the items as a tree over the base (whose
  // elements the items name; nullptr when none is installed). The window keeps the items.
  virtual void ShowErrors(d_Database* base, TErrorList items, const std::string& caption) = 0;
};

// The presenter installed by the shell; none (silent checks) at start.
struct CheckPresenterSwitch {
  using Type = CheckPresenter*;
  static constexpr std::string_view Name = "checkPresenter";
  static Type Get();
  static void Set(Type presenter) noexcept;
};
using CheckPresenterScope = SwitchScope<CheckPresenterSwitch>;

// A checker: the subject bound in, it appends its findings to the list and returns whether the
// subject passed (true with items: warnings only).
using Checker = std::function<bool(TErrorList& items)>;

// RunCheckEx with mode 0.
bool RunCheck(const Checker& checker);
// Runs one checker: the errors window of the last run is closed; the review window is shown for
// the run and closed afterwards, also when the checker raises (the exception then passes on and no
// errors window opens); the check mode is the given one during the run and the one before it
// afterwards, whatever happens. Then a false result opens the errors window "Обнаружены ошибки", a
// true result with items the window "Предупреждения", a true result without items none. The
// checker's result is returned.
bool RunCheckEx(int mode, const Checker& checker);

// Names the item being checked in the review window and lets the windows repaint; nothing unless a
// check run's review window is open.
void ShowReviewItem(const std::string& text);
// True while RunCheckEx shows its review window.
bool ReviewWindowOpen();

// Shows the text in an error box captioned "Error" (when a prompter is given), then raises
// tq::Exception with the same text.
[[noreturn]] void RaiseIdeError(const std::string& text, UserNotice* prompter);

}  // namespace tq
