#include "kernel_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <random>

#include <tq/base/kernel.h>
#include <tq/base/oid.h>
#include <tq/base/record_codec.h>
#include <tq/base/texts.h>

namespace tq::kernel::detail {
namespace {

// The journal mode must stay DELETE: a raw copy of a base must be the whole base, which a -wal file
// beside it would break. FULL makes every commit durable before Save reports success.
constexpr const char* kPragmas = "PRAGMA synchronous=FULL; PRAGMA journal_mode=DELETE;";
constexpr int kBusyMs = 2000;

std::int32_t MapRc(int rc) {
  switch (rc & 0xff) {
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_NOMEM:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_PROTOCOL: return ErrIO;
    default: return ErrBadFile;
  }
}

class Db {
 public:
  Db() = default;
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  ~Db() { Close(); }

  int Open(const std::string& path, int flags) {
    // Each connection lives inside one kernel call, under the kernel's lock: SQLite's own mutex
    // would only cost time.
    int rc = sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_busy_timeout(db_, kBusyMs);
      sqlite3_extended_result_codes(db_, 1);
    }
    return rc;
  }
  int Close() {
    int rc = SQLITE_OK;
    if (db_) rc = sqlite3_close(db_);
    db_ = nullptr;
    return rc;
  }
  int Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
  sqlite3* get() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

class Stmt {
 public:
  Stmt() = default;
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  ~Stmt() { sqlite3_finalize(st_); }
  int Prepare(Db& db, const char* sql) { return sqlite3_prepare_v2(db.get(), sql, -1, &st_, nullptr); }
  sqlite3_stmt* get() const { return st_; }

