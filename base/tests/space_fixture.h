#pragma once
// A database over a fresh base file, with small stored classes of user objects (kind 9) and a
// database class that maps their class codes, records its hooks and can make them fail; a viewer
// and a controller that count what they are told.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <tq/base/database.h>
#include <tq/base/exceptions.h>
#include <tq/base/kernel.h>
#include <tq/base/notice.h>
#include <tq/base/object.h>
#include <tq/base/object_space.h>
#include <tq/base/viewer.h>

#include "kernel_fixture.h"

namespace tq::test {

// A user object holding one 32-bit value. Load raises when the record does not read.
class TRec : public d_Object {
  TQ_STORED_CLASS(TRec)
 public:
  explicit TRec(d_Database* db) : d_Object(db) {}
  std::int32_t value = 0;
  int loads = 0;
  static int destroyed;
  static bool failLoad;

  void Load() override {
    ++loads;
    if (failLoad) throw Exception("load refused");
    std::int32_t v = 0;
    if (db_ == nullptr || !db_->ReadRecord(this, Oid(), 9, ClassCode(), &v, sizeof v))
      throw Exception("record does not read");
    value = v;
  }
  void Update() override { db_->WriteRecord(this, Oid(), 9, ClassCode(), sizeof value, &value); }
  void Insert() override { SetOid(db_->CreateRecord(this, Oid(), &value, 9, ClassCode(), sizeof value)); }
  void CopyTo(d_Object* target) override { static_cast<TRec*>(target)->value = value; }

 protected:
  ~TRec() override { ++destroyed; }
};

class TRecDerived : public TRec {
  TQ_STORED_CLASS(TRecDerived)
 public:
  explicit TRecDerived(d_Database* db) : TRec(db) {}
};

class TOther : public TRec {
  TQ_STORED_CLASS(TOther)
 public:
  explicit TOther(d_Database* db) : TRec(db) {}
};

// Maps the class codes of the test classes and records the level hooks.
class TestDb : public d_Database {
 public:
  std::vector<std::string> hooks;
  bool failHook = false;
  int afterUndo = 0;

  const ClassInfo* ClassOfIndex(std::uint8_t code) const override {
    switch (code) {
      case 1: return &TRec::StaticClass();
      case 2: return &TRecDerived::StaticClass();
      case 3: return &TOther::StaticClass();
      default: return nullptr;
    }
  }
  void TempLevelOpened(std::int32_t n) override { Hook("opened", n); }
  void TempLevelSaved(std::int32_t n) override { Hook("saved", n); }
  void TempLevelDropped(std::int32_t n) override { Hook("dropped", n); }
  void AfterUndo() override { ++afterUndo; }
  // Class code 7 has no class value; the database still makes a TRec for it, as the project
  // database makes its user objects.
  d_Object* LoadObject(TOID id) override {
    if (GetKind(id) != 9 || GetClassIndex(id) != 7) return d_Database::LoadObject(id);
    Owned<d_Object> r = Own(TRec::StaticClass().New(this));
    r->SetOid(id);
    r->Load();
    return r.release();
  }

 private:
  void Hook(const char* what, std::int32_t n) {
    hooks.push_back(std::string(what) + " " + std::to_string(n));
    if (failHook) throw Exception(std::string("hook ") + what + " failed");
  }
};

class RecordingSink : public ChangeSink {
 public:
  std::vector<std::int32_t> posted;
  void Post(std::int32_t message, std::int64_t, std::int64_t) override { posted.push_back(message); }
};

class CountingViewer : public TtqbViewer {
 public:
  int changed = 0, deleted = 0, detached = 0;
  std::vector<std::int32_t> valuesSeen;  // the value of the object at each ObjectChanged
  void ObjectChanged(d_Object* o) override {
    ++changed;
    if (auto* r = dynamic_cast<TRec*>(o)) valuesSeen.push_back(r->value);
  }
  void ObjectDeleted(d_Object*) override { ++deleted; }
  void ObjectDetached(d_Object*) override { ++detached; }
};

class CountingController : public Controller {
 public:
  int closed = 0;
  void CloseController() override { ++closed; }
};

// A fresh base with the database open on it.
class SpaceTest : public ::testing::Test {
 protected:
  kernel::test::TempDir dir;
  std::string path = dir / "p.tqb";
  TestDb db;

  void SetUp() override { testing::OpenFreshBase(db, path); }
  void TearDown() override {
    if (db.IsOpen()) db.CloseFile(false);
  }

  // A stored record of class code cls holding v.
  TOID Make(std::int32_t v, std::uint8_t cls = 1) { return db.CreateRecord(nullptr, NullOid, &v, 9, cls, sizeof v); }
  bool Put(TOID id, std::int32_t v, std::uint8_t cls = 1) { return db.WriteRecord(nullptr, id, 9, cls, sizeof v, &v); }
  bool Remove(TOID id) { return db.DeleteRecord(nullptr, id, 9, 1); }
  // The stored value, or INT32_MIN when the record is absent.
  std::int32_t Get(TOID id) {
    std::int32_t v = 0;
    return db.ReadRecord(nullptr, id, 9, 1, &v, sizeof v) ? v : INT32_MIN;
  }
  // Marks the base unchanged as far as the kernel and Modified go.
  void SaveClean() {
    ASSERT_TRUE(db.Save());
    db.SetModified(false);
  }
};

}  // namespace tq::test
