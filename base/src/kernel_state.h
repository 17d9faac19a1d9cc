#pragma once
// The in-memory state of one open base and the rule by which every change is recorded.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/container/small_vector.hpp>

#include <tq/base/kernel_testing.h>

#include "kernel_file.h"

namespace tq::kernel::detail {

// A record's state kept aside (a before-image): its kind, class index and bytes. The bytes of a
// short record are held inline, as in the record table: a level that deletes thousands of records
// keeps an image of each, and a heap block per image cost more than copying the bytes.
// Images are made in place from the slot (emplace(slot)), never moved.
struct Rec {
  Rec() = default;
  explicit Rec(const Slot& s) : kind(s.kind), cls(s.cls), data(s.data(), s.data() + s.size) {}

  std::uint8_t kind = 0;
  std::uint8_t cls = 0;
  boost::container::small_vector<std::uint8_t, RecordTable::kInline> data;
};

// Before-images by identifier: the first state seen; empty means the record did not exist. Every
// level of a base takes its entries from the base's pool (Base::touchPool), so that a saved level's
// entries can be handed to its parent whole.
using Touches = std::pmr::unordered_map<std::uint32_t, std::optional<Rec>>;

struct Level {
  Touches before;  // of the records held before the level opened
  // Records above the highest id held when the level opened did not exist then: their first touch
  // is their creation, and a drop removes them. They are listed as created (an id again if it is
  // created again), which spares the common case, a level creating many records, a map entry each.
  TOID highestAtOpen = 0;
  std::vector<std::uint32_t> created;
  bool changedAtOpen = false;  // set to true by a Save inside the level
  std::uint64_t seqAtOpen = 0;
  std::size_t logAtOpen = 0;  // the length of Base::stepLog when the level opened
  // The length of Base::dirty and the count of its clearings when the level opened: while nothing
  // cleared the list since, the ids it gained were first changed inside the level.
  std::size_t dirtyAtOpen = 0;
  std::uint64_t clearingsAtOpen = 0;
};

// The pool of the levels' first touches. When the outermost level goes, every entry of it goes and
// the pool is emptied right after: handing each entry's block back first cost more than all the
// level's other work on a large one, so during that time the blocks are not handed back one by one.
// A level that deletes or rewrites thousands of records takes a map entry for each, all of one size:
// small blocks are carved from large chunks and kept on a free list per size, a few instructions
// each where the general pool's bookkeeping cost more than the rest of the touch. Larger blocks (the
// maps' bucket arrays) go to the general pool, which gives them out again by size.
class TouchPool : public std::pmr::memory_resource {
 public:
  // While on, freed blocks stay with the pool until release().
  void KeepFreedBlocks(bool on) { keepFreed_ = on; }
  void release() {
    free_.fill(nullptr);
    next_ = end_ = nullptr;
    chunks_.release();
    pool_.release();
  }

 private:
  static constexpr std::size_t kGrain = alignof(std::max_align_t);
  static constexpr std::size_t kClasses = 16;   // small blocks: up to kGrain * kClasses bytes
  static constexpr std::size_t kChunk = 16384;  // taken from the chunks at a time
  struct FreeBlock {
    FreeBlock* next;
  };
  // The free list of a small block, or none for a block of the general pool.
  static std::optional<std::size_t> ClassOf(std::size_t bytes, std::size_t align) {
    if (bytes == 0 || bytes > kGrain * kClasses || align > kGrain) return std::nullopt;
    return (bytes - 1) / kGrain;
  }

  void* do_allocate(std::size_t bytes, std::size_t align) override {
    const std::optional<std::size_t> c = ClassOf(bytes, align);
    if (!c) return pool_.allocate(bytes, align);
    if (FreeBlock* f = free_[*c]) {
      free_[*c] = f->next;
      return f;
    }
    // Carved from the current chunk, a new one taken when it is used up (its rest is left).
    const std::size_t n = (*c + 1) * kGrain;
    if (std::size_t(end_ - next_) < n) {
      next_ = static_cast<std::byte*>(chunks_.allocate(kChunk, kGrain));
      end_ = next_ + kChunk;
    }
    void* p = next_;
    next_ += n;
    return p;
  }
  void do_deallocate(void* p, std::size_t bytes, std::size_t align) override {
    if (keepFreed_) return;
    const std::optional<std::size_t> c = ClassOf(bytes, align);
    if (!c) {
      pool_.deallocate(p, bytes, align);
      return;
    }
    free_[*c] = ::new (p) FreeBlock{free_[*c]};
  }
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

  std::array<FreeBlock*, kClasses> free_{};
  std::pmr::monotonic_buffer_resource chunks_;
  std::byte* next_ = nullptr;  // the current chunk's unused part
  std::byte* end_ = nullptr;
  std::pmr::unsynchronized_pool_resource pool_;
  bool keepFreed_ = false;
};

struct StepEntry {
  std::uint64_t seq = 0;  // when it was recorded, for pruning by a dropped level
  std::optional<Rec> before;
};

struct Step {
  Owner owner = 0;
  std::uint64_t serial = 0;
  std::unordered_map<std::uint32_t, StepEntry> before;
};

struct Base {
  std::string path;
  int lockFd = -1;  // holds flock(LOCK_EX) while the base is open for writing

