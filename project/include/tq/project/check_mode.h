#pragma once
// The mode of the running check: 0 for an ordinary check, 1 for the check that follows the deletion
// of an element, in which references left behind by the deletion are cleaned up instead of being
// reported. Changed only through CheckModeScope.
#include <string_view>

#include <tq/base/switches.h>

namespace tq {

struct CheckModeSwitch {
  using Type = int;
  static constexpr std::string_view Name = "CheckMode";
  static Type Get();
  static void Set(Type mode) noexcept;
};
using CheckModeScope = SwitchScope<CheckModeSwitch>;

inline int CheckMode() { return CheckModeSwitch::Get(); }

}  // namespace tq
