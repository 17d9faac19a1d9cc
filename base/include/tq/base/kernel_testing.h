#pragma once
// Test seams of the kernel store: call counters, failure injection, the next identifier and the
// list of every identifier. Tests, benchmarks and fuzz targets use them; the program never does.
#include <cstdint>
#include <vector>

#include <tq/base/kernel.h>

namespace tq::kernel::testing {

struct Counters {
  std::uint64_t reads = 0, writes = 0, creates = 0, deletes = 0, calls = 0;
};
// Record calls made on the base (reads, writes, creations, deletions) and every call taken.
Counters GetCounters(std::int32_t h1, std::int32_t h2);
// Calls of any kind that reached the kernel, open or not.
std::uint64_t TotalCalls();
void ResetCounters(std::int32_t h1, std::int32_t h2);
// Save: the next SaveTQBase; Keep: the next KeepTQBase; Create: the next CreateTQBObj;
// CreateBase (an addition): the next CreateTQBase.
enum class Fail { Save, Keep, Create, CreateBase };
// The next operation of that kind fails as an I/O error would (last error ErrInjected).
void FailNext(Fail what);
// The next identifier CreateTQBObj will try to give (never below the highest one in use).
void SetNextId(std::int32_t h1, std::int32_t h2, TOID next);
// Every identifier of the base, in increasing order (an addition: lets checks read every record).
std::vector<TOID> RecordIds(std::int32_t h1, std::int32_t h2);
// The pages of record slots the base holds, and the ids it counts as changed since the last save.
std::size_t RecordPages(std::int32_t h1, std::int32_t h2);
std::size_t ChangedIdCount(std::int32_t h1, std::int32_t h2);
// Gives back to the system the record pages that closed bases left for reuse, so that a measure of
// memory sees what a base takes afresh.
void ReleaseCachedMemory();

}  // namespace tq::kernel::testing
