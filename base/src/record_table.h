#pragma once
// The records of an open base, by identifier. Identifiers are handed out densely from 1, so the
// table is an array of slots indexed by id, in pages made on first use: finding a record is two
// indexed loads, whatever the size of the base. A slot holds the kind, the class index, the state
// bits and the record's bytes, inline when they fit in the slot and in the table's pool otherwise.
// Most records are short: inline, a read costs one trip to memory instead of two (each kernel call
// takes a lock, so the trips of successive reads cannot overlap).
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <memory_resource>
#include <vector>

namespace tq::kernel::detail {

class RecordTable {
 public:
  static constexpr std::size_t kInline = 64;

  // Trivial, so that a page of them is zeroed memory straight from the system: all bytes zero is
  // the empty slot.
  struct Slot {
    std::uint32_t size;
    std::uint8_t kind;
    std::uint8_t cls;
    std::uint8_t state;
    std::uint8_t spare;
    union {
      std::uint8_t* heap;
      std::uint8_t inl[kInline];
    } bytes;

    static constexpr std::uint8_t kExists = 1;
    // Changed since the last save, and listed once among the base's changed ids.
    static constexpr std::uint8_t kDirty = 2;
    // The record existed at the last save (so the file holds its row); valid while kDirty.
    static constexpr std::uint8_t kSavedExisted = 4;

    bool Exists() const { return state & kExists; }
    bool Dirty() const { return state & kDirty; }
    bool SavedExisted() const { return state & kSavedExisted; }
    const std::uint8_t* data() const { return size <= kInline ? bytes.inl : bytes.heap; }
  };
  static_assert(sizeof(Slot) == 8 + kInline);

  RecordTable() = default;
  RecordTable(const RecordTable&) = delete;
  RecordTable& operator=(const RecordTable&) = delete;
  ~RecordTable();

  // The slot of id, or null when no record of its page was ever held.
  Slot* Find(std::uint32_t id) {
    std::size_t page = id / kPageSize;
    return page < pages_.size() && pages_[page] ? &pages_[page][id % kPageSize] : nullptr;
  }
  const Slot* Find(std::uint32_t id) const { return const_cast<RecordTable*>(this)->Find(id); }
  // The slot of id when the record exists, otherwise null.
  Slot* FindLive(std::uint32_t id) {
    Slot* s = Find(id);
    return s && s->Exists() ? s : nullptr;
  }
  bool Exists(std::uint32_t id) const {
    const Slot* s = Find(id);
    return s && s->Exists();
  }
  // The slot of id, its page made when needed. Inline where the page is there: every creation asks.
  Slot& At(std::uint32_t id) {
    const std::size_t page = id / kPageSize;
    if (page < pages_.size() && pages_[page]) return pages_[page][id % kPageSize];
    return AtNewPage(id);
  }

  // Makes the record of id (whose slot s is) exist with these values.
  void Assign(std::uint32_t id, Slot& s, std::uint8_t kind, std::uint8_t cls, const std::uint8_t* p, std::size_t n);
  // Replaces the bytes of an existing record, keeping its kind and class index.
  void SetData(Slot& s, const std::uint8_t* p, std::size_t n);
  // The record of id no longer exists (its state bits other than kExists stay).
  void Erase(std::uint32_t id, Slot& s);
  // Sets the state bits of id's slot s (the change bits; kExists goes with Assign and Erase).
  void SetState(std::uint32_t id, Slot& s, std::uint8_t state) {
    // Only a slot becoming empty or no longer empty changes its page's count.
    if ((s.state == 0) != (state == 0)) Count(id, s.state, state);
    s.state = state;
  }

  // Gives back the pages in which no slot holds anything any more (no record, no change since the
  // last save), but for the page of keep, where the next records go: a base that makes and drops
  // records for a long time (temporary levels) holds memory for what it holds, not for every id it
  // ever handed out. A slot of such a page found before is no longer valid.
  void ReleaseEmptyPages(std::uint32_t keep);
  // The pages held (for tests).
  std::size_t PageCount() const;

  std::size_t Count() const { return count_; }
  // Whether a record of the kind has been held since the table was made (right after a base is
  // read: whether its file holds one).
  bool HeldKind(std::uint8_t kind) const { return kindsHeld_[kind]; }

  // Gives the pages that closed tables keep for reuse back to the system; how many there were.
  static std::size_t ReleaseCachedPages();

  // f(id, slot) for every existing record, in increasing id order.
  template <typename F>
  void ForEach(F&& f) const {
    for (std::size_t p = 0; p < pages_.size(); ++p) {
      if (!pages_[p]) continue;
      const Slot* slots = pages_[p];
      for (std::size_t i = 0; i < kPageSize; ++i)
        if (slots[i].Exists()) f(std::uint32_t(p * kPageSize + i), slots[i]);
    }
  }

 private:
  // A page is one 2 MiB block, aligned and offered to the system as a huge page: random reads over
  // a large base then miss the TLB far less. The slot count is not a power of two; the division by
  // a constant is a multiplication.
  static constexpr std::size_t kPageBytes = std::size_t{2} << 20;
  static constexpr std::size_t kPageSize = kPageBytes / sizeof(Slot);
  static Slot* MapPage();
  Slot& AtNewPage(std::uint32_t id);
  static void UnmapPage(Slot* page) noexcept;

  std::uint8_t* Allocate(std::size_t n) { return static_cast<std::uint8_t*>(pool_.allocate(n, 8)); }
  void Free(Slot& s) {
    if (s.size > kInline) pool_.deallocate(s.bytes.heap, s.size, 8);
    s.size = 0;
  }
  // Puts n bytes into a slot whose old bytes are freed already.
  void Fill(Slot& s, const std::uint8_t* p, std::size_t n);

  // Declared first, so that it outlives nothing that points into it: freeing the pool frees every
  // record's bytes at once when the base closes.
  std::pmr::unsynchronized_pool_resource pool_;
  std::vector<Slot*> pages_;
  // Per page: the slots whose state is not empty; pages that became empty, to be given back.
  std::vector<std::uint32_t> used_;
  std::vector<std::size_t> emptied_;
  std::size_t count_ = 0;
  // Counts a slot of id's page whose state goes from before to after.
  void Count(std::uint32_t id, std::uint8_t before, std::uint8_t after);
  std::bitset<256> kindsHeld_;
};

using Slot = RecordTable::Slot;

}  // namespace tq::kernel::detail
