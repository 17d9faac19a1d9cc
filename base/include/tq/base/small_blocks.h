#pragma once
// Small blocks kept for reuse on the thread that frees them, for objects made and freed by the
// dozen for every object loaded or analysed (expression nodes, the stored objects of a class, their
// references and the string and memo parts of named objects): the general heap pays for each block
// more than such an object's own work costs, and the blocks freed together when a loaded class or a
// tree goes are more than its per-thread cache keeps. A block is only ever taken from and given to
// the heap by size, so one freed on another thread, or after this thread's lists are gone, goes back
// to the heap as usual.
#include <cstddef>

namespace tq {

void* TakeSmallBlock(std::size_t size);
void GiveSmallBlock(void* p, std::size_t size) noexcept;

}  // namespace tq

// In a class's body: its objects, and those of every class derived from it, take their blocks from
// the small blocks (the sized delete gives back each object's own size).
#define TQ_IN_SMALL_BLOCKS                                                           \
  static void* operator new(std::size_t size) { return ::tq::TakeSmallBlock(size); } \
  static void operator delete(void* p, std::size_t size) noexcept { ::tq::GiveSmallBlock(p, size); }
