#pragma once
// Fresh empty base files for tests, benchmarks and fuzz targets.
#include <memory>
#include <string>

#include <tq/base/database.h>
#include <tq/testing/temp_dir.h>

namespace tq::testing {

// Makes the empty base file at path and opens db on it; raises tq::Exception when the file cannot
// be made (and the database's own errors when it does not open).
void OpenFreshBase(d_Database& db, const std::string& path, bool codedStrings = false);

// A database open on a fresh base file in a scratch folder of its own; closed without saving and
// removed with its folder when the object goes.
class ScratchBase {
 public:
  explicit ScratchBase(const std::string& prefix = "tq-base", bool codedStrings = false);
  // With a database of a class of the caller's (the scratch base owns it).
  ScratchBase(std::unique_ptr<d_Database> db, const std::string& prefix, bool codedStrings = false);
  ~ScratchBase();
  ScratchBase(const ScratchBase&) = delete;
  ScratchBase& operator=(const ScratchBase&) = delete;

  d_Database& db() { return *db_; }
  d_Database* operator->() { return db_.get(); }
  const std::string& path() const { return path_; }
  // Removes the folder and the file now while the base stays open: the kernel holds the whole
  // base in memory, so a base that is never saved again needs no file. For programs that may end
  // without running destructors (fuzz targets).
  void RemoveFiles() noexcept { dir_.Remove(); }

 private:
  TempDir dir_;
  std::string path_;
  std::unique_ptr<d_Database> db_;
};

// A database open on a fresh base whose folder and file are removed as soon as it is open: the
// kernel holds the whole base in memory, so it works as any other until it is saved (which then
// fails), and nothing stays behind however the program ends. For fuzz targets, which may end
// without running destructors. db is the database to open (a new d_Database when null).
std::unique_ptr<d_Database> OpenDetachedBase(const std::string& prefix, std::unique_ptr<d_Database> db = nullptr);
// The same for a database the caller keeps.
void OpenDetachedBase(d_Database& db, const std::string& prefix);

}  // namespace tq::testing
