// The kernel store against the same I/O done directly on SQLite, for bases of 10^3 to 10^6 records
// of 64 bytes: open (against one SELECT of all rows), reading records in memory in id order and in
// random order, writing every record and saving (against one transaction that replaces every row),
// saving a few changes, creating and saving (against one transaction of inserts into an empty file),
// keeping a copy (against the same inserts), and the memory the open base holds per record. Both
// sides open their connections without SQLite's mutex, as the kernel does.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <tq/base/kernel.h>
#include <tq/base/kernel_testing.h>
#include <tq/testing/temp_dir.h>

namespace {

using namespace tq::kernel;

// A scratch folder, removed at exit.
const std::string& Dir() {
  static const tq::testing::TempDir dir("tqbench");
  return dir.path();
}

std::string Record(std::int64_t i) {
  std::string s(64, '\0');
  for (std::size_t k = 0; k < s.size(); ++k) s[k] = char('a' + (i + std::int64_t(k)) % 26);
  return s;
}

// A saved base of n records of 64 bytes, made once per size.
std::string BaseOf(std::int64_t n) {
  std::string path = Dir() + "/base" + std::to_string(n) + ".tqb";
  if (std::filesystem::exists(path)) return path;
  if (!CreateTQBase(path)) abort();
  std::int32_t h1, h2;
  OpenTQBase(path, h1, h2);
  for (std::int64_t i = 0; i < n; ++i) {
    std::string r = Record(i);
    CreateTQBObj(h1, h2, r.data(), 3, 0, 64);
  }
  if (!SaveTQBase(h1, h2)) abort();
  CloseTQBase(h1, h2);
  return path;
}

void Check(int rc, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "%s: %d\n", what, rc);
    abort();
  }
}

sqlite3* OpenDirect(const std::string& path, int flags) {
  sqlite3* db = nullptr;
  Check(sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr), "open");
  Check(sqlite3_exec(db, "PRAGMA synchronous=FULL; PRAGMA journal_mode=DELETE;", nullptr, nullptr, nullptr), "pragmas");
  return db;
}

// One transaction that runs sql (an INSERT with the id and the data as its parameters) for ids 2 to
// n + 1, each with the 64 bytes of r.
void RowsInOneTxn(sqlite3* db, const char* sql, std::int64_t n, const std::string& r) {
  Check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), "begin");
  sqlite3_stmt* st = nullptr;
  Check(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), "prepare");
  for (std::int64_t i = 0; i < n; ++i) {
    sqlite3_reset(st);
    sqlite3_bind_int64(st, 1, i + 2);
    sqlite3_bind_blob(st, 2, r.data(), 64, SQLITE_STATIC);
    Check(sqlite3_step(st), "step");
  }
  sqlite3_finalize(st);
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
}

// --- open -----------------------------------------------------------------------------------------

// Opens the base at path once per iteration; only the open is timed.
void TimeOpens(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    std::int32_t h1, h2;
    OpenTQBase(path, h1, h2);
    if (h1 < 0) abort();
    state.PauseTiming();
    CloseTQBase(h1, h2);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_KernelOpen(benchmark::State& state) { TimeOpens(state, BaseOf(state.range(0))); }

void BM_SqliteSelectAll(benchmark::State& state) {
  std::string path = BaseOf(state.range(0));
  for (auto _ : state) {
    sqlite3* db = nullptr;
    Check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr), "open");
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(db, "SELECT id, kind, cls, flags, data FROM records", -1, &st, nullptr), "prepare");
    std::size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      bytes += std::size_t(sqlite3_column_int64(st, 0) + sqlite3_column_int(st, 1) + sqlite3_column_int(st, 2) +
                           sqlite3_column_int(st, 3));
      const void* p = sqlite3_column_blob(st, 4);
      bytes += std::size_t(sqlite3_column_bytes(st, 4));
      benchmark::DoNotOptimize(p);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// What the checks of open cost: the same base in the format without checksums (open verifies none),
// and SQLite's structure check alone.
std::string NoChecksumsBaseOf(std::int64_t n) {
  std::string path = Dir() + "/nocrc" + std::to_string(n) + ".tqb";
  if (std::filesystem::exists(path)) return path;
  // Written as the kernel writes a file: one transaction, rows in id order.
  sqlite3* db = OpenDirect(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  std::string sql = "ATTACH '" + BaseOf(n) + "' AS src; PRAGMA application_id=" + std::to_string(0x54514231) +
                    "; PRAGMA user_version=1; BEGIN;"
                    " CREATE TABLE records(id INTEGER PRIMARY KEY, kind INTEGER NOT NULL, cls INTEGER NOT NULL,"
                    " flags INTEGER NOT NULL, data BLOB NOT NULL);"
                    " CREATE TABLE meta(key TEXT PRIMARY KEY, value INTEGER);"
                    " INSERT INTO records SELECT id, kind, cls, flags, data FROM src.records ORDER BY id;"
                    " INSERT INTO meta SELECT key, value FROM src.meta; COMMIT;";
  Check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), "copy without checksums");
  sqlite3_close(db);
  return path;
}

