#pragma once
// The class-wide switches of the system (shallow copy, own-elements, keyword set, derivative
// notation...). Each is described by a small type and changed only through SwitchScope<that type>,
// which puts the previous setting back however the scope ends. Each registers its name, how to read
// its current value as text and how to put a value back, so that the test main can fail any test
// that leaves one changed and reset it for the tests after it.
//
// A switch that holds one value:
//   struct ShallowCopySwitch {
//     using Type = bool;
//     static constexpr std::string_view Name = "d_Object.ShallowCopy";
//     static Type Get();
//     static void Set(Type value);                // must not throw: scopes call it when they end
//     static constexpr Type ScopeDefault = true;  // optional: what a scope given no value sets
//     static std::string Text(const Type&);       // optional: the value as text (else SwitchValueText)
//   };
// A switch whose earlier settings are kept on a stack of its own (the keyword set, the context stack):
//   struct S {
//     using Type = ...;
//     static constexpr std::string_view Name = "...";
//     static void Push(const Type& value);
//     static void Pop(const Type& pushed) noexcept;  // undoes that one Push
//     static std::size_t Depth();
//     static void Unwind(std::size_t depth);        // pops down to depth
//     static std::string Describe();                // the current setting with its depth, as text
//   };
// Its source file registers it once with a static: const bool registered = RegisterClassSwitch<S>();
//
// The switches are process-wide and used from one thread (the GUI thread, or a test's main thread);
// only the registry itself is locked.
#include <concepts>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tq {

struct SwitchEntry {
  std::string name;
  std::function<std::string()> read;                // the current value as text
  std::function<void(const std::string&)> restore;  // optional: set a value read before
  // Optional, in place of restore: takes the current value and gives what puts it back.
  std::function<std::function<void()>()> capture;
};

// Registers a switch; a second registration under the same name replaces the first. Returns true.
bool RegisterSwitch(std::string name, std::function<std::string()> read,
                    std::function<void(const std::string&)> restore = {});
// The same with a capture of the current value in place of a restore from text.
bool RegisterSwitchCapture(std::string name, std::function<std::string()> read,
                           std::function<std::function<void()>()> capture);

// One switch in a snapshot: its value as text, and what puts that value back (empty when the switch
// cannot be restored).
struct SwitchState {
  std::string name;
  std::string value;
  std::function<void()> restore;
};
using SwitchSnapshot = std::vector<SwitchState>;

// Every registered switch with its current value, in registration order.
SwitchSnapshot SnapshotSwitches();

// Puts back the values of a snapshot for the switches that can be restored.
void RestoreSwitches(const SwitchSnapshot& snapshot);

// --- Switch types and their scope ------------------------------------------------------------------

template <class S>
concept ValueSwitch = requires(typename S::Type v) {
  { S::Name } -> std::convertible_to<std::string_view>;
  { S::Get() } -> std::convertible_to<typename S::Type>;
  S::Set(v);
};

template <class S>
concept StackSwitch = requires(const typename S::Type& v, std::size_t depth) {
  { S::Name } -> std::convertible_to<std::string_view>;
  S::Push(v);
  S::Pop(v);
  { S::Depth() } -> std::convertible_to<std::size_t>;
  S::Unwind(depth);
  { S::Describe() } -> std::convertible_to<std::string>;
};

template <class T>
std::string SwitchValueText(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value ? "on" : "off";
  } else if constexpr (std::is_same_v<T, char>) {
    return std::string(1, value);
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return std::string(std::string_view(value));
  } else if constexpr (std::is_pointer_v<T>) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", static_cast<const void*>(value));
    return text;
  } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
    return std::to_string(static_cast<long long>(value));
  } else {
    static_assert(std::is_pointer_v<T>, "give the switch a Text function");
  }
}

template <class S>
std::string SwitchText(const typename S::Type& value) {
  if constexpr (requires { S::Text(value); })
    return S::Text(value);
  else
    return SwitchValueText(value);
}

// Sets a switch for its lifetime and restores the setting before it on exit, exceptions included.
template <class S>
requires ValueSwitch<S> || StackSwitch<S>
class SwitchScope {
 public:
  using Type = typename S::Type;

  // The switch's scope default (a switch that has none needs a value).
  SwitchScope() requires requires { S::ScopeDefault; } : SwitchScope(Type(S::ScopeDefault)) {
  }
  // The new setting, or the arguments to make it from.
  template <class... A>
  requires std::constructible_from<Type, A&&...> &&(sizeof...(A) > 0) explicit SwitchScope(A&&... args)
      : kept_(Enter(Type(std::forward<A>(args)...))) {}
  ~SwitchScope() {
    if constexpr (StackSwitch<S>)
      S::Pop(kept_);
    else
      S::Set(std::move(kept_));
  }
  SwitchScope(const SwitchScope&) = delete;
  SwitchScope& operator=(const SwitchScope&) = delete;

 private:
  // What the scope keeps: the value it pushed (stack switches) or the value it replaced.
  static Type Enter(Type value) {
    if constexpr (StackSwitch<S>) {
      S::Push(value);
      return value;
    } else {
      Type saved = S::Get();
      S::Set(std::move(value));
      return saved;
    }
  }
  Type kept_;
};

// Registers the switch with its text and its restore (the value it had, or the depth of its stack).
template <class S>
requires ValueSwitch<S> || StackSwitch<S>
bool RegisterClassSwitch() {
  if constexpr (StackSwitch<S>) {
    return RegisterSwitchCapture(
        std::string(S::Name), [] { return std::string(S::Describe()); },
        [] {
          const std::size_t depth = S::Depth();
          return std::function<void()>([depth] { S::Unwind(depth); });
        });
  } else {
    return RegisterSwitchCapture(
        std::string(S::Name), [] { return SwitchText<S>(S::Get()); },
        [] {
          typename S::Type saved = S::Get();
          return std::function<void()>([saved] { S::Set(saved); });
        });
  }
}

}  // namespace tq
