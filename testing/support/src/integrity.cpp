/*
 * Runs SQLite's own integrity check on a base opened read-only and returns its text, "ok" for a
 * sound file.
 */
#include <tq/testing/integrity.h>

#include <sqlite3.h>

namespace tq::testing {

std::string IntegrityOf(const std::string& path) {
  sqlite3* h = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open_v2(path.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    result.clear();
    sqlite3_exec(
        h, "PRAGMA integrity_check;",
        [](void* out, int, char** values, char**) {
          *static_cast<std::string*>(out) += values[0] != nullptr ? values[0] : "";
          return 0;
        },
        &result, nullptr);
  }
  // SQLite can hand out a handle even when opening fails, so the close stands outside the branch.
  sqlite3_close(h);
  return result;
}

}  // namespace tq::testing
