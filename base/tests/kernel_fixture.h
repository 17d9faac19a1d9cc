#pragma once
// A temporary folder and an open-base handle for the kernel tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <tq/base/kernel.h>
#include <tq/base/kernel_testing.h>

#include "fresh_base.h"

namespace tq::kernel::test {

using ::tq::testing::FreshBase;
using ::tq::testing::TempDir;

// Closes the base when it goes out of scope.
struct Handle {
  std::int32_t h1 = -1, h2 = -1;
  Handle() = default;
  explicit Handle(const std::string& path) { OpenTQBase(path, h1, h2); }
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool ok() const { return h1 >= 0; }
  void Close() {
    if (h1 >= 0) CloseTQBase(h1, h2);
    h1 = h2 = -1;
  }
  std::int32_t LastCode() const {
    std::int32_t code = 0;
    TOID id = 0;
    GetLastTQBError(h1, h2, code, id);
    return code;
  }
  TOID Create(const std::string& bytes, std::uint8_t kind = 3, std::uint8_t cls = 0) const {
    return CreateTQBObj(h1, h2, bytes.data(), kind, cls, std::uint32_t(bytes.size()));
  }
  bool Write(TOID id, const std::string& bytes, std::uint8_t kind = 3) const {
    return WriteTQBObj(h1, h2, id, kind, 0, std::uint32_t(bytes.size()), bytes.data());
  }
  // The record's bytes, or "<absent>".
  std::string Read(TOID id, std::uint8_t kind = 3) const {
    std::uint32_t n = GetTQBObjLength(h1, h2, id);
    std::string s(n, '\0');
    if (!ReadTQBObj(h1, h2, id, kind, 0, s.data(), n)) return "<absent>";
    return s;
  }
  bool Changed() const { return TQBaseIsChanged(h1, h2); }
  bool Save() const { return SaveTQBase(h1, h2); }
};

// The last error of a failed open.
inline std::int32_t OpenError() {
  std::int32_t code = 0;
  TOID id = 0;
  GetLastTQBError(-1, -1, code, id);
  return code;
}

}  // namespace tq::kernel::test

#include <sqlite3.h>

namespace tq::kernel::test {

// Runs SQL straight on a base file, as another program would; true on success.
inline bool RawSql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// The first column of the first row of a query, as an integer (-1 when there is none).
inline std::int64_t RawInt(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_stmt* st = nullptr;
  std::int64_t v = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    v = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return v;
}

inline std::string RawText(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_stmt* st = nullptr;
  std::string v;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW &&
      sqlite3_column_text(st, 0))
    v = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return v;
}

}  // namespace tq::kernel::test
