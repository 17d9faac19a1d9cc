/*
 * Gives a test a new base on disk, ways to put short strings into lists, and a second view of what
 * was stored. SetUp opens the base, then Item and Fill create records and link them through
 * d_List. Stored takes the other road: it reads the header and node records through the kernel,
 * without the list class, so a test can hold a list's own answers against its stored chain, and
 * Texts turns that chain into readable strings. The read, write, create and delete counters belong
 * to the same two kernel handles, so a test resets them just before the step it measures.
 */
#pragma once
// An open scratch base for the list, reference and iterator tests, with a small stored test class
// registered for kind 3 (short strings): a length byte and the text.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <tq/base/database.h>
#include <tq/base/kernel.h>
#include <tq/base/kernel_testing.h>
#include <tq/base/kinds.h>
#include <tq/base/list.h>
#include <tq/testing/fresh_base.h>
#include <tq/testing/temp_dir.h>

namespace tq::listtest {

class TestItem : public d_Object {
  TQ_STORED_CLASS(TestItem)

 public:
  explicit TestItem(d_Database* db) : d_Object(db) {}
  std::string text;

  void Clear() override {
    d_Object::Clear();
    text.clear();
  }
  void Load() override {
    // A length byte can say at most 255, so 256 bytes hold the longest record and the text never
    // runs past the buffer.
    std::uint8_t buf[256] = {};
    if (!Database()->ReadRecord(this, Oid(), 3, 0, buf, sizeof buf)) throw Exception("no item");
    text.assign(reinterpret_cast<const char*>(buf + 1), buf[0]);
  }
  void Insert() override {
    std::string rec = Record();
    SetOid(Database()->CreateRecord(this, Oid(), rec.data(), 3, 0, std::uint32_t(rec.size())));
  }
  void Update() override {
    std::string rec = Record();
    Database()->WriteRecord(this, Oid(), 3, 0, std::uint32_t(rec.size()), rec.data());
  }
  void CopyTo(d_Object* target) override { static_cast<TestItem*>(target)->text = text; }
  std::uint8_t ObjKind() override { return kinds::ShortString; }
  std::uint8_t ObjClassIndex() override { return 0; }
  bool IsEqual(d_Object* other) override {
    auto* o = dynamic_cast<TestItem*>(other);
    return o != nullptr && o->text == text;
  }

 protected:
  ~TestItem() override = default;

 private:
  // The length has one byte, so the text must not exceed 255 bytes. For "ab" the record is three
  // bytes: 2, 'a', 'b'.
  std::string Record() const { return std::string(1, char(text.size())) + text; }
};

inline TQ_DEFINE_STORED_CLASS(TestItem, d_Object, 0)

