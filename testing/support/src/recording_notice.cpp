/*
 * Records each notice box and answers it from a queue, front first, or with the default once that
 * is empty.
 */
#include <tq/testing/recording_notice.h>

namespace tq::testing {

UserNotice::Answer RecordingNotice::Show(Kind kind, const std::string& caption, const std::string& text,
                                         Buttons buttons) {
  // Indexed by the numeric value of kind, so the order must match the enum.
  static constexpr const char* kKinds[] = {"information", "warning", "error", "question"};
  boxes.push_back({kKinds[static_cast<int>(kind)], caption, text});
  if (answers.empty()) return DefaultAnswer(buttons);
  const Answer a = answers.front();
  answers.erase(answers.begin());
  return a;
}

}  // namespace tq::testing
