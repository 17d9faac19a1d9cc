/*
 * Makes new bases for tests and opens them, either held by a ScratchBase together with its folder
 * or detached from a folder that is removed at once.
 */
#include <tq/testing/fresh_base.h>

#include <tq/base/exceptions.h>
#include <tq/base/kernel.h>

namespace tq::testing {

void OpenFreshBase(d_Database& db, const std::string& path, bool codedStrings) {
  // Open must not be reached when creation failed, so a refusal raises here with the path.
  if (!kernel::CreateTQBase(path, codedStrings)) throw Exception("The base " + path + " could not be made");
  db.Open(path);
}

ScratchBase::ScratchBase(const std::string& prefix, bool codedStrings)
    : ScratchBase(std::make_unique<d_Database>(), prefix, codedStrings) {}

ScratchBase::ScratchBase(std::unique_ptr<d_Database> db, const std::string& prefix, bool codedStrings)
    : dir_(prefix), path_(dir_ / "b.tqb"), db_(std::move(db)) {
  OpenFreshBase(*db_, path_, codedStrings);
}

ScratchBase::~ScratchBase() {
  // An exception leaving a destructor would end the test program, so a failing close is swallowed.
  try {
    if (db_->IsOpen()) db_->CloseBase(false);
  } catch (...) {}
}

std::unique_ptr<d_Database> OpenDetachedBase(const std::string& prefix, std::unique_ptr<d_Database> db) {
  // A caller may pass its own database object; null gets a plain one.
  if (db == nullptr) db = std::make_unique<d_Database>();
  OpenDetachedBase(*db, prefix);
  return db;
}

void OpenDetachedBase(d_Database& db, const std::string& prefix) {
  TempDir dir(prefix);
  OpenFreshBase(db, dir / "b.tqb");
}  // the folder goes with dir, the base stays open

}  // namespace tq::testing
