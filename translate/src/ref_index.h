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
  // Nothing is allocated before the first key (or a reservation).
  explicit RefIndex(std::size_t expected = 0) {
    if (expected > 0) Reserve(expected);
  }

  // The value kept for key, or fallback when there is none.
  std::int32_t Find(const RefKey& key, std::int32_t fallback = -1) const {
    if (count_ == 0) return fallback;
    for (std::size_t i = Slot(key);; i = (i + 1) & mask_) {
      const Entry& e = slots_[i];
      if (!e.used) return fallback;
      if (e.key == key) return e.value;
    }
  }
  bool Contains(const RefKey& key) const { return Find(key, kAbsent) != kAbsent; }
  // Keeps value for key unless the key is there; gives the value kept and whether it was added.
  std::pair<std::int32_t, bool> Insert(const RefKey& key, std::int32_t value) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    for (std::size_t i = Slot(key);; i = (i + 1) & mask_) {
      Entry& e = slots_[i];
      if (!e.used) {
        e = Entry{key, value, true};
        ++count_;
        return {value, true};
      }
      if (e.key == key) return {e.value, false};
    }
  }
  std::size_t Size() const { return count_; }
  void Reserve(std::size_t expected) {
    std::size_t cap = 16;
    while (cap < expected * 2) cap *= 2;
    if (cap > slots_.size()) Rehash(cap);
  }

 private:
  // A key, its value and whether the slot is taken, side by side: one block for the table.
  struct Entry {
    RefKey key;
    std::int32_t value = 0;
    bool used = false;
  };
  static constexpr std::int32_t kAbsent = INT32_MIN;
  std::size_t Slot(const RefKey& key) const { return RefKeyHash{}(key)&mask_; }
  void Grow() { Rehash(slots_.empty() ? 16 : slots_.size() * 2); }
  void Rehash(std::size_t cap) {
    std::vector<Entry> old = std::move(slots_);
    slots_.assign(cap, Entry{});
    mask_ = cap - 1;
    count_ = 0;
    for (const Entry& e : old)
      if (e.used) Insert(e.key, e.value);
  }

  std::vector<Entry> slots_;
  std::size_t count_ = 0;
  std::size_t mask_ = 0;
};

}  // namespace tq::eqkey
