#include "record_table.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

namespace tq::kernel::detail {
namespace {

// Pages of closed bases, zeroed, kept for the next base: fresh pages from the system cost a fault
// and a zeroing in the kernel each, which made creating a large base slower than the file writes
// (a base of 10^6 records needs 35 pages). Bounded, so a closed base gives most of its memory back.
constexpr std::size_t kCachedPages = 64;

struct PageCache {
  std::mutex mu;
  std::vector<void*> pages;
};

PageCache& Cache() {
  static PageCache* cache = new PageCache;  // never destroyed: tables may close after static exit
  return *cache;
}

void* TakeCached() {
  PageCache& c = Cache();
  std::lock_guard<std::mutex> g(c.mu);
  if (c.pages.empty()) return nullptr;
  void* p = c.pages.back();
  c.pages.pop_back();
  return p;
}

}  // namespace

std::size_t RecordTable::ReleaseCachedPages() {
  PageCache& c = Cache();
  std::lock_guard<std::mutex> g(c.mu);
  std::size_t n = c.pages.size();
  for (void* p : c.pages) ::munmap(p, kPageBytes);
  c.pages.clear();
  return n;
}

RecordTable::Slot* RecordTable::MapPage() {
  if (void* cached = TakeCached()) {
    return std::uninitialized_default_construct_n(static_cast<Slot*>(cached), kPageSize), static_cast<Slot*>(cached);
  }
  // Twice the size, then the aligned middle kept: mmap aligns to the small page only.
  void* m = ::mmap(nullptr, 2 * kPageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) throw std::bad_alloc();
  auto start = reinterpret_cast<std::uintptr_t>(m);
  std::uintptr_t aligned = (start + kPageBytes - 1) & ~std::uintptr_t(kPageBytes - 1);
  if (aligned > start) ::munmap(m, aligned - start);
  std::uintptr_t end = start + 2 * kPageBytes, used = aligned + kPageBytes;
  if (end > used) ::munmap(reinterpret_cast<void*>(used), end - used);
  void* page = reinterpret_cast<void*>(aligned);
  ::madvise(page, kPageBytes, MADV_HUGEPAGE);  // advice only: without huge pages it works the same
#ifdef MADV_POPULATE_WRITE
  // Faulted in at once: else the first read maps the shared zero page and the first write copies it.
  ::madvise(page, kPageBytes, MADV_POPULATE_WRITE);
#endif
  // Fresh anonymous memory is zero: every slot starts empty.
  return std::uninitialized_default_construct_n(static_cast<Slot*>(page), kPageSize), static_cast<Slot*>(page);
}

void RecordTable::UnmapPage(Slot* page) noexcept {
  PageCache& c = Cache();
  {
    std::lock_guard<std::mutex> g(c.mu);
    if (c.pages.size() < kCachedPages) {
      try {
        c.pages.reserve(kCachedPages);
      } catch (...) {
        ::munmap(page, kPageBytes);
        return;
      }
      std::memset(static_cast<void*>(page), 0, kPageBytes);  // every slot empty again
      c.pages.push_back(page);
      return;
    }
  }
  ::munmap(page, kPageBytes);
}

RecordTable::~RecordTable() {
  for (Slot* page : pages_)
    if (page) UnmapPage(page);
}

RecordTable::Slot& RecordTable::AtNewPage(std::uint32_t id) {
  std::size_t page = id / kPageSize;
  if (page >= pages_.size()) {
    pages_.resize(page + 1, nullptr);
    used_.resize(page + 1, 0);
  }
  if (!pages_[page]) pages_[page] = MapPage();
  return pages_[page][id % kPageSize];
}

void RecordTable::Count(std::uint32_t id, std::uint8_t before, std::uint8_t after) {
  const std::size_t page = id / kPageSize;
  if (before == 0 && after != 0) {
    ++used_[page];
  } else if (before != 0 && after == 0 && --used_[page] == 0) {
    emptied_.push_back(page);
  }
}

void RecordTable::ReleaseEmptyPages(std::uint32_t keep) {
  for (std::size_t page : emptied_)
    if (page < pages_.size() && pages_[page] != nullptr && used_[page] == 0 && page != keep / kPageSize) {
      UnmapPage(pages_[page]);
      pages_[page] = nullptr;
    }
  emptied_.clear();
}

std::size_t RecordTable::PageCount() const {
  return static_cast<std::size_t>(
      std::count_if(pages_.begin(), pages_.end(), [](const Slot* p) { return p != nullptr; }));
}

void RecordTable::Fill(Slot& s, const std::uint8_t* p, std::size_t n) {
  // The pointer is set only after the copy: p may point at the slot's own inline bytes.
  std::uint8_t* heap = n > kInline ? Allocate(n) : nullptr;
  if (n) std::memmove(heap ? heap : s.bytes.inl, p, n);
  if (heap) s.bytes.heap = heap;
  s.size = std::uint32_t(n);
}

void RecordTable::Assign(std::uint32_t id, Slot& s, std::uint8_t kind, std::uint8_t cls, const std::uint8_t* p,
                         std::size_t n) {
  if (s.Exists()) {
    SetData(s, p, n);
  } else {
    Fill(s, p, n);
    SetState(id, s, s.state | Slot::kExists);
    ++count_;
  }
  s.kind = kind;
  s.cls = cls;
  kindsHeld_.set(kind);
}

void RecordTable::SetData(Slot& s, const std::uint8_t* p, std::size_t n) {
  if (n == s.size) {
    // The usual rewrite keeps its length: the bytes stay where they are.
    if (n) std::memmove(n <= kInline ? s.bytes.inl : s.bytes.heap, p, n);
    return;
  }
  // p may point into the old bytes (a caller writing back what it read): fill before freeing.
  Slot old = s;
  Fill(s, p, n);
  Free(old);
}

void RecordTable::Erase(std::uint32_t id, Slot& s) {
  if (!s.Exists()) return;
  Free(s);
  s.kind = s.cls = 0;
  SetState(id, s, std::uint8_t(s.state & ~Slot::kExists));
  --count_;
}

}  // namespace tq::kernel::detail
