#pragma once
// Integer arithmetic on coordinates and counts that raises the platform's overflow error instead of
// wrapping round.
#include <concepts>

#include <tq/base/exceptions.h>

namespace tq {

// "Integer overflow".
class OverflowError : public Exception {
 public:
  OverflowError() : Exception("Integer overflow") {}
};

template <std::integral T>
T CheckedAdd(T a, T b) {
  T r{};
  if (__builtin_add_overflow(a, b, &r)) throw OverflowError();
  return r;
}

template <std::integral T>
T CheckedSub(T a, T b) {
  T r{};
  if (__builtin_sub_overflow(a, b, &r)) throw OverflowError();
  return r;
}

template <std::integral T>
T CheckedMul(T a, T b) {
  T r{};
  if (__builtin_mul_overflow(a, b, &r)) throw OverflowError();
  return r;
}

}  // namespace tq
