#pragma once
// An open-addressing table from reference identities to small integers: the analysis looks up every
// reference of every equation, so the table avoids a heap node per entry.
#include <cstdint>
#include <utility>
#include <vector>

#include "ref_key.h"

namespace tq::eqkey {

class RefIndex {
 public:
  explicit RefIndex(std::size_t expected = 0) { Reserve(expected); }

  // The value kept for key, or fallback when there is none.
  std::int32_t Find(const RefKey& key, std::int32_t fallback = -1) const {
    if (count_ == 0) return fallback;
    for (std::size_t i = Slot(key);; i = (i + 1) & mask_) {
      if (!used_[i]) return fallback;
      if (keys_[i] == key) return values_[i];
    }
  }
  bool Contains(const RefKey& key) const { return Find(key, kAbsent) != kAbsent; }
  // Keeps value for key unless the key is there; gives the value kept and whether it was added.
  std::pair<std::int32_t, bool> Insert(const RefKey& key, std::int32_t value) {
    if ((count_ + 1) * 2 > used_.size()) Grow();
    for (std::size_t i = Slot(key);; i = (i + 1) & mask_) {
      if (!used_[i]) {
        used_[i] = 1;
        keys_[i] = key;
        values_[i] = value;
        ++count_;
        return {value, true};
      }
      if (keys_[i] == key) return {values_[i], false};
    }
  }
  std::size_t Size() const { return count_; }
  void Reserve(std::size_t expected) {
    std::size_t cap = 16;
    while (cap < expected * 2) cap *= 2;
    if (cap > used_.size()) Rehash(cap);
  }

 private:
  static constexpr std::int32_t kAbsent = INT32_MIN;
  std::size_t Slot(const RefKey& key) const { return RefKeyHash{}(key)&mask_; }
  void Grow() { Rehash(used_.empty() ? 16 : used_.size() * 2); }
  void Rehash(std::size_t cap) {
    std::vector<RefKey> keys = std::move(keys_);
    std::vector<std::int32_t> values = std::move(values_);
    std::vector<std::uint8_t> used = std::move(used_);
    keys_.assign(cap, RefKey{});
    values_.assign(cap, 0);
    used_.assign(cap, 0);
    mask_ = cap - 1;
    count_ = 0;
    for (std::size_t i = 0; i < used.size(); ++i)
      if (used[i]) Insert(keys[i], values[i]);
  }

  std::vector<RefKey> keys_;
  std::vector<std::int32_t> values_;
  std::vector<std::uint8_t> used_;
  std::size_t count_ = 0;
  std::size_t mask_ = 0;
};

}  // namespace tq::eqkey
