// The test main's listener: a test that leaves a class-wide switch changed fails. The leaking test
// is only compiled in when asked for, so the check can be seen failing by hand:
//   tq_base_tests --gtest_also_run_disabled_tests --gtest_filter=SwitchGuard.DISABLED_Leaks
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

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
  for (const SwitchState& s : snap) {
    if (s.name == "d_Object.ShallowCopy") shallow = s.value == "off";
    if (s.name == "test.Leaky") leaky = s.value == "off";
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
  } catch (int) {}
  EXPECT_FALSE(d_Object::GetShallowCopy());
}

TEST(SwitchGuard, RestoreSwitchesPutsValuesBack) {
  auto snap = SnapshotSwitches();
  g_leaky = true;
  RestoreSwitches(snap);
  EXPECT_FALSE(g_leaky);
}

// A value switch of a type that text cannot give back, and a switch with a stack of its own.
int g_target = 0;
int* g_pointer = nullptr;
struct PointerSwitch {
  using Type = int*;
  static constexpr std::string_view Name = "test.Pointer";
  static int* Get() { return g_pointer; }
  static void Set(int* p) noexcept { g_pointer = p; }
};
const bool g_pointerRegistered = RegisterClassSwitch<PointerSwitch>();

std::vector<int> g_stack;
struct StackOf {
  using Type = int;
  static constexpr std::string_view Name = "test.Stack";
  static void Push(int v) { g_stack.push_back(v); }
  static void Pop(int pushed) noexcept {
    if (!g_stack.empty() && g_stack.back() == pushed) g_stack.pop_back();
  }
  static std::size_t Depth() { return g_stack.size(); }
  static void Unwind(std::size_t depth) { g_stack.resize(std::min(depth, g_stack.size())); }
  static std::string Describe() { return std::to_string(g_stack.size()); }
};
const bool g_stackRegistered = RegisterClassSwitch<StackOf>();

TEST(SwitchGuard, ScopeTemplateRestoresValueAndStackSwitchesOnThrow) {
  try {
    SwitchScope<PointerSwitch> p(&g_target);
    SwitchScope<StackOf> a(1);
    SwitchScope<StackOf> b(2);
    EXPECT_EQ(g_pointer, &g_target);
    EXPECT_EQ(g_stack, (std::vector<int>{1, 2}));
    throw std::runtime_error("edit failed");
  } catch (const std::runtime_error&) {}
  EXPECT_EQ(g_pointer, nullptr);
  EXPECT_TRUE(g_stack.empty());
}

TEST(SwitchGuard, RestoreSwitchesPutsBackPointersAndUnwindsStacks) {
  auto snap = SnapshotSwitches();
  g_pointer = &g_target;
  g_stack = {5, 6};
  bool listed = false;
  for (const SwitchState& s : SnapshotSwitches())
    if (s.name == "test.Stack") listed = s.value == "2";
  EXPECT_TRUE(listed);
  RestoreSwitches(snap);
  EXPECT_EQ(g_pointer, nullptr);
  EXPECT_TRUE(g_stack.empty());
}

// Fails by design (the listener reports the leak); run by hand with --gtest_also_run_disabled_tests.
TEST(SwitchGuard, DISABLED_Leaks) { g_leaky = true; }

}  // namespace
}  // namespace tq