    // The stored state of a list read straight from the kernel, its chain checked both ways.
    struct StoredList {
  // Stays false when Stored gives up early; the vectors then hold just the nodes that linked
  // correctly before the break.
  bool consistent = false;
  std::int32_t count = 0;
  std::vector<TOID> elements;
  std::vector<TOID> nodes;
  std::vector<std::uint8_t> marks;
};

class ListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_ / "t.tqb";
    testing::OpenFreshBase(db, path_);
  }
  void TearDown() override {
    // Members are destroyed in reverse order, dir_ before db, so the base is closed here while its
    // directory object is still alive. The test may have closed it already.
    if (db.IsOpen()) db.CloseFile(false);
  }

  std::int32_t h1() const { return db.Handle1(); }
  std::int32_t h2() const { return db.Handle2(); }
  std::uint64_t Reads() { return kernel::testing::GetCounters(h1(), h2()).reads; }
  kernel::testing::Counters Counters() { return kernel::testing::GetCounters(h1(), h2()); }
  void ResetCounters() { kernel::testing::ResetCounters(h1(), h2()); }
  // A kind of 0 after the call counts as no such object, which is why both bytes start at zero.
  bool Exists(TOID id) {
    std::uint8_t kind = 0, cls = 0;
    kernel::GetTQBObjDescr(h1(), h2(), id, kind, cls);
    return kind != 0;
  }

  Owned<TestItem> Item(const std::string& text) {
    Owned<TestItem> item = MakeOwned<TestItem>(&db);
    item->text = text;
    item->Insert();
    return item;
  }
  // Loads into a fresh object, so the answer comes from the base and not from an object the test
  // still holds.
  std::string TextOf(TOID id) {
    Owned<TestItem> item = MakeOwned<TestItem>(&db);
    item->SetOid(id);
    item->Load();
    return item->text;
  }
  // A new stored list; when named, bound to a root name and loaded by it (cached mode).
  Owned<d_List> NewList(bool named = false) {
    Owned<d_List> list = MakeOwned<d_List>(&db);
    list->Insert();
    if (!named) return list;
    // The identifier makes the root name unique, so one test can hold several named lists. The
    // object that stored the list is dropped and a second one, loaded by the name, is returned.
    const std::string name = "L" + std::to_string(list->Oid());
    EXPECT_TRUE(db.Roots().Add(name, list->Oid()));
    return LoadByName(name);
  }
  Owned<d_List> LoadByName(const std::string& name) {
    Owned<d_List> list = MakeOwned<d_List>(&db);
    list->LoadByName(name);
    return list;
  }
  Owned<d_List> LoadPlain(TOID id) {
    Owned<d_List> list = MakeOwned<d_List>(&db);
    list->SetOid(id);
    list->Load();
    return list;
  }
  // Appends stored items with these texts.
  void Fill(d_List& list, const std::vector<std::string>& texts) {
    for (const auto& t : texts) list.Append(Item(t).get());
  }
  // The texts of the stored list, in chain order; "<corrupt>" when the stored chain is inconsistent.
  std::vector<std::string> Texts(TOID listId) {
    StoredList s = Stored(listId);
    if (!s.consistent) return {"<corrupt>"};
    std::vector<std::string> out;
    for (TOID e : s.elements) out.push_back(TextOf(e));
    return out;
  }

  // The header (kind 7) has the first node at byte 0, the last at 4 and the count at 12. A node
  // (kind 8) has the previous node at 0, the element at 4, the next node at 8 and the mark at 12.
  // Numbers are little-endian.
  StoredList Stored(TOID listId) {
    StoredList s;
    std::uint8_t h[16] = {};
    if (!kernel::ReadTQBObj(h1(), h2(), listId, 7, 0, h, 16)) return s;
    auto u32 = [](const std::uint8_t* p) {
      return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    };
    const TOID first = u32(h), last = u32(h + 4);
    s.count = std::int32_t(u32(h + 12));
    TOID id = first, prev = NullOid;
    // The count bounds the walk, so a chain that loops back still ends. Each node must name the
    // one just left as its previous node.
    for (std::int32_t i = 0; i < s.count; ++i) {
      std::uint8_t n[16] = {};
      if (OidIsNull(id) || !kernel::ReadTQBObj(h1(), h2(), id, 8, 0, n, 16) || u32(n) != prev) return s;
      s.nodes.push_back(id);
      s.elements.push_back(u32(n + 4));
      s.marks.push_back(n[12]);
      prev = id;
      id = u32(n + 8);
    }
    // After count nodes the next link must be null and the node last visited must be the header's
    // last. With a count of 0 nothing was visited, so first and last must both be null.
    s.consistent = OidIsNull(id) && prev == last && (s.count > 0 || OidIsNull(first));
    return s;
  }
  // Overwrites bytes of a stored record (damage for the tests of corrupt chains).
  void Patch(TOID id, std::uint8_t kind, std::size_t offset, std::uint32_t value) {
    std::uint8_t b[16] = {};
    ASSERT_TRUE(kernel::ReadTQBObj(h1(), h2(), id, kind, 0, b, 16));
    for (int i = 0; i < 4; ++i) b[offset + i] = std::uint8_t(value >> (8 * i));
    ASSERT_TRUE(kernel::WriteTQBObj(h1(), h2(), id, kind, 0, 16, b));
  }

  d_Database db;
  KindClassScope items_{kinds::ShortString, &TestItem::StaticClass()};

 private:
  testing::TempDir dir_{"tql"};
  std::string path_;
};

// Expects a tqb_Error with that number.
#define EXPECT_TQB_ERROR(stmt, number)                          \
  do {                                                          \
    try {                                                       \
      stmt;                                                     \
      ADD_FAILURE() << "no error " << number << " from " #stmt; \
    } catch (const ::tq::tqb_Error& e) {                        \
      EXPECT_EQ(e.Number(), number) << e.what();                \
    }                                                           \
  } while (0)

}  // namespace tq::listtest
