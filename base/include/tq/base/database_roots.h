#pragma once
// The named roots of a base: entries (a short-string name and the named identifier) kept in the one
// persistent list whose identifier the kernel gives. A part of the database (d_Database::Roots).
#include <string>

#include <tq/base/oid.h>

namespace tq {

class d_Database;

class DatabaseRoots {
 public:
  explicit DatabaseRoots(d_Database& db) : db_(db) {}
  DatabaseRoots(const DatabaseRoots&) = delete;
  DatabaseRoots& operator=(const DatabaseRoots&) = delete;

  // The identifier named name (exact, case-sensitive), or null.
  TOID Find(const std::string& name);
  bool Add(const std::string& name, TOID id);
  bool Remove(const std::string& name);

 private:
  d_Database& db_;
};

}  // namespace tq
