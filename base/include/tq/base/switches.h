#pragma once
// The class-wide switches of the system (shallow copy, own-elements, keyword set, derivative
// notation...). Each registers its name and how to read its current value, so that the test main
// can fail any test that leaves one changed. Registration is done once per switch, usually by a
// static object in the switch's own source file:
//   static const bool registered = tq::RegisterSwitch("d_Object.ShallowCopy", [] { ... });
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tq {

struct SwitchEntry {
  std::string name;
  std::function<std::string()> read;   // the current value as text
  std::function<void(const std::string&)> restore;  // optional: set a value read before
};

// Registers a switch; a second registration under the same name replaces the first. Returns true.
bool RegisterSwitch(std::string name, std::function<std::string()> read,
                    std::function<void(const std::string&)> restore = {});

// Every registered switch with its current value, in registration order.
std::vector<std::pair<std::string, std::string>> SnapshotSwitches();

// Puts back the values of a snapshot for the switches that can be restored.
void RestoreSwitches(const std::vector<std::pair<std::string, std::string>>& snapshot);

}  // namespace tq
