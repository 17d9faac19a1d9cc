// The test main's listener: a test that leaves a class-wide switch changed fails. The leaking test
// is only compiled in when asked for, so the check can be seen failing by hand:
//   tq_base_tests --gtest_also_run_disabled_tests --gtest_filter=SwitchGuard.DISABLED_Leaks
#include <gtest/gtest.h>

#include <tq/base/object.h>
#include <tq/base/switches.h>

namespace tq {
namespace {

bool g_leaky = false;
const bool g_registered = RegisterSwitch(
    "test.Leaky", [] { return std::string(g_leaky ? "on" : "off"); },
    [](const std::string& v) { g_leaky = v == "on"; });

TEST(SwitchGuard, SnapshotListsTheSwitches) {
  auto snap = SnapshotSwitches();
  bool shallow = false, leaky = false;
  for (const auto& [name, value] : snap) {
    if (name == "d_Object.ShallowCopy") shallow = value == "off";
    if (name == "test.Leaky") leaky = value == "off";
  }
  EXPECT_TRUE(shallow);
  EXPECT_TRUE(leaky);
}

TEST(SwitchGuard, ScopeRestoresShallowCopyEvenOnThrow) {
  EXPECT_FALSE(d_Object::GetShallowCopy());
  try {
    ShallowCopyScope on;
    EXPECT_TRUE(d_Object::GetShallowCopy());
    {
      ShallowCopyScope off(false);
      EXPECT_FALSE(d_Object::GetShallowCopy());
    }
    EXPECT_TRUE(d_Object::GetShallowCopy());
    throw 1;
  } catch (int) {
  }
  EXPECT_FALSE(d_Object::GetShallowCopy());
}

TEST(SwitchGuard, RestoreSwitchesPutsValuesBack) {
  auto snap = SnapshotSwitches();
  g_leaky = true;
  RestoreSwitches(snap);
  EXPECT_FALSE(g_leaky);
}

// Fails by design (the listener reports the leak); run by hand with --gtest_also_run_disabled_tests.
TEST(SwitchGuard, DISABLED_Leaks) { g_leaky = true; }

}  // namespace
}  // namespace tq
