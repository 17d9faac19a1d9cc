#pragma once
// Every record of an open base with its bytes, for tests that show an operation left a base as it
// was (or changed only what it should).
#include <cstdint>
#include <map>
#include <vector>

#include <tq/base/database.h>

namespace tq::testing {

using RecordSnapshot = std::map<TOID, std::vector<std::uint8_t>>;
RecordSnapshot SnapshotRecords(d_Database& db);

}  // namespace tq::testing