 private:
  sqlite3_stmt* st_ = nullptr;
};

// Reads one integer pragma.
int PragmaInt(Db& db, const char* sql, std::int64_t& value) {
  Stmt st;
  int rc = st.Prepare(db, sql);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_step(st.get());
  if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? SQLITE_CORRUPT : rc;
  value = sqlite3_column_int64(st.get(), 0);
  return SQLITE_OK;
}

// A stored row holds its data as is (flags 0) or as a 4-byte little-endian length and a zlib stream
// (flags 1).
constexpr std::int64_t kFlagCompressed = 1;
constexpr std::size_t kMaxRecord = std::size_t{1} << 30;

bool Decompress(const std::uint8_t* p, std::size_t n, std::vector<std::uint8_t>& out) {
  if (n < 4) return false;
  std::uint32_t len =
      std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
  // zlib never expands more than about 1032 to 1; a larger claim is damage, not data.
  if (len > kMaxRecord || len > (n - 4) * 1032 + 64) return false;
  out.resize(len);
  uLongf dest = len;
  std::uint8_t dummy = 0;
  int zrc = uncompress(len ? out.data() : &dummy, &dest, p + 4, uLong(n - 4));
  return zrc == Z_OK && dest == len;
}

// Gives the bytes to store for rec and their flags; buf holds compressed bytes when used.
std::int64_t Encode(const Slot& rec, bool compress, std::vector<std::uint8_t>& buf, const std::uint8_t*& p,
                    std::size_t& n) {
  p = rec.data();
  n = rec.size;
  if (!compress || n <= CompressThreshold) return 0;
  uLongf bound = compressBound(uLong(n));
  buf.resize(4 + bound);
  if (compress2(buf.data() + 4, &bound, rec.data(), uLong(n), Z_DEFAULT_COMPRESSION) != Z_OK) return 0;
  if (4 + bound >= n) return 0;  // only when it makes the record smaller
  std::uint32_t len = std::uint32_t(n);
  for (int i = 0; i < 4; ++i) buf[i] = std::uint8_t(len >> (8 * i));
  p = buf.data();
  n = 4 + bound;
  return kFlagCompressed;
}

std::uint32_t Crc(const Slot& rec, std::uint32_t id) { return RecordCrc(id, rec.kind, rec.cls, rec.data(), rec.size); }

int BindData(sqlite3_stmt* st, int col, const std::uint8_t* p, std::size_t n) {
  // A null pointer would bind NULL, which the NOT NULL column refuses: bind an empty blob instead.
  if (n == 0) return sqlite3_bind_zeroblob(st, col, 0);
  return sqlite3_bind_blob64(st, col, p, n, SQLITE_STATIC);
}

// Rows go in increasing id order: the B-tree then fills pages in sequence instead of splitting
// them all over the file.
int WriteRows(Db& db, std::vector<RowChange> changes, bool compress) {
  auto byId = [](const RowChange& a, const RowChange& b) { return a.id < b.id; };
  if (!std::is_sorted(changes.begin(), changes.end(), byId)) std::sort(changes.begin(), changes.end(), byId);
  Stmt put, add, del;
  int rc = put.Prepare(db, "INSERT OR REPLACE INTO records(id, kind, cls, flags, data, crc) VALUES(?,?,?,?,?,?)");
  if (rc != SQLITE_OK) return rc;
  rc = add.Prepare(db, "INSERT INTO records(id, kind, cls, flags, data, crc) VALUES(?,?,?,?,?,?)");
  if (rc != SQLITE_OK) return rc;
  rc = del.Prepare(db, "DELETE FROM records WHERE id = ?");
  if (rc != SQLITE_OK) return rc;
  std::vector<std::uint8_t> buf;
  // Bindings outlive sqlite3_reset: kind, class index and flags, mostly the same from row to row,
  // are bound again only when they change (per statement; -1 is never a bound value).
  struct Bound {
    int kind = -1, cls = -1;
    std::int64_t flags = -1;
  } boundPut, boundAdd;
  for (const RowChange& c : changes) {
    sqlite3_stmt* st = !c.rec ? del.get() : c.inFile ? put.get() : add.get();
    sqlite3_reset(st);
    sqlite3_bind_int64(st, 1, c.id);
    if (c.rec) {
      const std::uint8_t* p;
      std::size_t n;
      std::int64_t flags = Encode(*c.rec, compress, buf, p, n);
      Bound& b = c.inFile ? boundPut : boundAdd;
      if (b.kind != c.rec->kind) sqlite3_bind_int(st, 2, b.kind = c.rec->kind);
      if (b.cls != c.rec->cls) sqlite3_bind_int(st, 3, b.cls = c.rec->cls);
      if (b.flags != flags) sqlite3_bind_int64(st, 4, b.flags = flags);
      sqlite3_bind_int64(st, 6, Crc(*c.rec, c.id));
      rc = BindData(st, 5, p, n);
      if (rc != SQLITE_OK) return rc;
    }
    rc = sqlite3_step(st);
    if (rc != SQLITE_DONE) return rc;
  }
  return SQLITE_OK;
}

int WriteMeta(Db& db, const Meta& m) {
  Stmt st;
  int rc = st.Prepare(db, "INSERT OR REPLACE INTO meta(key, value) VALUES(?,?)");
  if (rc != SQLITE_OK) return rc;
  const std::pair<const char*, std::int64_t> rows[] = {
      {"next_id", std::int64_t(m.nextId)},
      {"gol_index", m.golIndex},
      {"version_index", m.versionIndex},
      {"project_index", m.projectIndex},
      {"coded_strings", m.codedStrings ? 1 : 0},
      {"deleted_count", m.deletedCount},
      {"generation", m.generation},
  };
  for (const auto& [key, value] : rows) {
    sqlite3_reset(st.get());
    sqlite3_bind_text(st.get(), 1, key, -1, SQLITE_STATIC);
    sqlite3_bind_int64(st.get(), 2, value);
    rc = sqlite3_step(st.get());
    if (rc != SQLITE_DONE) return rc;
  }
  return SQLITE_OK;
}

// Checks the magic number and gives the format, the current one or the one without checksums. why,
// when given, receives the reason of a refusal.
int CheckHeader(Db& db, std::int32_t& format, std::string* why = nullptr) {
  std::int64_t app = 0, ver = 0;
  int rc = PragmaInt(db, "PRAGMA application_id", app);
  if (rc != SQLITE_OK) return rc;
  rc = PragmaInt(db, "PRAGMA user_version", ver);
  if (rc != SQLITE_OK) return rc;
  if (app != std::int32_t(ApplicationId)) {
    if (why) *why = basetext::NotABase;
    return SQLITE_NOTADB;
  }
  if (ver != FormatVersion && ver != FormatNoChecksums) {
    if (why)
      *why = ver > FormatVersion
                 ? std::string(basetext::NewerFormat) + std::to_string(ver) + std::string(basetext::ReadsUpTo) +
                       std::to_string(FormatVersion) + std::string(basetext::FormatEnd)
                 : std::string(basetext::UnknownFormat) + std::to_string(ver) + std::string(basetext::FormatEnd);
    return SQLITE_NOTADB;
  }
  format = std::int32_t(ver);
  return SQLITE_OK;
}

// SQLite's own check of the file's structure (pages, B-trees, free list), without the index
// comparisons of the full check: a file with swapped or lost pages can read as a short, valid-looking
// table, which only this finds. SQLITE_OK and ok false when it found a fault.
int QuickCheck(Db& db, bool& ok) {
  Stmt st;
  int rc = st.Prepare(db, "PRAGMA quick_check(1)");
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_step(st.get());
  if (rc == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(st.get(), 0);
    ok = t != nullptr && std::strcmp(reinterpret_cast<const char*>(t), "ok") == 0;
    return SQLITE_OK;
  }
  if (rc == SQLITE_DONE) {
    ok = false;
    return SQLITE_OK;
  }
  return rc;
}

// Reads the meta table; false when a value is missing or out of its range.
int ReadMeta(Db& db, Meta& m, bool& ok) {
  Stmt st;
  int rc = st.Prepare(db, "SELECT key, value FROM meta");
  if (rc != SQLITE_OK) return rc;
  unsigned seen = 0;
  ok = true;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    if (sqlite3_column_type(st.get(), 0) != SQLITE_TEXT || sqlite3_column_type(st.get(), 1) != SQLITE_INTEGER) {
      ok = false;
      continue;
    }
    std::string key(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0)),
                    std::size_t(sqlite3_column_bytes(st.get(), 0)));
    std::int64_t v = sqlite3_column_int64(st.get(), 1);
    auto u32 = [&](std::uint32_t& out, unsigned bit) {
      if (v < 0 || v > 0xFFFFFFFFll || (seen & bit)) ok = false;
      out = std::uint32_t(v);
      seen |= bit;
    };
    if (key == "next_id") {
      if (v < 1 || v > 0x100000000ll || (seen & 1)) ok = false;
      m.nextId = std::uint64_t(v);
      seen |= 1;
    } else if (key == "gol_index") {
      u32(m.golIndex, 2);
    } else if (key == "version_index") {
      u32(m.versionIndex, 4);
    } else if (key == "project_index") {
      u32(m.projectIndex, 8);
    } else if (key == "coded_strings") {
      if (v != 0 && v != 1) ok = false;
      m.codedStrings = v == 1;
      seen |= 16;
    } else if (key == "deleted_count") {
      u32(m.deletedCount, 32);
    } else if (key == "generation") {
      if (v < 0) ok = false;
      m.generation = v;
      seen |= 64;
    }
  }
  if (rc != SQLITE_DONE) return rc;
  if (seen != 127) ok = false;
  return SQLITE_OK;
}

