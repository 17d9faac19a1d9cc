#include "record_table.h"

namespace tq::kernel::detail {

RecordTable::Slot& RecordTable::At(std::uint32_t id) {
  std::size_t page = id >> kPageBits;
  if (page >= pages_.size()) pages_.resize(page + 1);
  if (!pages_[page]) pages_[page] = std::make_unique<Page>();
  return pages_[page]->slots[id & kPageMask];
}

void RecordTable::Fill(Slot& s, const std::uint8_t* p, std::size_t n) {
  // The pointer is set only after the copy: p may point at the slot's own inline bytes.
  std::uint8_t* heap = n > kInline ? Allocate(n) : nullptr;
  if (n) std::memmove(heap ? heap : s.bytes.inl, p, n);
  if (heap) s.bytes.heap = heap;
  s.size = std::uint32_t(n);
}

void RecordTable::Assign(Slot& s, std::uint8_t kind, std::uint8_t cls, const std::uint8_t* p, std::size_t n) {
  if (s.Exists()) {
    SetData(s, p, n);
  } else {
    Fill(s, p, n);
    s.state |= Slot::kExists;
    ++count_;
  }
  s.kind = kind;
  s.cls = cls;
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

void RecordTable::Erase(Slot& s) {
  if (!s.Exists()) return;
  Free(s);
  s.state &= std::uint8_t(~Slot::kExists);
  s.kind = s.cls = 0;
  --count_;
}

}  // namespace tq::kernel::detail
