#pragma once
// Records read ahead: an object that must know the kinds of the records its parts own reads them
// with their descriptors in that one call, and the parts' loads that follow take them instead of
// asking the kernel again. The records are held only while the owner loads (Scope):
// nothing is written meanwhile, so a record taken is the stored one. A record not held (dropped, or
// pushed out by a nested load) is simply read again.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include <tq/base/database.h>

namespace tq::records_ahead {

struct Held {
  const d_Database* db = nullptr;
  TOID id = NullOid;
  d_Database::RecordDescr descr;
  // Short records only: a longer one is read again whole.
  std::uint8_t data[256];
};

inline std::array<Held, 8>& Slots() {
  thread_local std::array<Held, 8> slots;
  return slots;
}
inline std::size_t& NextSlot() {
  thread_local std::size_t next = 0;
  return next;
}

// Reads the record of id with its descriptor in one call and holds it; false (nothing held) when it
// does not read.
inline bool Read(d_Database& db, TOID id, d_Database::RecordDescr& descr) {
  Held& h = Slots()[NextSlot()++ % Slots().size()];
  h.db = nullptr;
  if (!db.ReadRecordWithDescr(id, h.descr, h.data, sizeof h.data)) return false;
  h.db = &db;
  h.id = id;
  descr = h.descr;
  return true;
}

// The bytes of the record held for id in db when it is of that kind and held whole (descr.size of
// them), where they are held: the caller reads them before anything else is read ahead, so that a
// short text is not copied once more on its way to its object. Sets descr to its descriptor and
// lets it go; nullptr when there is none.
inline const std::uint8_t* Take(const d_Database& db, TOID id, std::uint8_t kind, d_Database::RecordDescr& descr) {
  if (OidIsNull(id)) return nullptr;
  for (Held& h : Slots()) {
    if (h.db != &db || h.id != id) continue;
    if (h.descr.kind != kind || h.descr.size > sizeof h.data) return nullptr;
    descr = h.descr;
    h.db = nullptr;
    return h.data;
  }
  return nullptr;
}

inline void DropAll() {
  for (Held& h : Slots()) h.db = nullptr;
}

// Drops every record held when it goes out of scope.
struct Scope {
  Scope() = default;
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
  ~Scope() { DropAll(); }
};

}  // namespace tq::records_ahead