// badId: the row found damaged, when it has a usable id; why: what is wrong with it.
int ReadRecords(Db& db, const Meta& m, RecordTable& records, bool& ok, std::uint32_t& badId, std::string& why) {
  const bool checksums = m.format != FormatNoChecksums;
  const int columns = checksums ? 6 : 5;
  Stmt st;
  int rc = st.Prepare(db, checksums ? "SELECT id, kind, cls, flags, data, crc FROM records"
                                    : "SELECT id, kind, cls, flags, data FROM records");
  if (rc != SQLITE_OK) return rc;
  ok = true;
  sqlite3_stmt* s = st.get();
  std::vector<std::uint8_t> inflated;
  while (ok && (rc = sqlite3_step(s)) == SQLITE_ROW) {
    // One column fetch each: the values are read on this thread only, while the row is current.
    sqlite3_value* v[6];
    for (int c = 0; c < columns; ++c) v[c] = sqlite3_column_value(s, c);
    if (sqlite3_value_type(v[0]) == SQLITE_INTEGER) {
      std::int64_t raw = sqlite3_value_int64(v[0]);
      badId = raw > 0 && raw <= 0xFFFFFFFFll ? std::uint32_t(raw) : 0;
    } else {
      badId = 0;
    }
    if (sqlite3_value_type(v[0]) != SQLITE_INTEGER || sqlite3_value_type(v[1]) != SQLITE_INTEGER ||
        sqlite3_value_type(v[2]) != SQLITE_INTEGER || sqlite3_value_type(v[3]) != SQLITE_INTEGER ||
        sqlite3_value_type(v[4]) != SQLITE_BLOB || (checksums && sqlite3_value_type(v[5]) != SQLITE_INTEGER)) {
      why = basetext::RowOfWrongType;
      ok = false;
      break;
    }
    std::int64_t id = sqlite3_value_int64(v[0]), kind = sqlite3_value_int64(v[1]), cls = sqlite3_value_int64(v[2]),
                 flags = sqlite3_value_int64(v[3]);
    // Identifiers are never 0, never have a zero low half and always lie below next_id.
    if (id < 1 || id > 0xFFFFFFFFll || (id & 0xFFFF) == 0 || std::uint64_t(id) >= m.nextId || kind < 0 || kind > 255 ||
        cls < 0 || cls > 255 || (flags != 0 && flags != kFlagCompressed)) {
      why = basetext::RowOutOfRange;
      ok = false;
      break;
    }
    const auto* p = static_cast<const std::uint8_t*>(sqlite3_value_blob(v[4]));
    std::size_t n = std::size_t(sqlite3_value_bytes(v[4]));
    if (n > 0 && !p) return SQLITE_NOMEM;
    Slot& r = records.At(std::uint32_t(id));
    if (r.Exists()) {  // the primary key makes this damage, never data
      why = std::string(basetext::Record) + OidToStr(TOID(id)) + std::string(basetext::StoredTwice);
      ok = false;
      break;
    }
    if (flags == kFlagCompressed) {
      if (!Decompress(p, n, inflated)) {
        why = std::string(basetext::Record) + OidToStr(TOID(id)) + std::string(basetext::DoesNotDecompress);
        ok = false;
        break;
      }
      p = inflated.data();
      n = inflated.size();
    }
    // Checked on the bytes as read, not on the copy just stored: reading back the stores at once
    // would stall on each of them.
    if (checksums && std::int64_t(RecordCrc(std::uint32_t(id), std::uint8_t(kind), std::uint8_t(cls), p, n)) !=
                         sqlite3_value_int64(v[5])) {
      why = std::string(basetext::ChecksumOfRecord) + OidToStr(TOID(id)) + std::string(basetext::DoesNotMatch);
      ok = false;
    }
    records.Assign(std::uint32_t(id), r, std::uint8_t(kind), std::uint8_t(cls), p, n);
  }
  if (!ok) return SQLITE_OK;
  badId = 0;
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int CreateSchema(Db& db) {
  std::string sql = "PRAGMA application_id=" + std::to_string(std::int32_t(ApplicationId)) +
                    "; PRAGMA user_version=" + std::to_string(FormatVersion) +
                    "; CREATE TABLE records(id INTEGER PRIMARY KEY, kind INTEGER NOT NULL, cls INTEGER NOT NULL,"
                    " flags INTEGER NOT NULL, data BLOB NOT NULL, crc INTEGER NOT NULL);"
                    " CREATE TABLE meta(key TEXT PRIMARY KEY, value INTEGER);";
  return db.Exec(sql.c_str());
}

std::string ParentOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool FsyncPath(const std::string& path, bool dir) {
  int fd = ::open(path.c_str(), (dir ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

void RemoveTemp(const std::string& temp) {
  ::unlink(temp.c_str());
  ::unlink((temp + "-journal").c_str());
}

std::string FileNameOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The temporary file of a copy of path: hidden, beside it, named after it and after the process that
// writes it, so that one left by a killed process can be told from one still being written.
std::string TempPathFor(const std::string& dir, const std::string& name, unsigned suffix) {
  char tail[48];
  std::snprintf(tail, sizeof tail, ".%ld.%08x.tmp", long(::getpid()), suffix);
  return dir + "/." + name + tail;
}

// The process id in a temporary name of name (".<name>.<pid>.<8 hex digits>.tmp", with or without
// "-journal"); 0 when entry is not one. journal tells which of the two it is.
long TempOwner(const std::string& entry, const std::string& name, bool& journal) {
  const std::string head = "." + name + ".";
  if (entry.size() <= head.size() || entry.compare(0, head.size(), head) != 0) return 0;
  std::string rest = entry.substr(head.size());
  journal = rest.size() > 8 && rest.compare(rest.size() - 8, 8, "-journal") == 0;
  if (journal) rest.resize(rest.size() - 8);
  if (rest.size() < 4 || rest.compare(rest.size() - 4, 4, ".tmp") != 0) return 0;
  rest.resize(rest.size() - 4);
  auto dot = rest.find('.');
  if (dot == 0 || dot == std::string::npos || rest.size() - dot - 1 != 8) return 0;
  long pid = 0;
  for (std::size_t i = 0; i < dot; ++i) {
    if (rest[i] < '0' || rest[i] > '9' || pid > 100000000) return 0;
    pid = pid * 10 + (rest[i] - '0');
  }
  for (std::size_t i = dot + 1; i < rest.size(); ++i)
    if (!std::isxdigit(static_cast<unsigned char>(rest[i]))) return 0;
  return pid;
}

// True when the process that named a temporary file can no longer be writing it.
bool OwnerGone(long pid) {
  if (pid == long(::getpid())) return true;  // this process's copies run under the kernel's lock
  return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

void RemoveStaleTemps(const std::string& path) {
  const std::string dir = ParentOf(path), name = FileNameOf(path);
  if (name.empty()) return;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> stale;
  while (dirent* e = ::readdir(d)) {
    bool journal = false;
    long pid = TempOwner(e->d_name, name, journal);
    if (pid <= 0 || !OwnerGone(pid)) continue;
    std::string full = dir + "/" + e->d_name;
    if (!journal) {
      // The writer holds its temporary file locked as long as it writes it: one still locked is
      // in use (by a process of another machine sharing the folder, say) whatever its pid says.
      int fd = ::open(full.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
      if (fd < 0) continue;
      bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
      ::close(fd);
      if (!free) continue;
    }
    stale.push_back(std::move(full));
  }
  ::closedir(d);
  for (const std::string& f : stale) ::unlink(f.c_str());
}

namespace {}  // namespace

std::int32_t LoadFile(const std::string& path, bool writable, RecordTable& records, Meta& meta, std::uint32_t& badId,
                      std::string& why) {
  badId = 0;
  why.clear();
  Db db;
  // An SQLite failure without a reason of ours: SQLite's own words for it.
  auto failed = [&](int rc, std::string_view doing) {
    if (why.empty()) why = std::string(doing) + ": " + sqlite3_errstr(rc);
    return MapRc(rc);
  };
  int rc = db.Open(path, writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY);
  if (rc != SQLITE_OK) return failed(rc, basetext::NotOpened);
  // One read transaction, so that header, meta and rows come from the same commit (and the file is
  // locked and checked for a journal once).
  if ((rc = db.Exec("BEGIN")) != SQLITE_OK) return failed(rc, basetext::NotRead);
  Meta m;
  if ((rc = CheckHeader(db, m.format, &why)) != SQLITE_OK) {
    if (why.empty() && (rc & 0xff) == SQLITE_NOTADB) why = basetext::NotABase;
    return failed(rc, basetext::NotRead);
  }
  bool ok = false;
  if ((rc = QuickCheck(db, ok)) != SQLITE_OK) return failed(rc, basetext::StructureCheckFailed);
  if (!ok) {
    why = basetext::StructureCheckFailed;
    return ErrBadFile;
  }
  if ((rc = ReadMeta(db, m, ok)) != SQLITE_OK) return failed(rc, basetext::MetaNotRead);
  if (!ok) {
    why = basetext::MetaDamaged;
    return ErrBadFile;
  }
  if ((rc = ReadRecords(db, m, records, ok, badId, why)) != SQLITE_OK) return failed(rc, basetext::RecordsNotRead);
  if (!ok) return ErrBadFile;
  db.Exec("COMMIT");
  meta = m;
  return ErrNone;
}

std::int32_t SaveChanges(const std::string& path, std::int64_t expectedGeneration, std::int32_t expectedFormat,
                         const std::vector<RowChange>& changes, const Meta& meta, bool compress) {
  Db db;
  int rc = db.Open(path, SQLITE_OPEN_READWRITE);
  if (rc != SQLITE_OK) return MapRc(rc);
  if ((rc = db.Exec(kPragmas)) != SQLITE_OK) return MapRc(rc);
  // IMMEDIATE takes the write lock before the generation is read, so no other save can slip in.
  if ((rc = db.Exec("BEGIN IMMEDIATE")) != SQLITE_OK) return MapRc(rc);
  auto fail = [&](std::int32_t code) {
    db.Exec("ROLLBACK");
    return code;
  };
  std::int32_t format = 0;
  if ((rc = CheckHeader(db, format)) != SQLITE_OK) return fail(ErrChangedOnDisk);
  {
    Stmt st;
    if ((rc = st.Prepare(db, "SELECT value FROM meta WHERE key = 'generation'")) != SQLITE_OK) return fail(MapRc(rc));
    if (sqlite3_step(st.get()) != SQLITE_ROW || sqlite3_column_int64(st.get(), 0) != expectedGeneration)
      return fail(ErrChangedOnDisk);
  }
  // A file of another format than the one read at open was replaced meanwhile.
  if (format != expectedFormat) return fail(ErrChangedOnDisk);
  if (format == FormatNoChecksums) {
    // The rows written below are every row of the base: each gets its checksum.
    std::string sql = "ALTER TABLE records ADD COLUMN crc INTEGER NOT NULL DEFAULT 0; PRAGMA user_version=" +
                      std::to_string(FormatVersion);
    if ((rc = db.Exec(sql.c_str())) != SQLITE_OK) return fail(MapRc(rc));
  }
  if ((rc = WriteRows(db, changes, compress)) != SQLITE_OK) return fail(MapRc(rc));
  if ((rc = WriteMeta(db, meta)) != SQLITE_OK) return fail(MapRc(rc));
  if ((rc = db.Exec("COMMIT")) != SQLITE_OK) return fail(MapRc(rc));
  return ErrNone;
}

std::int32_t WriteNewFile(const std::string& path, const RecordTable& records, const Meta& meta, bool compress,
                          bool replace) {
  struct stat st {};
  if (!replace && ::lstat(path.c_str(), &st) == 0) return ErrIO;
  std::string dir = ParentOf(path);
  std::string name = FileNameOf(path);
  // What an earlier copy killed midway left beside the target goes first.
  RemoveStaleTemps(path);
  std::random_device rd;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = TempPathFor(dir, name, unsigned(rd()));
    fd = ::open(temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return ErrIO;
  }
  if (fd < 0) return ErrIO;
  // Held until the copy is renamed or removed (see RemoveStaleTemps). SQLite's own locks are
  // fcntl locks, which flock does not touch; this descriptor closes only after SQLite's.
  ::flock(fd, LOCK_EX | LOCK_NB);
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};

  std::int32_t code = ErrNone;
  {
    Db db;
    int rc = db.Open(temp, SQLITE_OPEN_READWRITE);
    if (rc == SQLITE_OK) rc = db.Exec(kPragmas);
    if (rc == SQLITE_OK) rc = db.Exec("BEGIN");
    if (rc == SQLITE_OK) rc = CreateSchema(db);
    if (rc == SQLITE_OK) {
      std::vector<RowChange> rows;
      rows.reserve(records.Count());
      records.ForEach([&](std::uint32_t id, const Slot& rec) { rows.push_back({id, &rec, false}); });
      rc = WriteRows(db, std::move(rows), compress);
    }
    if (rc == SQLITE_OK) rc = WriteMeta(db, meta);
    if (rc == SQLITE_OK) rc = db.Exec("COMMIT");
    int closeRc = db.Close();
    if (rc == SQLITE_OK) rc = closeRc;
    if (rc != SQLITE_OK) code = MapRc(rc) == ErrBadFile ? ErrIO : MapRc(rc);
  }
  if (code == ErrNone && !FsyncPath(temp, false)) code = ErrIO;
  if (code == ErrNone) {
    // A journal left beside the target by a crash would be rolled back into the new file.
    ::unlink((path + "-journal").c_str());
    int r = replace ? ::rename(temp.c_str(), path.c_str())
                    : ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
    if (r != 0 && !replace && errno == EINVAL) {
      // A file system without RENAME_NOREPLACE: a hard link refuses an existing name as well.
      r = ::link(temp.c_str(), path.c_str());
      if (r == 0) ::unlink(temp.c_str());
    }
    if (r != 0) code = ErrIO;
  }
  if (code != ErrNone) {
    RemoveTemp(temp);
    return code;
  }
  FsyncPath(dir, true);
  return ErrNone;
}

}  // namespace tq::kernel::detail
