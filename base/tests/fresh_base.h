#pragma once
// A fresh empty base file in a private folder: the fixture of the kernel tests, and the opening of
// a database on such a file for the fixtures built over the database.
#include <gtest/gtest.h>

#include <string>

#include <tq/base/database.h>
#include <tq/base/kernel.h>

#include "temp_dir.h"

namespace tq::testing {

// "p.tqb" made empty in a private folder before each test.
class FreshBase : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kernel::CreateTQBase(path)); }

  TempDir dir;
  std::string path = dir / "p.tqb";
};

// Makes the empty base file at path and opens db on it.
inline void OpenFreshBase(d_Database& db, const std::string& path, bool codedStrings = false) {
  ASSERT_TRUE(kernel::CreateTQBase(path, codedStrings));
  db.Open(path);
}

}  // namespace tq::testing
