#include <tq/project/check_driver.h>

#include <tq/base/exceptions.h>
#include <tq/base/notice.h>
#include <tq/model/ide_base.h>
#include <tq/model/progress.h>
#include <tq/model/project_database.h>
#include <tq/project/check_mode.h>
#include <tq/project/texts.h>

namespace tq {

namespace {

CheckPresenter* g_presenter = nullptr;
const bool g_registered = RegisterClassSwitch<CheckPresenterSwitch>();

// The review window of the running check: shown for the scope's life, closed however the check
// ends, so that an escaping exception leaves neither the window nor the hourglass behind.
class ReviewScope {
 public:
  explicit ReviewScope(CheckPresenter* presenter) : presenter_(presenter), wasOpen_(open_) {
    if (presenter_ == nullptr) return;
    presenter_->BeginReview(projecttext::ReviewCaption);
    open_ = true;
  }
  ~ReviewScope() {
    if (presenter_ == nullptr) return;
    open_ = wasOpen_;
    try {
      presenter_->EndReview();
      presenter_->ProcessMessages();
    } catch (...) {
      // Closing a window never replaces the result or the exception of the check.
    }
  }
  ReviewScope(const ReviewScope&) = delete;
  ReviewScope& operator=(const ReviewScope&) = delete;

  static bool Open() { return open_; }

 private:
  static inline bool open_ = false;
  CheckPresenter* presenter_;
  bool wasOpen_;
};

}  // namespace

CheckPresenterSwitch::Type CheckPresenterSwitch::Get() { return g_presenter; }
void CheckPresenterSwitch::Set(Type presenter) noexcept { g_presenter = presenter; }

bool RunCheck(const Checker& checker) { return RunCheckEx(0, checker); }

bool RunCheckEx(int mode, const Checker& checker) {
  CheckPresenter* presenter = CheckPresenterSwitch::Get();
  if (presenter != nullptr) presenter->CloseErrors();
  TErrorList items;
  bool ok = false;
  {
    ReviewScope review(presenter);
    CheckModeScope checkMode(mode);
    ok = checker(items);
  }
  if (presenter != nullptr && (!ok || !items.empty()))
    presenter->ShowErrors(ideBase(), std::move(items), ok ? projecttext::WarningsCaption : projecttext::ErrorsCaption);
  return ok;
}

void ShowReviewItem(const std::string& text) {
  CheckPresenter* presenter = CheckPresenterSwitch::Get();
  if (presenter == nullptr || !ReviewScope::Open()) return;
  presenter->ReviewItem(text);
  presenter->ProcessMessages();
}

bool ReviewWindowOpen() { return ReviewScope::Open(); }

void RaiseIdeError(const std::string& text, UserNotice* prompter) {
  if (prompter != nullptr) prompter->Error(projecttext::ErrorCaption, text);
  throw Exception(text);
}

}  // namespace tq
