#pragma once
// Whether a stored object of a schema class can be loaded from id, asked before loading it.
#include <cstdint>

#include <tq/base/database.h>
#include <tq/base/kinds.h>
#include <tq/model/schema_table.h>

namespace tq::schema {

// True when a record of the schema class code (or a descendant) whole enough to load is stored at
// id: its kind, class and length in one call to the kernel.
inline bool IsStoredOfClass(d_Database& db, TOID id, std::uint8_t code) {
  if (OidIsNull(id) || OidIsVirtual(id)) return false;
  d_Database::RecordDescr stored;
  if (!db.ReadRecordWithDescr(id, stored, nullptr, 0) || (stored.kind & 0x7F) != kinds::UserObject) return false;
  if (!Inherits(stored.cls & 0x7F, code)) return false;
  return stored.size >= RecordSizeOf(code);
}

}  // namespace tq::schema
