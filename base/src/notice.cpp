#include <cstdio>

#include <tq/base/notice.h>

namespace tq {

namespace {
class StderrNotice final : public UserNotice {
 public:
  void Warning(const std::string& caption, const std::string& text) override {
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
  }
  void Error(const std::string& caption, const std::string& text) override {
    std::fprintf(stderr, "[%s] error: %s\n", caption.c_str(), text.c_str());
  }
};
StderrNotice g_default;
UserNotice* g_notice = &g_default;
}  // namespace

UserNotice& CurrentUserNotice() { return *g_notice; }
void SetUserNotice(UserNotice* notice) { g_notice = notice != nullptr ? notice : &g_default; }

}  // namespace tq
