#pragma once
// A small stored class and a project-like database for the tests of the database object and the
// persistent protocol: TestRec is a user object (kind 9, class code 1) with a fixed 16-byte record,
// stored in the pattern the schema classes follow; TestBase maps its class code and makes its user
// objects, as the project database does.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <tq/base/database.h>
#include <tq/base/kernel.h>
#include <tq/base/kinds.h>
#include <tq/base/notice.h>
#include <tq/base/object.h>
#include <tq/base/record_codec.h>
#include <tq/testing/recording_notice.h>

#include "kernel_fixture.h"

namespace tq::test {

using kernel::test::TempDir;

// Counts constructions, destructions and loads of the test classes.
struct Census {
  static inline int made = 0;
  static inline int destroyed = 0;
  static inline int loads = 0;
  static void Reset() { made = destroyed = loads = 0; }
};

class TestRec : public d_Object {
  TQ_STORED_CLASS(TestRec)
 public:
  explicit TestRec(d_Database* db) : d_Object(db) { ++Census::made; }

  std::int32_t a = 0;
  std::int32_t b = 0;
  double c = 0;

  void Clear() override {
    d_Object::Clear();
    a = b = 0;
    c = 0;
  }
  void CopyTo(d_Object* target) override {
    auto* t = static_cast<TestRec*>(target);
    t->a = a;
    t->b = b;
    t->c = c;
  }
  std::uint32_t RecordSize() override { return 16; }
  void PackRecord(void* buffer) override {
    auto* p = static_cast<std::uint8_t*>(buffer);
    PutLE(p, a);
    PutLE(p + 4, b);
    PutLE(p + 8, c);
  }
  void UnpackRecord(const void* buffer) override {
    auto* p = static_cast<const std::uint8_t*>(buffer);
    a = GetLE<std::int32_t>(p);
    b = GetLE<std::int32_t>(p + 4);
    c = GetLE<double>(p + 8);
  }
  void Load() override {
    ++Census::loads;
    if (OidIsNull(Oid())) return;
    std::uint8_t buf[16];
    if (!Database()->ReadRecord(this, Oid(), kinds::UserObject, ClassCode(), buf, sizeof buf))
      throw Exception("TestRec did not load");
    UnpackRecord(buf);
    LoadParts();
  }
  void Update() override {
    if (OidIsNull(Oid())) return;
    UpdateParts();
    std::uint8_t buf[16];
    PackRecord(buf);
    Database()->WriteRecord(this, Oid(), kinds::UserObject, ClassCode(), sizeof buf, buf);
  }
  void Insert() override {
    InsertParts();
    std::uint8_t buf[16];
    PackRecord(buf);
    SetOid(Database()->CreateRecord(this, Oid(), buf, kinds::UserObject, ClassCode(), sizeof buf));
  }
  void Delete() override {
    DeleteParts();
    d_Object::Delete();
  }

 protected:
  ~TestRec() override { ++Census::destroyed; }
};

// A subclass stored under the same class code, to show virtual dispatch through the base class.
class TestRecEx : public TestRec {
  TQ_STORED_CLASS(TestRecEx)
 public:
  using TestRec::TestRec;
  std::string log;
  void Load() override {
    log += "L";
    TestRec::Load();
  }
  void Update() override {
    log += "U";
    TestRec::Update();
  }
  void Insert() override {
    log += "I";
    TestRec::Insert();
  }
  void Delete() override {
    log += "D";
    TestRec::Delete();
  }
};

class TestBase : public d_Database {
 public:
  std::vector<TOID> userDeleted;
  const ClassInfo* ClassOfIndex(std::uint8_t classIndex) const override {
    return classIndex == 1 ? &TestRec::StaticClass() : nullptr;
  }
  d_Object* LoadObject(TOID id) override {
    if (d_Object* o = d_Database::LoadObject(id)) return o;
    if (GetKind(id) != kinds::UserObject) return nullptr;
    return FetchObjectAs(id, ClassOfOid(id));
  }
  void DeleteUserObject(TOID id) override {
    userDeleted.push_back(id);
    Owned<d_Object> o = Own(LoadObject(id));
    if (o) o->Delete();
  }
};

// A plain short-string class for kind 3 (the real value classes come with the stored values).
class FakeChStr : public d_Object {
  TQ_STORED_CLASS(FakeChStr)
 public:
  using d_Object::d_Object;
  std::string value;
  void Clear() override {
    d_Object::Clear();
    value.clear();
  }
  void CopyTo(d_Object* target) override { static_cast<FakeChStr*>(target)->value = value; }
  void Load() override {
    std::uint8_t buf[256] = {};
    std::uint32_t n = Database()->GetRecordLength(Oid());
    if (n == 0 || n > 256 || !Database()->ReadRecord(this, Oid(), kinds::ShortString, 0, buf, n))
      throw Exception("FakeChStr did not load");
    value.assign(reinterpret_cast<char*>(buf + 1), std::min<std::size_t>(buf[0], n - 1));
  }
  void Insert() override {
    std::string rec(1, static_cast<char>(value.size()));
    rec += value;
    SetOid(Database()->CreateRecord(this, Oid(), rec.data(), kinds::ShortString, 0,
                                    static_cast<std::uint32_t>(rec.size())));
  }
  void Delete() override {
    Database()->DeleteRecord(this, Oid(), kinds::ShortString, 0);
    value.clear();
  }
};

// Records every notice posted.
struct CountingSink : ChangeSink {
  std::vector<std::int32_t> posted;
  void Post(std::int32_t message, std::int64_t, std::int64_t) override { posted.push_back(message); }
};

// A fresh empty base file in a temporary folder, and a TestBase opened on it.
class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Census::Reset();
    path = dir / "p.tqb";
    testing::OpenFreshBase(db, path);
  }

  // A stored TestRec with the given fields; the caller releases it.
  Owned<TestRec> Stored(std::int32_t a, std::int32_t b = 0) {
    Owned<TestRec> r = MakeOwned<TestRec>(&db);
    r->a = a;
    r->b = b;
    r->Insert();
    return r;
  }

  TempDir dir;
  std::string path;
  TestBase db;
};

}  // namespace tq::test
