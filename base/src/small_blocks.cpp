#include <tq/base/small_blocks.h>

#include <cstdint>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TQ_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define TQ_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define TQ_POISON(p, n) ((void)(p), (void)(n))
#define TQ_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace tq {

namespace {

constexpr std::size_t kGrain = 16;
constexpr std::size_t kClasses = 32;         // blocks up to 496 bytes are kept
constexpr std::uint32_t kKeptAtMost = 4096;  // per size: what a huge release (a giant tree) frees goes back to the heap

struct FreeBlock {
  FreeBlock* next;
};

struct Lists {
  FreeBlock* head[kClasses] = {};
  std::uint32_t count[kClasses] = {};
  ~Lists();
};

// Trivially destroyed, so that it still answers while the thread's other objects are destroyed.
thread_local bool t_listsGone = false;
thread_local Lists t_lists;

Lists::~Lists() {
  t_listsGone = true;
  for (std::size_t c = 0; c < kClasses; ++c)
    while (FreeBlock* b = head[c]) {
      TQ_UNPOISON(b, c * kGrain);
      head[c] = b->next;
      ::operator delete(b);
    }
}

// The size class of a block of size bytes; kClasses and above are not kept. Even an empty block
// takes one grain, so that a kept block always holds its link.
constexpr std::size_t ClassOf(std::size_t size) { return size <= kGrain ? 1 : (size + kGrain - 1) / kGrain; }

}  // namespace

void* TakeSmallBlock(std::size_t size) {
  const std::size_t c = ClassOf(size);
  if (c >= kClasses) return ::operator new(size);
  // Rounded up, so that any block of its class can stand for it later, on whichever thread frees it.
  const std::size_t rounded = c * kGrain;
  if (t_listsGone) return ::operator new(rounded);
  Lists& lists = t_lists;
  if (FreeBlock* b = lists.head[c]) {
    TQ_UNPOISON(b, rounded);
    lists.head[c] = b->next;
    --lists.count[c];
    return b;
  }
  return ::operator new(rounded);
}

void GiveSmallBlock(void* p, std::size_t size) noexcept {
  if (p == nullptr) return;
  const std::size_t c = ClassOf(size);
  if (c >= kClasses || t_listsGone) {
    ::operator delete(p);
    return;
  }
  Lists& lists = t_lists;
  if (lists.count[c] >= kKeptAtMost) {
    ::operator delete(p);
    return;
  }
  auto* b = static_cast<FreeBlock*>(p);
  b->next = lists.head[c];
  lists.head[c] = b;
  ++lists.count[c];
  TQ_POISON(b, c * kGrain);
}

}  // namespace tq
