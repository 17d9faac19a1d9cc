// The record operations of an open base.
#include <algorithm>
#include <cstring>

#include <tq/base/kernel.h>

#include "kernel_state.h"

namespace tq::kernel {
namespace {

using detail::Base;
using detail::FindBase;
using detail::Slot;
using Guard = detail::KernelGuard;

bool SameKind(std::uint8_t stored, std::uint8_t asked) {
  // Binary memos are read under either of their two kind codes.
  auto norm = [](std::uint8_t k) { return k == 22 ? std::uint8_t(15) : k; };
  return norm(stored) == norm(asked);
}

// The record of id, or null with ErrNoObject as the last error.
Slot* FindRec(Base* b, TOID id) {
  if (Slot* s = b->records.FindLive(id)) return s;
  b->Fail(ErrNoObject, id);
  return nullptr;
}

// The record of id when it is of the kind asked for; otherwise null with ErrNoObject or
// ErrKindMismatch as the last error.
Slot* FindRecOfKind(Base* b, TOID id, std::uint8_t kind) {
  Slot* rec = FindRec(b, id);
  if (rec != nullptr && !SameKind(rec->kind, kind)) {
    b->Fail(ErrKindMismatch, id);
    return nullptr;
  }
  return rec;
}

// Copies at most length bytes of the record into buffer (a missing buffer for a record with data is
// ErrIO).
bool CopyData(Base* b, TOID id, const Slot& rec, void* buffer, std::uint32_t length) {
  std::size_t n = std::min<std::size_t>(length, rec.size);
  if (n > 0) {
    if (!buffer) {
      b->Fail(ErrIO, id);
      return false;
    }
    std::memcpy(buffer, rec.data(), n);
  }
  return true;
}

}  // namespace

void GetTQBObjDescr(std::int32_t h1, std::int32_t h2, TOID id, std::uint8_t& kind, std::uint8_t& cls) {
  Guard g(detail::KernelMutex());
  kind = cls = 0;
  Base* b = FindBase(h1, h2);
  if (!b) return;
  Slot* rec = FindRec(b, id);
  if (!rec) return;
  kind = rec->kind;
  cls = rec->cls;
}

bool ChangeUserDescr(std::int32_t h1, std::int32_t h2, TOID id, std::uint8_t cls) {
  Guard g(detail::KernelMutex());
  Base* b = FindBase(h1, h2);
  if (!b || !b->Writable(id)) return false;
  Slot* rec = FindRec(b, id);
  if (!rec) return false;
  if (rec->kind != 9) {
    b->Fail(ErrKindMismatch, id);
    return false;
  }
  ++b->counters.writes;
  if (rec->cls == cls) return true;
  b->Touch(id, *rec);
  rec->cls = cls;
  return true;
}

std::uint32_t GetTQBObjLength(std::int32_t h1, std::int32_t h2, TOID id) {
  Guard g(detail::KernelMutex());
  Base* b = FindBase(h1, h2);
  if (!b) return 0;
  Slot* rec = FindRec(b, id);
  return rec ? rec->size : 0;
}

bool ReadTQBObj(std::int32_t h1, std::int32_t h2, TOID id, std::uint8_t kind, std::uint8_t /*cls*/, void* buffer,
                std::uint32_t length) {
  Guard g(detail::KernelMutex());
  Base* b = FindBase(h1, h2);
  if (!b) return false;
  ++b->counters.reads;
  // The class index is not compared: typed lists read subclass elements with the list's class index.
  Slot* rec = FindRecOfKind(b, id, kind);
  if (!rec) return false;
  return CopyData(b, id, *rec, buffer, length);
}

bool ReadTQBObjWithDescr(std::int32_t h1, std::int32_t h2, TOID id, std::uint8_t& kind, std::uint8_t& cls,
                         std::uint32_t& size, void* buffer, std::uint32_t length) {
  Guard g(detail::KernelMutex());
  kind = cls = 0;
  size = 0;
  Base* b = FindBase(h1, h2);
  if (!b) return false;
  ++b->counters.reads;
  Slot* rec = FindRec(b, id);
  if (!rec) return false;
  kind = rec->kind;
  cls = rec->cls;
  size = rec->size;
  return CopyData(b, id, *rec, buffer, length);
}

bool WriteTQBObj(std::int32_t h1, std::int32_t h2, TOID id, std::uint8_t kind, std::uint8_t /*cls*/,
                 std::uint32_t length, const void* buffer) {
  Guard g(detail::KernelMutex());
  Base* b = FindBase(h1, h2);
  if (!b) return false;
  ++b->counters.writes;
  if (!b->Writable(id)) return false;
  Slot* rec = FindRecOfKind(b, id, kind);
  if (!rec) return false;
  if (length > 0 && !buffer) {
    b->Fail(ErrIO, id);
    return false;
  }
  b->Touch(id, *rec);
  // The stored class index stays, so that ChangeUserDescr holds before and after a rewrite.
  b->records.SetData(*rec, static_cast<const std::uint8_t*>(buffer), length);
  return true;
}

TOID CreateTQBObj(std::int32_t h1, std::int32_t h2, const void* buffer, std::uint8_t kind, std::uint8_t cls,
                  std::uint32_t length) {
  Guard g(detail::KernelMutex());
  Base* b = FindBase(h1, h2);
  if (!b) return NullOid;
  ++b->counters.creates;
  if (!b->Writable()) return NullOid;
  if (b->Injected(testing::Fail::Create)) return NullOid;
  if (length > 0 && !buffer) {
    b->Fail(ErrIO);
    return NullOid;
  }
  // Identifiers never repeat and never have a zero low half (those name in-memory objects).
  std::uint64_t next = b->live.nextId;
  // Above the highest id ever held no record can be in the way; below it (only after SetNextId)
  // ids in use are skipped.
  while (next <= 0xFFFFFFFFu &&
         ((next & 0xFFFF) == 0 || (next <= b->highestId && b->records.Exists(std::uint32_t(next)))))
    ++next;
  if (next > 0xFFFFFFFFu) {
    b->live.nextId = next;
    b->Fail(ErrIO);
    return NullOid;
  }
  TOID id = std::uint32_t(next);
  b->live.nextId = next + 1;
  b->metaDirty = true;
  if (id > b->highestId) b->highestId = id;
  Slot& slot = b->records.At(id);
  b->Touch(id, slot);
  b->records.Assign(id, slot, kind, cls, static_cast<const std::uint8_t*>(buffer), length);
  return id;
}

bool CreateTQBObjAt(std::int32_t h1, std::int32_t h2, TOID id, const void* buffer, std::uint8_t kind, std::uint8_t cls,
                    std::uint32_t length) {
  Guard g(detail::KernelMutex());
  Base* b = FindBase(h1, h2);
  if (!b) return false;
  ++b->counters.creates;
  if (!b->Writable(id)) return false;
  if (OidLow(id) == 0 || b->records.Exists(id) || (length > 0 && !buffer)) {
    b->Fail(ErrIO, id);
    return false;
  }
  // The counter stays above every identifier held, so a later creation cannot meet this one.
  if (std::uint64_t(id) >= b->live.nextId) {
    b->live.nextId = std::uint64_t(id) + 1;
    b->metaDirty = true;
  }
  if (id > b->highestId) b->highestId = id;
  Slot& slot = b->records.At(id);
  b->Touch(id, slot);
  b->records.Assign(id, slot, kind, cls, static_cast<const std::uint8_t*>(buffer), length);
  return true;
}

bool DelTQBObj(std::int32_t h1, std::int32_t h2, TOID id, std::uint8_t kind, std::uint8_t /*cls*/) {
  Guard g(detail::KernelMutex());
  Base* b = FindBase(h1, h2);
  if (!b) return false;
  ++b->counters.deletes;
  if (!b->Writable(id)) return false;
  Slot* rec = FindRecOfKind(b, id, kind);
  if (!rec) return false;
  b->Touch(id, *rec);
  b->records.Erase(id, *rec);
  return true;
}

}  // namespace tq::kernel