void BM_KernelOpenNoChecksums(benchmark::State& state) { TimeOpens(state, NoChecksumsBaseOf(state.range(0))); }

void BM_SqliteQuickCheck(benchmark::State& state) {
  std::string path = BaseOf(state.range(0));
  for (auto _ : state) {
    sqlite3* db = nullptr;
    Check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr), "open");
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &st, nullptr), "prepare");
    if (sqlite3_step(st) != SQLITE_ROW) abort();
    benchmark::DoNotOptimize(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same SELECT, keeping every row in memory as any reader that serves records later must
// (shown beside the bare SELECT, for what holding the records costs).
void BM_SqliteSelectAllKeep(benchmark::State& state) {
  std::string path = BaseOf(state.range(0));
  struct Row {
    std::int64_t id;
    int kind, cls;
    std::vector<std::uint8_t> data;
  };
  for (auto _ : state) {
    std::vector<Row> rows;
    sqlite3* db = nullptr;
    Check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr), "open");
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(db, "SELECT id, kind, cls, flags, data FROM records", -1, &st, nullptr), "prepare");
    while (sqlite3_step(st) == SQLITE_ROW) {
      const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, 4));
      std::size_t n = std::size_t(sqlite3_column_bytes(st, 4));
      rows.push_back({sqlite3_column_int64(st, 0), sqlite3_column_int(st, 1), sqlite3_column_int(st, 2),
                      std::vector<std::uint8_t>(p, p + n)});
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    benchmark::DoNotOptimize(rows.data());
    state.PauseTiming();
    rows = {};
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// --- reading records in memory ---------------------------------------------------------------------

// Every record read once per iteration, in stored order or shuffled.
void ReadEveryRecord(benchmark::State& state, bool shuffled) {
  std::string path = BaseOf(state.range(0));
  std::int32_t h1, h2;
  OpenTQBase(path, h1, h2);
  std::vector<tq::TOID> ids = testing::RecordIds(h1, h2);
  if (shuffled) std::shuffle(ids.begin(), ids.end(), std::mt19937(20261219));
  char buf[64];
  for (auto _ : state) {
    for (tq::TOID id : ids) {
      bool ok = ReadTQBObj(h1, h2, id, 3, 0, buf, sizeof buf);
      benchmark::DoNotOptimize(ok);
      benchmark::DoNotOptimize(buf);
    }
  }
  CloseTQBase(h1, h2);
  state.SetItemsProcessed(state.iterations() * std::int64_t(ids.size()));
}

void BM_KernelRead(benchmark::State& state) { ReadEveryRecord(state, false); }

// --- writing every record and saving ---------------------------------------------------------------

