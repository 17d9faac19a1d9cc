/*
 * Copies every record that the kernel lists for the base into a map from object id to raw bytes,
 * without interpreting them.
 */
#include <tq/testing/record_snapshot.h>

#include <tq/base/kernel.h>

namespace tq::testing {

RecordSnapshot SnapshotRecords(d_Database& db) {
  RecordSnapshot out;
  for (TOID id : kernel::ListTQBObjIds(db.Handle1(), db.Handle2())) {
    std::vector<std::uint8_t> bytes(db.GetRecordLength(id));
    db.ReadRecord(nullptr, id, db.GetKind(id), 0, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    out[id] = std::move(bytes);
  }
  return out;
}

}  // namespace tq::testing
