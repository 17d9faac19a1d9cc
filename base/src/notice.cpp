/*
 * Sends notices through one replaceable object. Until another is installed, messages go to stderr
 * and the answer comes back at once without asking: No for a yes/no question, Ok for a plain one,
 * otherwise Cancel.
 */
#include <cstdio>

#include <tq/base/notice.h>

namespace tq {

UserNotice::Answer UserNotice::DefaultAnswer(Buttons buttons) {
  switch (buttons) {
    case Buttons::Ok: return Answer::Ok;
    case Buttons::YesNo: return Answer::No;
    default: return Answer::Cancel;
  }
}

namespace {
class StderrNotice final : public UserNotice {
 public:
  Answer Show(Kind kind, const std::string& caption, const std::string& text, Buttons buttons) override {
    std::fprintf(stderr, kind == Kind::Error ? "[%s] error: %s\n" : "[%s] %s\n", caption.c_str(), text.c_str());
    return DefaultAnswer(buttons);
  }
};
StderrNotice g_default;
UserNotice* g_notice = &g_default;
}  // namespace

UserNotice& CurrentUserNotice() { return *g_notice; }
// Null restores the stderr notice; the caller keeps ownership of its own.
void SetUserNotice(UserNotice* notice) { g_notice = notice != nullptr ? notice : &g_default; }

}  // namespace tq