void BM_KernelWriteAllSave(benchmark::State& state) {
  std::string path = BaseOf(state.range(0));
  std::int32_t h1, h2;
  OpenTQBase(path, h1, h2);
  std::vector<tq::TOID> ids = testing::RecordIds(h1, h2);
  ids.erase(ids.begin());  // not the root list
  std::string r = Record(7);
  for (auto _ : state) {
    r[0] ^= 1;
    for (tq::TOID id : ids) WriteTQBObj(h1, h2, id, 3, 0, 64, r.data());
    if (!SaveTQBase(h1, h2)) abort();
  }
  CloseTQBase(h1, h2);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SqliteReplaceAllTxn(benchmark::State& state) {
  std::string path = Dir() + "/direct-replace" + std::to_string(state.range(0)) + ".tqb";
  std::filesystem::copy_file(BaseOf(state.range(0)), path, std::filesystem::copy_options::overwrite_existing);
  std::string r = Record(7);
  for (auto _ : state) {
    r[0] ^= 1;
    sqlite3* db = OpenDirect(path, SQLITE_OPEN_READWRITE);
    // The file's rows carry a checksum: the same number of bytes is stored, a constant not computed.
    RowsInOneTxn(db, "INSERT OR REPLACE INTO records(id, kind, cls, flags, data, crc) VALUES(?,3,0,0,?,3735928559)",
                 state.range(0), r);
    sqlite3_close(db);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// --- creating records and saving ---------------------------------------------------------------------

void BM_KernelCreateSave(benchmark::State& state) {
  std::string path = Dir() + "/create.tqb";
  std::string r = Record(3);
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(path);
    if (!CreateTQBase(path)) abort();
    std::int32_t h1, h2;
    OpenTQBase(path, h1, h2);
    state.ResumeTiming();
    for (std::int64_t i = 0; i < state.range(0); ++i) CreateTQBObj(h1, h2, r.data(), 3, 0, 64);
    if (!SaveTQBase(h1, h2)) abort();
    state.PauseTiming();
    CloseTQBase(h1, h2);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SqliteInsertTxn(benchmark::State& state) {
  std::string path = Dir() + "/direct-insert.db";
  std::string r = Record(3);
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(path);
    {
      sqlite3* db = OpenDirect(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
      Check(sqlite3_exec(db,
                         "CREATE TABLE records(id INTEGER PRIMARY KEY, kind INTEGER NOT NULL, cls INTEGER NOT NULL,"
                         " flags INTEGER NOT NULL, data BLOB NOT NULL)",
                         nullptr, nullptr, nullptr),
            "schema");
      sqlite3_close(db);
    }
    state.ResumeTiming();
    sqlite3* db = OpenDirect(path, SQLITE_OPEN_READWRITE);
    RowsInOneTxn(db, "INSERT INTO records(id, kind, cls, flags, data) VALUES(?,3,0,0,?)", state.range(0), r);
    sqlite3_close(db);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same reads in an order that no cache line or hash bucket sequence helps with.
void BM_KernelReadRandom(benchmark::State& state) { ReadEveryRecord(state, true); }

// --- saving a few changes in a large base ------------------------------------------------------------

// Ten writes and a Save: the cost must follow the ten rows, not the base.
void BM_KernelSaveFew(benchmark::State& state) {
  std::string path = Dir() + "/few" + std::to_string(state.range(0)) + ".tqb";
  std::filesystem::copy_file(BaseOf(state.range(0)), path, std::filesystem::copy_options::overwrite_existing);
  std::int32_t h1, h2;
  OpenTQBase(path, h1, h2);
  std::vector<tq::TOID> ids = testing::RecordIds(h1, h2);
  std::string r = Record(5);
  std::uint64_t round = 0;
  for (auto _ : state) {
    r[0] ^= 1;
    for (std::uint64_t i = 0; i < 10; ++i)
      WriteTQBObj(h1, h2, ids[1 + (round * 7919 + i * 104729) % (ids.size() - 1)], 3, 0, 64, r.data());
    if (!SaveTQBase(h1, h2)) abort();
    ++round;
  }
  CloseTQBase(h1, h2);
  state.counters["records"] = double(state.range(0));
}

// --- keeping a copy ------------------------------------------------------------------------------------

// The whole state written to a new file, against the same rows inserted into an empty file.
void BM_KernelKeep(benchmark::State& state) {
  std::string path = BaseOf(state.range(0));
  std::string copy = Dir() + "/keep.tqb";
  std::int32_t h1, h2;
  OpenTQBase(path, h1, h2);
  for (auto _ : state) {
    if (!KeepTQBase(h1, h2, copy)) abort();
  }
  CloseTQBase(h1, h2);
  std::filesystem::remove(copy);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// --- memory held per record -------------------------------------------------------------------------------

// Resident bytes of the process, after giving the heap's free memory back: what an open base holds
// whether it came from malloc or straight from the system.
std::size_t HeapInUse() {
  testing::ReleaseCachedMemory();
  malloc_trim(0);
  long pages = 0, resident = 0;
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f || std::fscanf(f, "%ld %ld", &pages, &resident) != 2) abort();
  std::fclose(f);
  return std::size_t(resident) * std::size_t(sysconf(_SC_PAGESIZE));
}

// Resident bytes per record that an open base holds, after open (from the file) and after creating
// the same records and saving them. Timing is not the figure here: the counters are.
void BM_KernelMemory(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  std::string path = BaseOf(n);
  std::string fresh = Dir() + "/memory.tqb";
  std::string r = Record(3);
  double afterOpen = 0, afterCreate = 0;
  for (auto _ : state) {
    std::size_t before = HeapInUse();
    std::int32_t h1, h2;
    OpenTQBase(path, h1, h2);
    afterOpen = (double(HeapInUse()) - double(before)) / double(n);
    CloseTQBase(h1, h2);

    std::filesystem::remove(fresh);
    if (!CreateTQBase(fresh)) abort();
    before = HeapInUse();
    OpenTQBase(fresh, h1, h2);
    for (std::int64_t i = 0; i < n; ++i) CreateTQBObj(h1, h2, r.data(), 3, 0, 64);
    if (!SaveTQBase(h1, h2)) abort();
    afterCreate = (double(HeapInUse()) - double(before)) / double(n);
    CloseTQBase(h1, h2);
  }
  std::filesystem::remove(fresh);
  state.counters["bytes_open"] = afterOpen;
  state.counters["bytes_created"] = afterCreate;
}

// On a shared machine the least of several repetitions is the figure least disturbed by others:
// run with --benchmark_repetitions=N to get it beside mean and median.
double Least(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
#define SIZES RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Least)
BENCHMARK(BM_KernelOpen)->SIZES;
BENCHMARK(BM_KernelOpenNoChecksums)->SIZES;
BENCHMARK(BM_SqliteQuickCheck)->SIZES;
BENCHMARK(BM_SqliteSelectAll)->SIZES;
BENCHMARK(BM_SqliteSelectAllKeep)->SIZES;
BENCHMARK(BM_KernelRead)->SIZES;
BENCHMARK(BM_KernelReadRandom)->SIZES;
BENCHMARK(BM_KernelWriteAllSave)->SIZES;
BENCHMARK(BM_SqliteReplaceAllTxn)->SIZES;
BENCHMARK(BM_KernelCreateSave)->SIZES;
BENCHMARK(BM_SqliteInsertTxn)->SIZES;
BENCHMARK(BM_KernelSaveFew)->SIZES;
BENCHMARK(BM_KernelKeep)->SIZES;
BENCHMARK(BM_KernelMemory)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
