#pragma once
// The user notice of tests: keeps every box it is asked to show and answers from a queue (each box's
// default answer once the queue is empty). InstalledNotice is also the object base's notice sink
// while it lives.
#include <string>
#include <vector>

#include <tq/base/notice.h>

namespace tq::testing {

class RecordingNotice : public UserNotice {
 public:
  struct Box {
    std::string kind;  // "information", "warning", "error" or "question"
    std::string caption, text;
    bool operator==(const Box&) const = default;
  };
  Answer Show(Kind kind, const std::string& caption, const std::string& text, Buttons buttons) override;

  std::vector<Box> boxes;
  std::vector<Answer> answers;  // taken from the front
};

class InstalledNotice : public RecordingNotice {
 public:
  InstalledNotice() { SetUserNotice(this); }
  ~InstalledNotice() override { SetUserNotice(nullptr); }
  InstalledNotice(const InstalledNotice&) = delete;
  InstalledNotice& operator=(const InstalledNotice&) = delete;
};

}  // namespace tq::testing
