#pragma once
// A call made at the end of a scope however the scope ends, for flags that must be reset after a
// call that may raise.

namespace tq::detail {

template <typename F>
struct AtExit {
  F f;
  ~AtExit() { f(); }
};
template <typename F>
AtExit(F) -> AtExit<F>;

}  // namespace tq::detail
