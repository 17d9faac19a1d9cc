// The record operations of an open base.
#include <algorithm>
#include <cstring>

#include <tq/base/kernel.h>

#include "kernel_state.h"

namespace tq::kernel {
namespace {

bool SameKind(std::uint8_t stored, std::uint8_t asked) {
  // Binary memos are read under either of their two kind codes.
  auto norm = [](std::uint8_t k) { return k == 22 ? std::uint8_t(15) : k; };
  return norm(stored) == norm(asked);
}

}  // namespace

using detail::Base;
using detail::FindBase;
using detail::Rec;
using Guard = std::lock_guard<std::mutex>;

void GetTQBObjDescr(std::int32_t h1, std::int32_t h2, TOID id, std::uint8_t& kind, std::uint8_t& cls) {
  Guard g(detail::KernelMutex());
  kind = cls = 0;
  Base* b = FindBase(h1, h2);
  if (!b) return;
  auto it = b->records.find(id);
  if (it == b->records.end()) {
    b->Fail(ErrNoObject, id);
    return;
  }
  kind = it->second.kind;
  cls = it->second.cls;
}

bool ChangeUserDescr(std::int32_t h1, std::int32_t h2, TOID id, std::uint8_t cls) {
  Guard g(detail::KernelMutex());
  Base* b = FindBase(h1, h2);
  if (!b) return false;
  if (b->readOnly) {
    b->Fail(ErrReadOnly, id);
    return false;
  }
  auto it = b->records.find(id);
  if (it == b->records.end()) {
    b->Fail(ErrNoObject, id);
    return false;
  }
  if (it->second.kind != 9) {
    b->Fail(ErrKindMismatch, id);
    return false;
  }
  ++b->counters.writes;
  if (it->second.cls == cls) return true;
  b->Touch(id);
  it->second.cls = cls;
  return true;
}

std::uint32_t GetTQBObjLength(std::int32_t h1, std::int32_t h2, TOID id) {
  Guard g(detail::KernelMutex());
  Base* b = FindBase(h1, h2);
  if (!b) return 0;
  auto it = b->records.find(id);
  if (it == b->records.end()) {
    b->Fail(ErrNoObject, id);
    return 0;
  }
  return std::uint32_t(it->second.data.size());
}

bool ReadTQBObj(std::int32_t h1, std::int32_t h2, TOID id, std::uint8_t kind, std::uint8_t /*cls*/, void* buffer,
                std::uint32_t length) {
  Guard g(detail::KernelMutex());
  Base* b = FindBase(h1, h2);
  if (!b) return false;
  ++b->counters.reads;
  auto it = b->records.find(id);
  if (it == b->records.end()) {
    b->Fail(ErrNoObject, id);
    return false;
  }
  // The class index is not compared: typed lists read subclass elements with the list's class index.
  if (!SameKind(it->second.kind, kind)) {
    b->Fail(ErrKindMismatch, id);
    return false;
  }
  std::size_t n = std::min<std::size_t>(length, it->second.data.size());
  if (n > 0) {
    if (!buffer) {
      b->Fail(ErrIO, id);
      return false;
    }
    std::memcpy(buffer, it->second.data.data(), n);
  }
  return true;
}

bool WriteTQBObj(std::int32_t h1, std::int32_t h2, TOID id, std::uint8_t kind, std::uint8_t /*cls*/,
                 std::uint32_t length, const void* buffer) {
  Guard g(detail::KernelMutex());
  Base* b = FindBase(h1, h2);
  if (!b) return false;
  ++b->counters.writes;
  if (b->readOnly) {
    b->Fail(ErrReadOnly, id);
    return false;
  }
  auto it = b->records.find(id);
  if (it == b->records.end()) {
    b->Fail(ErrNoObject, id);
    return false;
  }
  if (!SameKind(it->second.kind, kind)) {
    b->Fail(ErrKindMismatch, id);
    return false;
  }
  if (length > 0 && !buffer) {
    b->Fail(ErrIO, id);
    return false;
  }
  b->Touch(id);
  // The stored class index stays, so that ChangeUserDescr holds before and after a rewrite.
  const auto* p = static_cast<const std::uint8_t*>(buffer);
  it->second.data.assign(p, p + length);
  return true;
}

TOID CreateTQBObj(std::int32_t h1, std::int32_t h2, const void* buffer, std::uint8_t kind, std::uint8_t cls,
                  std::uint32_t length) {
  Guard g(detail::KernelMutex());
  Base* b = FindBase(h1, h2);
  if (!b) return NullOid;
  ++b->counters.creates;
  if (b->readOnly) {
    b->Fail(ErrReadOnly);
    return NullOid;
  }
  if (detail::TakeInjectedFailure(testing::Fail::Create)) {
    b->Fail(ErrInjected);
    return NullOid;
  }
  if (length > 0 && !buffer) {
    b->Fail(ErrIO);
    return NullOid;
  }
  // Identifiers never repeat and never have a zero low half (those name in-memory objects).
  std::uint64_t next = b->live.nextId;
  // Above the highest id ever held no record can be in the way; below it (only after SetNextId)
  // ids in use are skipped.
  while (next <= 0xFFFFFFFFu &&
         ((next & 0xFFFF) == 0 || (next <= b->highestId && b->records.count(std::uint32_t(next)))))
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
  b->Touch(id);
  Rec& rec = b->records.try_emplace(id).first->second;
  rec.kind = kind;
  rec.cls = cls;
  const auto* p = static_cast<const std::uint8_t*>(buffer);
  rec.data.assign(p, p + length);
  return id;
}

bool DelTQBObj(std::int32_t h1, std::int32_t h2, TOID id, std::uint8_t kind, std::uint8_t /*cls*/) {
  Guard g(detail::KernelMutex());
  Base* b = FindBase(h1, h2);
  if (!b) return false;
  ++b->counters.deletes;
  if (b->readOnly) {
    b->Fail(ErrReadOnly, id);
    return false;
  }
  auto it = b->records.find(id);
  if (it == b->records.end()) {
    b->Fail(ErrNoObject, id);
    return false;
  }
  if (!SameKind(it->second.kind, kind)) {
    b->Fail(ErrKindMismatch, id);
    return false;
  }
  b->Touch(id);
  b->records.erase(id);
  return true;
}

}  // namespace tq::kernel
