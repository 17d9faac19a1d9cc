#pragma once
// A node's record read together with its descriptor when the node's kind is asked (before the node
// is made), held for the node's own load so that the load does not ask the kernel again. One record
// is held at a time, for the moment between the question and the load: every holder drops it when
// it is done, so a record written later is never taken from here.
#include <cstdint>

#include <tq/base/database.h>

namespace tq::expr_detail {

// Reads the record of id (its kind, node kind, size and data) in one call and holds it; false, with
// nothing held, when there is no such record. A record held for id already is not read again.
bool ReadAhead(d_Database* db, TOID id, d_Database::RecordDescr& descr);
// Copies at most length bytes of the node record held for id into buffer, sets size to its whole
// size and drops it; false when none is held for id in db (or it is no node's, or longer than what
// is held).
bool TakeAhead(const d_Database* db, TOID id, void* buffer, std::uint32_t length, std::uint32_t& size);
// Drops what is held.
void DropAhead();
// The node record of id into buffer (at most length bytes) with its whole size: as read ahead, else
// read with its descriptor in one call; false when neither gives a node's record, for the caller to
// read it the usual way.
bool ReadNodeRecordSized(d_Database* db, TOID id, void* buffer, std::uint32_t length, std::uint32_t& size);

// Drops what is held when it goes out of scope.
struct AheadScope {
  AheadScope() = default;
  AheadScope(const AheadScope&) = delete;
  AheadScope& operator=(const AheadScope&) = delete;
  ~AheadScope() { DropAhead(); }
};

}  // namespace tq::expr_detail
