/*
 * Keeps what a presenter is asked to show as plain data instead of windows: calls are logged as
 * event texts, and the open error list is held as a base, a caption and an item tree.
 */
#include <tq/project/recording_presenter.h>

#include <cstddef>
#include <utility>

namespace tq {

std::vector<std::string> ItemTreeLines(const TErrorList& items) {
  std::vector<std::string> out;
  // Depth first in list order, without recursion: item trees may be deep.
  std::vector<std::pair<const TErrorInfo*, std::size_t>> stack;
  // The stack pops its last entry first, so siblings are pushed in reverse to come out in list
  // order.
  for (auto it = items.rbegin(); it != items.rend(); ++it) stack.emplace_back(it->get(), 0);
  while (!stack.empty()) {
    auto [item, depth] = stack.back();
    stack.pop_back();
    // An item at depth 2 with code 7 and message "x" gives ">>[7] x"; a code of -1 prints as
    // 4294967295.
    out.push_back(std::string(depth, '>') + "[" + std::to_string(static_cast<std::uint32_t>(item->Code())) + "] " +
                  item->Message());
    for (auto it = item->Items().rbegin(); it != item->Items().rend(); ++it) stack.emplace_back(it->get(), depth + 1);
  }
  return out;
}

std::vector<std::string> RecordingPresenter::ReviewItems() const {
  std::vector<std::string> out;
  for (const std::string& e : events)
    if (e.rfind("item ", 0) == 0) out.push_back(e.substr(5));
  return out;
}

std::vector<std::string> RecordingPresenter::ErrorLines() const { return ItemTreeLines(errorItems); }

void RecordingPresenter::CloseErrors() {
  // A repeated close leaves no second event.
  if (!errorsOpen) return;
  events.push_back("close errors");
  errorsOpen = false;
  errorsBase = nullptr;
  errorsCaption.clear();
  errorItems.clear();
}

void RecordingPresenter::ShowErrors(d_Database* base, TErrorList items, const std::string& caption) {
  events.push_back("errors " + caption);
  errorsOpen = true;
  errorsBase = base;
  errorsCaption = caption;
  errorItems = std::move(items);
}

}  // namespace tq
