#pragma once
// A presenter of the check windows and the progress window that draws nothing and records what it
// was asked to show, for tests of everything that runs checks or long operations: each call as one
// event line, the errors window's caption and items, and whether it is still open.
#include <string>
#include <vector>

#include <tq/model/diagnostics.h>
#include <tq/model/progress.h>
#include <tq/project/check_driver.h>

namespace tq {

class RecordingPresenter : public CheckPresenter, public ProgressSink {
 public:
  // One line per call: "close errors" (only while a window was open), "begin review <caption>",
  // "item <text>", "end review", "messages", "errors <caption>"; "progress <caption> <total>",
  // "step <done>", "progress end".
  std::vector<std::string> events;

  // The errors window: open from ShowErrors to the next CloseErrors; its base, caption and items.
  bool errorsOpen = false;
  d_Database* errorsBase = nullptr;
  std::string errorsCaption;
  TErrorList errorItems;

  // The review items named, in order.
  std::vector<std::string> ReviewItems() const;
  // The items of the errors window as lines: the message behind one '>' per level below the top,
  // the element's id in brackets in front ("[0] text" for a project-wide item).
  std::vector<std::string> ErrorLines() const;

  void CloseErrors() override;
  void BeginReview(const std::string& caption) override { events.push_back("begin review " + caption); }
  void ReviewItem(const std::string& text) override { events.push_back("item " + text); }
  void EndReview() override { events.push_back("end review"); }
  void ProcessMessages() override { events.push_back("messages"); }
  void ShowErrors(d_Database* base, TErrorList items, const std::string& caption) override;

  void Begin(const std::string& caption, int total) override {
    events.push_back("progress " + caption + " " + std::to_string(total));
  }
  void Step(int done) override { events.push_back("step " + std::to_string(done)); }
  void End() override { events.push_back("progress end"); }
};

// The lines of RecordingPresenter::ErrorLines for any item list.
std::vector<std::string> ItemTreeLines(const TErrorList& items);

}  // namespace tq
