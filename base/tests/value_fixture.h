#pragma once
// An open database in a private folder, with raw access to its records for the value tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <tq/base/database.h>
#include <tq/base/kernel.h>
#include <tq/testing/fresh_base.h>
#include <tq/testing/temp_dir.h>

namespace tq::testing {

class ValueBase : public ::testing::Test {
 protected:
  void OpenBase(bool coded = false, const std::string& keyword = "") {
    path_ = dir_ / (coded ? "coded.tqb" : "plain.tqb");
    db_.SetKeyWord(keyword);  // held until the base opens
    OpenFreshBase(db_, path_, coded);
  }
  void SetUp() override { OpenBase(); }
  void TearDown() override {
    if (db_.IsOpen()) db_.CloseFile(false);
  }

  // The stored bytes of a record; "<absent>" when there is none of that kind.
  std::string Raw(TOID id, std::uint8_t kind) {
    std::uint32_t n = kernel::GetTQBObjLength(db_.Handle1(), db_.Handle2(), id);
    std::string b(n, '\0');
    char dummy;
    if (!kernel::ReadTQBObj(db_.Handle1(), db_.Handle2(), id, kind, 0, n ? b.data() : &dummy, n)) return "<absent>";
    return b;
  }
  TOID PutRaw(const std::string& bytes, std::uint8_t kind) {
    return kernel::CreateTQBObj(db_.Handle1(), db_.Handle2(), bytes.data(), kind, 0,
                                static_cast<std::uint32_t>(bytes.size()));
  }
  bool Exists(TOID id) { return db_.GetKind(id) != 0; }

  TempDir dir_;
  std::string path_;
  d_Database db_;
};

}  // namespace tq::testing
