#pragma once
// The one project base of the environment. The environment installs its base here when it starts;
// a test sets its own for its length with SwitchScope<IdeBaseSwitch>, and the test main fails a test
// that leaves it set.
#include <string_view>

#include <tq/base/switches.h>

namespace tq {

class TTQP;

// The project base of the environment; nullptr while none is installed.
TTQP* ideBase();

struct IdeBaseSwitch {
  using Type = TTQP*;
  static constexpr std::string_view Name = "ideBase";
  static Type Get() { return ideBase(); }
  static void Set(Type base) noexcept;
};

}  // namespace tq
