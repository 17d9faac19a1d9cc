#pragma once
// The file format of a base: one SQLite file with a `records` table and a `meta` table. The kernel
// keeps the whole working state in memory; these routines only read a whole file, write a set of
// changed rows in one transaction, and write a whole state into a new file.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace tq::kernel::detail {

struct Rec {
  std::uint8_t kind = 0;
  std::uint8_t cls = 0;
  std::vector<std::uint8_t> data;  // always uncompressed in memory
};

using RecordMap = std::unordered_map<std::uint32_t, Rec>;

struct Meta {
  std::uint64_t nextId = 1;  // up to 2^32, which means "exhausted"
  std::uint32_t golIndex = 0;
  std::uint32_t versionIndex = 0;
  std::uint32_t projectIndex = 0;
  bool codedStrings = false;
  std::uint32_t deletedCount = 0;
  std::int64_t generation = 0;
};

// One row to write: rec null means the row is deleted.
struct RowChange {
  std::uint32_t id;
  const Rec* rec;
};

// Results are the kernel's error codes (ErrNone on success).

// Reads every row of the file and checks each of them. writable: the connection may roll back a
// journal left by a crash.
std::int32_t LoadFile(const std::string& path, bool writable, RecordMap& records, Meta& meta);

// Reads the generation stored in the file.
std::int32_t ReadGeneration(const std::string& path, std::int64_t& generation);

// Writes the changed rows and the meta values in one transaction, after checking that the file's
// generation is still expectedGeneration. meta.generation is what the file holds afterwards.
std::int32_t SaveChanges(const std::string& path, std::int64_t expectedGeneration,
                         const std::vector<RowChange>& changes, const Meta& meta, bool compress);

// Writes a whole state into a temporary file beside path, then renames it to path. With
// replace false an existing path is refused.
std::int32_t WriteNewFile(const std::string& path, const RecordMap& records, const Meta& meta, bool compress,
                          bool replace);

// Records larger than this are compressed when compression is on and it makes them smaller.
inline constexpr std::size_t CompressThreshold = 1024;
inline constexpr std::uint32_t ApplicationId = 0x54514231;  // "TQB1"
inline constexpr std::int32_t FormatVersion = 1;

}  // namespace tq::kernel::detail