  RecordTable records;
  Meta live;           // next_id and the root indexes as they are now
  Meta saved;          // as the file holds them
  TOID highestId = 0;  // the highest id held since the open
  // What changed since the last save: the ids (each once, flagged kDirty in its slot) and the saved
  // state of those that existed then (flagged kSavedExisted). Created records need no image, so
  // creating many costs an id each.
  std::vector<std::uint32_t> dirty;
  std::unordered_map<std::uint32_t, Rec> savedImages;
  std::uint64_t dirtyClearings = 0;  // how often the list was emptied (by a save or an undo of all)
  bool metaDirty = false;

  // The levels' first touches: one entry for every record a level changes, so a level of many
  // thousand changes would otherwise allocate and free as many small blocks. Given back whenever no
  // level is open; declared before the levels, which it outlives.
  TouchPool touchPool;
  std::vector<Level> levels;
  std::vector<Step> steps;  // in increasing serial order
  // While a level is open: (step serial, id) of every undo entry recorded since the outermost level
  // opened, so that a drop forgets the entries of its own time without visiting older ones.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> stepLog;
  std::uint64_t currentStep = 0;  // serial of the current step, 0 for none
  std::uint64_t stepSerial = 0;
  std::uint64_t seq = 0;

  bool changed = false;
  // Counts every change of the working state (records, roots, undo, dropped levels) since the open;
  // a save changes nothing, so a copy made at one count holds what the base held at it.
  std::uint64_t revision = 0;
  bool readOnly = false;
  bool compress = false;
  bool systemMode = false;
  std::string keyword;
  int lockDepth = 0;

  std::int32_t lastCode = ErrNone;
  TOID lastId = NullOid;
  testing::Counters counters;

  // Searched from the newest: the current step is the last one opened, so every touch finds it at
  // once however many steps the windows keep.
  Step* CurrentStep() {
    if (currentStep == 0) return nullptr;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
      if (it->serial == currentStep) return &*it;
    return nullptr;
  }

  Step* FindStep(std::uint64_t serial) {
    auto it = std::lower_bound(steps.begin(), steps.end(), serial,
                               [](const Step& s, std::uint64_t v) { return s.serial < v; });
    return it != steps.end() && it->serial == serial ? &*it : nullptr;
  }

  // Lists id among the changes since the last save on its first change since then.
  void MarkDirty(std::uint32_t id, Slot& cur) {
    if (cur.Dirty()) return;
    std::uint8_t state = cur.state | Slot::kDirty;
    if (cur.Exists()) {
      state |= Slot::kSavedExisted;
      savedImages.try_emplace(id, cur);
    } else {
      state &= std::uint8_t(~Slot::kSavedExisted);
    }
    records.SetState(id, cur, state);
    dirty.push_back(id);
  }

  // The ids from position from on of the changes since the last save are as the file holds them
  // again (a dropped level restored them): they are no longer changes.
  void CleanDirtyFrom(std::size_t from) {
    if (from >= dirty.size()) return;
    for (std::size_t i = from; i < dirty.size(); ++i) {
      const std::uint32_t id = dirty[i];
      if (Slot* s = records.Find(id))
        records.SetState(id, *s, std::uint8_t(s->state & ~(Slot::kDirty | Slot::kSavedExisted)));
      savedImages.erase(id);
    }
    dirty.resize(from);
    records.ReleaseEmptyPages(std::uint32_t(std::min<std::uint64_t>(live.nextId, 0xFFFFFFFFu)));
  }

  // Records the before-image of id (whose slot cur is, existing or not) on first touch in the
  // innermost level, in the current step and since the last save; then the caller applies the
  // change. The caller found the slot once and passes it on.
  void Touch(std::uint32_t id, Slot& cur) {
    const bool exists = cur.Exists();
    // One lookup per map: a fresh entry is filled in, an existing one (an earlier touch) stays.
    if (!levels.empty()) {
      Level& lv = levels.back();
      if (id > lv.highestAtOpen) {
        if (!exists) lv.created.push_back(id);
      } else {
        auto [e, fresh] = lv.before.try_emplace(id);
        if (fresh && exists) e->second.emplace(cur);
      }
    }
    if (Step* s = CurrentStep()) {
      auto [e, fresh] = s->before.try_emplace(id);
      if (fresh) {
        e->second.seq = ++seq;
        if (exists) e->second.before.emplace(cur);
        if (!levels.empty()) stepLog.emplace_back(s->serial, id);
      }
    }
    MarkDirty(id, cur);
    changed = true;
    ++revision;
  }

