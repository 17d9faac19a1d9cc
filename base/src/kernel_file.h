#pragma once
// The file format of a base: one SQLite file with a `records` table and a `meta` table. The kernel
// keeps the whole working state in memory; these routines only read a whole file, write a set of
// changed rows in one transaction, and write a whole state into a new file.
#include <cstdint>
#include <string>
#include <vector>

#include "record_table.h"

namespace tq::kernel::detail {

inline constexpr std::uint32_t ApplicationId = 0x54514231;  // "TQB1"
inline constexpr std::int32_t FormatVersion = 2;
// Bases written before records had checksums; they open, and their next Save upgrades them.
inline constexpr std::int32_t FormatNoChecksums = 1;

struct Meta {
  std::uint64_t nextId = 1;  // up to 2^32, which means "exhausted"
  std::uint32_t golIndex = 0;
  std::uint32_t versionIndex = 0;
  std::uint32_t projectIndex = 0;
  bool codedStrings = false;
  std::uint32_t deletedCount = 0;
  std::int64_t generation = 0;
  // The format of the file (its user_version, not a meta row): FormatNoChecksums or FormatVersion.
  std::int32_t format = FormatVersion;
};

// One row to write: rec null means the row is deleted; inFile tells whether the file holds the row.
struct RowChange {
  std::uint32_t id;
  const Slot* rec;
  bool inFile = true;
};

// Results are the kernel's error codes (ErrNone on success).

// Checks the file's structure, then reads every row of the file into records (which must be empty)
// and checks each of them against its checksum. writable: the connection may roll back a journal
// left by a crash. badId: the record found damaged, when one was; why: the reason of a refusal, in
// words a person can act on.
std::int32_t LoadFile(const std::string& path, bool writable, RecordTable& records, Meta& meta, std::uint32_t& badId,
                      std::string& why);

// Writes the changed rows and the meta values in one transaction, after checking that the file's
// generation and format are still those read at open. meta.generation is what the file holds
// afterwards. A file of the format without checksums gets their column in the same transaction and
// becomes the current format: the caller then passes every row.
std::int32_t SaveChanges(const std::string& path, std::int64_t expectedGeneration, std::int32_t expectedFormat,
                         const std::vector<RowChange>& changes, const Meta& meta, bool compress);

// Writes a whole state into a temporary file beside path, then renames it to path. With
// replace false an existing path is refused.
std::int32_t WriteNewFile(const std::string& path, const RecordTable& records, const Meta& meta, bool compress,
                          bool replace);

// Removes the temporary files (and their journals) that copies to path killed midway left beside
// it; those of a copy still being written stay.
void RemoveStaleTemps(const std::string& path);

// Records larger than this are compressed when compression is on and it makes them smaller.
inline constexpr std::size_t CompressThreshold = 1024;

// The checksum of a record: CRC-32 (zlib's) of its identifier (4 bytes, little-endian), kind, class
// index and uncompressed data, so that a row moved to another id or given another kind is caught too.
std::uint32_t RecordCrc(std::uint32_t id, std::uint8_t kind, std::uint8_t cls, const std::uint8_t* data, std::size_t n);

}  // namespace tq::kernel::detail
