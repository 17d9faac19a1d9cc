// The check driver: the review window around every run, the errors window by result, the check
// mode of the run, the errors window of the run before closed first, and the windows and the mode
// put back when a checker raises.
#include <gtest/gtest.h>

#include <stdexcept>

#include <tq/base/exceptions.h>
#include <tq/model/ide_base.h>
#include <tq/project/check_driver.h>
#include <tq/project/check_mode.h>
#include <tq/project/recording_presenter.h>

#include "project_fixture.h"

namespace tq::testing {
namespace {

class CheckDriverTest : public ::testing::Test {
 protected:
  RecordingPresenter presenter;
  // Declared after the presenter because members are destroyed in reverse order: the scope ends
  // while the recorder it points to still exists.
  CheckPresenterScope installed{&presenter};
};

// A checker that appends the given items (a warning when asked) and answers ok.
Checker Giving(bool ok, int items, bool warning = false) {
  // Captures by value, since the returned checker runs after Giving has returned. Giving(false, 2)
  // appends item 1 with text "e0" and item 2 with "e1", then answers false; the answer does not
  // depend on the items.
  return [=](TErrorList& list) {
    for (int i = 0; i < items; ++i) {
      if (warning)
        list.push_back(std::make_unique<TWarningInfo>(i + 1, "w" + std::to_string(i)));
      else
        list.push_back(std::make_unique<TErrorInfo>(i + 1, "e" + std::to_string(i)));
    }
    return ok;
  };
}

TEST_F(CheckDriverTest, TheErrorsWindowFollowsTheResult) {
  // The caption is chosen by the checker's answer first and the list second: true with 2 items
  // still opens a window, and false with 0 items opens one that is empty.
  struct Case {
    const char* name;
    bool ok;
    int items;
    const char* window;  // the errors window's caption; nullptr for none
  } cases[] = {
      {"a clean pass", true, 0, nullptr},
      {"warnings only", true, 2, "Предупреждения"},
      {"errors", false, 2, "Обнаружены ошибки"},
      {"a failure without items", false, 0, "Обнаружены ошибки"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A window left open by the case before would make RunCheck record "close errors" first.
    // Clearing the events comes after closing, so that only the run itself is compared.
    presenter.CloseErrors();
    presenter.events.clear();
    EXPECT_EQ(RunCheck(Giving(c.ok, c.items)), c.ok);
    std::vector<std::string> expected{"begin review Project checking", "end review", "messages"};
    if (c.window != nullptr) expected.push_back(std::string("errors ") + c.window);
    EXPECT_EQ(presenter.events, expected);
    EXPECT_EQ(presenter.errorsOpen, c.window != nullptr);
    EXPECT_EQ(presenter.errorItems.size(), c.window != nullptr ? std::size_t(c.items) : 0u);
  }
}

TEST_F(CheckDriverTest, TheItemsGoToTheWindowWholeAndTheBaseWithThem) {
  TTQP base;
  SwitchScope<IdeBaseSwitch> ide(&base);
  EXPECT_FALSE(RunCheck([](TErrorList& items) {
    // The list owns the item; top is a plain pointer to it. AddItem returns the item it added, so
    // the chained call nests 9 under 8 rather than beside it, and ErrorLines shows one ">" for
    // each level.
    TErrorInfo* top = items.emplace_back(std::make_unique<TErrorInfo>(7, "")).get();
    top->AddItem(8, "inner")->AddItem(9, "deeper");
    items.push_back(std::make_unique<TErrorInfo>(0, "project-wide"));
    return false;
  }));
  EXPECT_EQ(presenter.ErrorLines(),
            (std::vector<std::string>{"[7] ", ">[8] inner", ">>[9] deeper", "[0] project-wide"}));
  EXPECT_EQ(presenter.errorsBase, &base);
}

TEST_F(CheckDriverTest, EachRunClosesTheErrorsWindowOfTheRunBefore) {
  EXPECT_FALSE(RunCheck(Giving(false, 1)));
  ASSERT_TRUE(presenter.errorsOpen);
  presenter.events.clear();
  EXPECT_TRUE(RunCheck(Giving(true, 0)));
  EXPECT_EQ(presenter.events,
            (std::vector<std::string>{"close errors", "begin review Project checking", "end review", "messages"}));
  EXPECT_FALSE(presenter.errorsOpen);
}

TEST_F(CheckDriverTest, TheModeOfTheRunHoldsOnlyWhileTheCheckerRuns) {
  // Starts at a value that is neither mode, so a checker that was never called cannot pass for one
  // that saw mode 0.
  int seen = -1;
  auto record = [&](TErrorList&) {
    seen = CheckMode();
    return true;
  };
  EXPECT_TRUE(RunCheckEx(1, record));
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(CheckMode(), 0);
  EXPECT_TRUE(RunCheck(record));
  EXPECT_EQ(seen, 0);
}

TEST_F(CheckDriverTest, ACheckerThatRaisesStillClosesTheReviewAndPutsTheModeBack) {
  bool openInside = false;
  // The return type is spelled out because the body only throws, and a lambda without a return
  // statement would be deduced as void.
  auto raising = [&](TErrorList& items) -> bool {
    openInside = ReviewWindowOpen();
    items.push_back(std::make_unique<TErrorInfo>(1, "found before"));
    throw std::runtime_error("checker failed");
  };
  EXPECT_THROW(RunCheckEx(1, raising), std::runtime_error);
  EXPECT_TRUE(openInside);
  EXPECT_FALSE(ReviewWindowOpen());
  EXPECT_EQ(CheckMode(), 0);
  // The exception skips the choice of an errors window, so the item already in the list is not
  // shown, yet the review is still ended.
  EXPECT_EQ(presenter.events, (std::vector<std::string>{"begin review Project checking", "end review", "messages"}));
  EXPECT_FALSE(presenter.errorsOpen);
  // The next run starts as any other.
  presenter.events.clear();
  EXPECT_TRUE(RunCheck(Giving(true, 0)));
  EXPECT_EQ(presenter.events.front(), "begin review Project checking");
}

TEST_F(CheckDriverTest, ReviewItemsAreShownOnlyDuringARun) {
  ShowReviewItem("outside");
  EXPECT_TRUE(presenter.events.empty());
  EXPECT_TRUE(RunCheck([](TErrorList&) {
    ShowReviewItem("inside");
    return true;
  }));
  // "messages" appears twice: once after the item is shown, while the review is open, and once
  // after it ends.
  EXPECT_EQ(presenter.events, (std::vector<std::string>{"begin review Project checking", "item inside", "messages",
                                                        "end review", "messages"}));
}

TEST(CheckDriver, WithoutAPresenterChecksRunSilently) {
  // This test stands outside the fixture, so no presenter may remain installed from the tests
  // before it.
  ASSERT_EQ(CheckPresenterSwitch::Get(), nullptr);
  int mode = -1;
  EXPECT_FALSE(RunCheckEx(1, [&](TErrorList& items) {
    mode = CheckMode();
    ShowReviewItem("nobody sees this");
    items.push_back(std::make_unique<TErrorInfo>(1, "e"));
    return false;
  }));
  EXPECT_EQ(mode, 1);
  EXPECT_FALSE(ReviewWindowOpen());
}

TEST(CheckDriver, RaiseIdeErrorShowsTheBoxAndRaisesTheSameText) {
  RecordingNotice prompter;
  try {
    RaiseIdeError("t", &prompter);
    // Records a failure without throwing, so the handler below cannot hide a missing exception.
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "t");
  }
  EXPECT_EQ(prompter.boxes, (std::vector<RecordingNotice::Box>{{"error", "Error", "t"}}));
  // Without a prompter there is no box to show, but the exception is raised all the same.
  EXPECT_THROW(RaiseIdeError("silent", nullptr), Exception);
}

}  // namespace
}  // namespace tq::testing