  void Put(std::uint32_t id, Slot& slot, const std::optional<Rec>& image) {
    ++revision;
    if (image)
      records.Assign(id, slot, image->kind, image->cls, image->data.data(), image->data.size());
    else
      records.Erase(id, slot);
  }

  // Gives the first touches' memory back once no level holds any of it.
  void ReleaseTouchesWhenNoLevel() {
    if (levels.empty()) touchPool.release();
  }

  // Forgets the changes since the last save (after it wrote them, or when they were undone).
  void ClearDirty() {
    for (std::uint32_t id : dirty)
      if (Slot* s = records.Find(id))
        records.SetState(id, *s, std::uint8_t(s->state & ~(Slot::kDirty | Slot::kSavedExisted)));
    std::vector<std::uint32_t>().swap(dirty);
    std::unordered_map<std::uint32_t, Rec>().swap(savedImages);
    ++dirtyClearings;
    records.ReleaseEmptyPages(std::uint32_t(std::min<std::uint64_t>(live.nextId, 0xFFFFFFFFu)));
  }

  void Fail(std::int32_t code, TOID id = NullOid) {
    lastCode = code;
    lastId = id;
  }

  // False with ErrReadOnly as the last error when the base is open read-only.
  bool Writable(TOID id = NullOid) {
    if (!readOnly) return true;
    Fail(ErrReadOnly, id);
    return false;
  }

  // True, with ErrInjected as the last error, once after FailNext(what).
  bool Injected(testing::Fail what);

 private:
  bool InjectedNow(testing::Fail what);
};

// Set while a failure that FailNext asked for is not taken yet: every creation asks, and with none
// pending (always, outside the tests of failures) the answer is one load.
inline constinit bool failurePending = false;

inline bool Base::Injected(testing::Fail what) { return failurePending && InjectedNow(what); }

// The kernel's lock, which every entry point takes, nearly always free: taking and leaving a free
// one is one atomic exchange each, inline, where a pthread mutex cost more than the lookup of the
// record itself. A thread that finds it held sleeps on it (atomic wait) until it is left; the state
// says whether any thread may be asleep, so leaving it wakes one only then.
class KernelLock {
 public:
  void lock() {
    int seen = kFree;
    if (state_.compare_exchange_strong(seen, kHeld, std::memory_order_acquire)) return;
    if (seen != kContended) seen = state_.exchange(kContended, std::memory_order_acquire);
    while (seen != kFree) {
      state_.wait(kContended, std::memory_order_relaxed);
      seen = state_.exchange(kContended, std::memory_order_acquire);
    }
  }
  void unlock() {
    if (state_.exchange(kFree, std::memory_order_release) == kContended) state_.notify_one();
  }

 private:
  // Contended: held, and a thread may be asleep on it.
  static constexpr int kFree = 0, kHeld = 1, kContended = 2;
  std::atomic<int> state_{kFree};
};

// Constant-initialised and trivially destroyed: there for every caller during static construction
// and destruction alike.
inline constinit KernelLock kernelMutex;
inline KernelLock& KernelMutex() { return kernelMutex; }
// What every entry point holds while it runs.
using KernelGuard = std::lock_guard<KernelLock>;

// The table of open bases (and the state of the kernel that belongs to no base), by handle: h1 is
// the slot, h2 the cookie of the base that holds it.
struct OpenSlot {
  std::unique_ptr<Base> base;
  std::int32_t cookie = -1;
};

struct Registry {
  std::vector<OpenSlot> slots;
  std::int32_t nextCookie = 0x2A51;
  bool oneShotReadOnly = false;
  std::int32_t lastCode = ErrNone;  // of the last failed open or creation, and for bad handles
  TOID lastId = NullOid;
  std::string lastOpenFailure;  // why the last open failed; empty after one that succeeded
  std::uint64_t totalCalls = 0;
  bool failSave = false, failKeep = false, failCreate = false, failCreateBase = false;

  void Fail(std::int32_t code, TOID id = NullOid) {
    lastCode = code;
    lastId = id;
  }
  // The open base of the handles without counting a call (the test seams); null when none.
  Base* Peek(std::int32_t h1, std::int32_t h2) {
    if (h1 < 0 || std::size_t(h1) >= slots.size()) return nullptr;
    OpenSlot& s = slots[std::size_t(h1)];
    return s.base && s.cookie == h2 ? s.base.get() : nullptr;
  }
};

inline Registry& Reg() {
  static Registry r;
  return r;
}

// Every entry point takes the kernel's lock, then looks up its base; FindBase counts the call and
// gives null for handles that name no open base. Inline: it runs for every call.
inline Base* FindBase(std::int32_t h1, std::int32_t h2) {
  Registry& r = Reg();
  ++r.totalCalls;
  Base* b = r.Peek(h1, h2);
  if (b) ++b->counters.calls;
  return b;
}
// True, once, after FailNext(what).
bool TakeInjectedFailure(testing::Fail what);

}  // namespace tq::kernel::detail
