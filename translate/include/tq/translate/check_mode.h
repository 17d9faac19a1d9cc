#pragma once
// The full-check switch: on while the environment runs the whole project check or the check before
// a model is built, off otherwise. Only then does the check of an equation section report warnings
// (sides that are not real-valued); every other check stays quiet about them.
#include <string_view>

#include <tq/base/switches.h>

namespace tq {

struct FullCheckModeSwitch {
  using Type = bool;
  static constexpr std::string_view Name = "FullCheckMode";
  static constexpr bool ScopeDefault = true;
  static bool Get();
  static void Set(bool on) noexcept;
};
using FullCheckModeScope = SwitchScope<FullCheckModeSwitch>;

}  // namespace tq
