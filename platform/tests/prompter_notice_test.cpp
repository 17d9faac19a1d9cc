// The lower libraries' notices shown as the environment's boxes: each kind with its icon, each set
// of buttons with its default, the button pressed as the answer; and the guard that makes a notice
// the object base's for a while.
#include <gtest/gtest.h>

#include <tq/platform/prompter_notice.h>
#include <tq/testing/recording_notice.h>
#include <tq/testing/ui_fakes.h>

namespace tq::testing {
namespace {

using Kind = UserNotice::Kind;
using Buttons = UserNotice::Buttons;
using Answer = UserNotice::Answer;

TEST(PrompterNotice, EachNoticeIsOneBoxAnsweredByTheButtonPressed) {
  struct Case {
    Kind kind;
    Buttons buttons;
    BoxButton pressed;  // 0: the box is closed without a button
    BoxKind icon;
    unsigned shown;
    BoxButton defaultButton;
    Answer answer;
  };
  const Case cases[] = {
      {Kind::Information, Buttons::Ok, BoxOk, BoxKind::Information, BoxOk, BoxOk, Answer::Ok},
      {Kind::Warning, Buttons::Ok, BoxOk, BoxKind::Warning, BoxOk, BoxOk, Answer::Ok},
      {Kind::Error, Buttons::OkCancel, BoxCancel, BoxKind::Error, BoxOk | BoxCancel, BoxOk, Answer::Cancel},
      {Kind::Question, Buttons::YesNo, BoxYes, BoxKind::Question, BoxYes | BoxNo, BoxYes, Answer::Yes},
      {Kind::Question, Buttons::YesNo, BoxNo, BoxKind::Question, BoxYes | BoxNo, BoxYes, Answer::No},
      {Kind::Question, Buttons::YesNoCancel, BoxCancel, BoxKind::Question, BoxYes | BoxNo | BoxCancel, BoxYes,
       Answer::Cancel},
      {Kind::Question, Buttons::YesNoCancel, BoxButton{0}, BoxKind::Question, BoxYes | BoxNo | BoxCancel, BoxYes,
       Answer::Cancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.pressed));
    RecordingUiPrompter boxes;
    boxes.answers = {c.pressed};
    PrompterNotice notice(boxes);
    EXPECT_EQ(notice.Show(c.kind, "Caption", "Text", c.buttons), c.answer);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, "Caption");
    EXPECT_EQ(boxes.boxes[0].text, "Text");
    EXPECT_EQ(boxes.boxes[0].kind, c.icon);
    EXPECT_EQ(boxes.boxes[0].buttons, c.shown);
    EXPECT_EQ(boxes.boxes[0].defaultButton, c.defaultButton);
  }
}

TEST(UserNoticeScope, TheNoticeServesTheBaseForTheGuardsLifeAndTheOneBeforeReturns) {
  InstalledNotice outer;
  RecordingUiPrompter boxes;
  PrompterNotice notice(boxes);
  {
    const UserNoticeScope scope(notice);
    CurrentUserNotice().Warning("tqBase", "a warning of the base");
  }
  CurrentUserNotice().Error("after", "the guard");
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "a warning of the base");
  EXPECT_EQ(outer.boxes, (std::vector<RecordingNotice::Box>{{"error", "after", "the guard"}}));
}

}  // namespace
}  // namespace tq::testing
