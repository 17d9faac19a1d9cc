// The class checks (P14) of a text that built without faults: every class of the project and the
// model class, as the environment checks them before a build. Their findings are warnings: the
// environment keeps projects whose classes have faults and checks them again before every build, so
// a rebuild must not fail only because a class has one.
#include <utility>
#include <vector>

#include <tq/translate/check_mode.h>
#include <tq/translate/equation_section.h>

#include "builder.h"

namespace tq::tqlc {

void Builder::ClassChecks() {
  SilentModeScope silent(true);
  FullCheckModeScope full(true);
  for (int i : order_) {
    ClassState& c = classes_[static_cast<std::size_t>(i)];
    // Local classes are checked with the class that holds them.
    if (c.text->parent >= 0 || !c.cls) continue;
    TErrorList items;
    c.cls->Check(items);
    // Each finding at the element it names, else at the nearest element above it that the text
    // wrote, else at the class; the tree walked without recursion.
    std::vector<std::pair<const TErrorInfo*, std::size_t>> next;
    for (auto it = items.rbegin(); it != items.rend(); ++it) next.emplace_back(it->get(), c.text->name.at);
    while (!next.empty()) {
      auto [item, around] = next.back();
      next.pop_back();
      const auto place = places_.find(static_cast<TOID>(item->Code()));
      const std::size_t at = place != places_.end() ? place->second : around;
      if (!item->Message().empty() && !report_.Reported(at, item->Message())) report_.Warning(at, item->Message());
      for (auto it = item->Items().rbegin(); it != item->Items().rend(); ++it) next.emplace_back(it->get(), at);
    }
  }
}

}  // namespace tq::tqlc
