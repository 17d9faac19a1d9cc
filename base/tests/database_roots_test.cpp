// Named roots, their ODMG forms under a transaction, search folders, the changed-state notice and
// the version check.
#include <filesystem>
#include <fstream>
#include <thread>

#include <tq/base/kinds.h>
#include <tq/base/list.h>
#include <tq/base/memos.h>
#include <tq/base/transaction.h>

#include "database_fixture.h"

namespace tq::test {
namespace {

namespace fs = std::filesystem;

TEST_F(DatabaseTest, NamedRootsAreCaseSensitiveAndRemovable) {
  EXPECT_EQ(db.Roots().Find("CL"), NullOid);
  ASSERT_TRUE(db.Roots().Add("CL", 101));
  ASSERT_TRUE(db.Roots().Add("PrjH", 102));
  ASSERT_TRUE(db.Roots().Add("Имя", 103));
  EXPECT_EQ(db.Roots().Find("CL"), 101u);
  EXPECT_EQ(db.Roots().Find("PrjH"), 102u);
  EXPECT_EQ(db.Roots().Find("Имя"), 103u);
  EXPECT_EQ(db.Roots().Find("cl"), NullOid);
  EXPECT_EQ(db.Roots().Find("prjh"), NullOid);
  // Removing the middle, then the ends, keeps the chain whole.
  EXPECT_TRUE(db.Roots().Remove("PrjH"));
  EXPECT_EQ(db.Roots().Find("PrjH"), NullOid);
  EXPECT_EQ(db.Roots().Find("Имя"), 103u);
  EXPECT_FALSE(db.Roots().Remove("PrjH"));
  EXPECT_TRUE(db.Roots().Remove("CL"));
  EXPECT_TRUE(db.Roots().Remove("Имя"));
  EXPECT_EQ(db.Roots().Find("Имя"), NullOid);
  ASSERT_TRUE(db.Roots().Add("TL", 104));
  EXPECT_EQ(db.Roots().Find("TL"), 104u);
  // Survives a save and reopen.
  db.Close();
  db.Open(path);
  EXPECT_EQ(db.Roots().Find("TL"), 104u);
}

TEST_F(DatabaseTest, RemovingANameDeletesItsEntryAndName) {
  ASSERT_TRUE(db.Roots().Add("X", 7));
  ASSERT_TRUE(db.Save());
  std::uint32_t before = db.GetDeletedCount();
  ASSERT_TRUE(db.Roots().Remove("X"));
  ASSERT_TRUE(db.Save());
  // The node, the entry and its name.
  EXPECT_EQ(db.GetDeletedCount(), before + 3);
}

TEST(DatabaseRoots, CodedStringBaseStoresNamesCoded) {
  TempDir dir;
  std::string path = dir / "c.tqb";
  ASSERT_TRUE(kernel::CreateTQBase(path, true));
  d_Database db;
  db.Open(path);
  ASSERT_TRUE(db.HasCodedStrings());
  ASSERT_TRUE(db.Roots().Add("Secret", 9));
  EXPECT_EQ(db.Roots().Find("Secret"), 9u);
  db.Close();
  EXPECT_EQ(kernel::test::RawInt(path, "SELECT count(*) FROM records WHERE kind=3 AND instr(data, 'Secret') > 0"), 0);
  db.Open(path);
  EXPECT_EQ(db.Roots().Find("Secret"), 9u);
}

TEST_F(DatabaseTest, OdmgNameFormsNeedATransactionOfThisThread) {
  Owned<TestRec> r = Stored(5);
  auto tid = "Thread=" + std::to_string(CurrentThreadId());
  try {
    db.SetObjectName(r.get(), "root");
    FAIL();
  } catch (const TransactionNotInprogress& e) {
    EXPECT_EQ(e.what(), tid);
  }
  try {
    db.LookupObject("root");
    FAIL();
  } catch (const TransactionNotInprogress& e) {
    EXPECT_EQ(e.what(), tid);
  }

  d_Transaction* t = db.NewTransaction();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(db.NewTransaction(), nullptr);
  EXPECT_EQ(db.CurrentTransaction(), t);
  t->Begin();
  db.SetObjectName(r.get(), "root");
  try {
    db.SetObjectName(r.get(), "root");
    FAIL();
  } catch (const ObjectNameNotUnique& e) {
    EXPECT_STREQ(e.what(), "root");
  }
  try {
    Owned<d_Object> none = Own(db.LookupObject("absent"));
    FAIL();
  } catch (const ObjectNameNotFound& e) {
    EXPECT_STREQ(e.what(), "absent");
  }
  {
    Owned<d_Object> found = Own(db.LookupObject("root"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Oid(), r->Oid());
    EXPECT_EQ(found->Class(), &TestRec::StaticClass());
  }
  // An object without identifier is stored first.
  Owned<TestRec> fresh = MakeOwned<TestRec>(&db);
  fresh->a = 9;
  db.SetObjectName(fresh.get(), "fresh");
  EXPECT_NE(fresh->Oid(), NullOid);
  EXPECT_EQ(db.Roots().Find("fresh"), fresh->Oid());
  {
    Owned<d_Object> removed = Own(db.RemoveObjectName("root"));
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->Oid(), r->Oid());
  }
  EXPECT_EQ(db.Roots().Find("root"), NullOid);
  // Another thread is refused.
  std::string other;
  std::thread([&] {
    try {
      db.LookupObject("fresh");
    } catch (const TransactionNotInprogress& e) {
      other = e.what();
    }
  }).join();
  EXPECT_EQ(other.rfind("Thread=", 0), 0u);
  EXPECT_NE(other, tid);
  t->Commit();
  delete t;
  EXPECT_EQ(db.CurrentTransaction(), nullptr);
  db.Close();
  EXPECT_THROW(db.CheckTransaction(), DatabaseClosed);
}

TEST_F(DatabaseTest, TransactionTextsAndAbort) {
  d_Transaction* t = db.NewTransaction();
  try {
    t->Commit();
    FAIL();
  } catch (const TransactionNotInprogress& e) {
    EXPECT_STREQ(e.what(), "TransactionNotInProgress");
  }
  EXPECT_EQ(t->Begin(), 1);
  try {
    t->Begin();
    FAIL();
  } catch (const TransactionInProgress& e) {
    EXPECT_STREQ(e.what(), "TransactionInProgress");
  }
  TOID id = Stored(1)->Oid();
  t->Abort();
  EXPECT_EQ(db.GetKind(id), 0);
  EXPECT_FALSE(db.Levels().Inside());
  try {
    t->Checkpoint();
    FAIL();
  } catch (const odmgException& e) {
    EXPECT_STREQ(e.what(), "Operation \"checkpoint\" not realized");
  }
  // Destroyed in progress: aborted, so its level does not stay open.
  t->Begin();
  TOID lost = Stored(2)->Oid();
  delete t;
  EXPECT_FALSE(db.Levels().Inside());
  EXPECT_EQ(db.GetKind(lost), 0);
  EXPECT_EQ(db.CurrentTransaction(), nullptr);
  // Close commits a transaction still in progress on this thread.
  t = db.NewTransaction();
  t->Begin();
  TOID kept = Stored(3)->Oid();
  db.Close();
  EXPECT_EQ(db.CurrentTransaction(), nullptr);
  db.Open(path);
  EXPECT_EQ(db.GetKind(kept), kinds::UserObject);
}

TEST(DatabaseFolders, SearchFoldersKeepExistingOnesAndTheLastPiece) {
  TempDir dir;
  fs::create_directory(dir / "a");
  fs::create_directory(dir / "b");
  d_Database db;
  std::string text = dir / "a/;/missing;;" + dir / "b/";
  db.SetSearchFolders(text);
  EXPECT_EQ(db.SearchFolderText(), text);
  ASSERT_EQ(db.SearchFolders().size(), 2u);
  EXPECT_EQ(db.SearchFolders()[0], dir / "a");
  EXPECT_EQ(db.SearchFolders()[1], dir / "b/");
  // Library bases are named upper-case: the lookup ignores ASCII case, preferring an exact match.
  std::ofstream(dir / "b/DUVUVO.tqb") << "x";
  EXPECT_EQ(db.FindInSearchFolders("duvuvo.tqb"), dir / "b/DUVUVO.tqb");
  EXPECT_EQ(db.FindInSearchFolders("DUVUVO.tqb"), dir / "b/DUVUVO.tqb");
  EXPECT_EQ(db.FindInSearchFolders("none.tqb"), "");
  db.SetSearchFolders("");
  EXPECT_TRUE(db.SearchFolders().empty());
}

TEST_F(DatabaseTest, OneNoticePerFlipOfTheKernelState) {
  CountingSink sink;
  db.SetChangeNotify(&sink, 1032);
  db.SetModified(false);
  db.SetModified(true);
  EXPECT_TRUE(sink.posted.empty());  // the kernel is unchanged: nothing flipped
  Owned<TestRec> r = Stored(1);
  ASSERT_EQ(sink.posted.size(), 1u);
  EXPECT_EQ(sink.posted[0], 1032);
  r->a = 2;
  r->Update();
  db.SetModified(true);
  db.SetModified(true);
  EXPECT_EQ(sink.posted.size(), 1u);
  ASSERT_TRUE(db.Save());
  db.SetModified(false);  // saved: the kernel is unchanged again, and so was the notified state
  EXPECT_EQ(sink.posted.size(), 1u);
  // Inside a level nothing is posted; closing the outermost level may post.
  db.Levels().Open();
  r->a = 3;
  r->Update();
  db.SetModified(true);
  EXPECT_EQ(sink.posted.size(), 1u);
  db.Levels().Save();
  EXPECT_EQ(sink.posted.size(), 2u);
  db.SetChangeNotify(nullptr, 0);
}

TEST_F(DatabaseTest, LevelsKeepModifiedPerLevel) {
  // An unchanged base: a write kept leaves Modified true, dropped false.
  db.Levels().Open();
  Stored(1);
  db.Levels().Save();
  EXPECT_TRUE(db.Modified());
  db.SetModified(false);
  db.Levels().Open();
  Stored(2);
  db.Levels().Drop();
  EXPECT_FALSE(db.Modified());
  // Closing with nothing open changes nothing and does not fail.
  db.Levels().Save();
  db.Levels().Drop();
  EXPECT_EQ(db.Levels().Depth(), 0u);
}

TEST_F(DatabaseTest, CheckProjectVersion) {
  const std::string sig = "signature-666";
  EXPECT_FALSE(db.CheckProjectVersion(std::uint32_t(sig.size()), sig.data()));  // no version record
  db.SetVersionCheck(false);
  EXPECT_TRUE(db.CheckProjectVersion(std::uint32_t(sig.size()), sig.data()));
  db.SetVersionCheck(true);
  TOID v = db.CreateRecord(nullptr, 0, sig.data(), kinds::BinaryMemo, 0, std::uint32_t(sig.size()));
  ASSERT_TRUE(kernel::SetTQBRootIndex(db.Handle1(), db.Handle2(), kernel::RootIndex::ProjectVersion, v));
  EXPECT_TRUE(db.CheckProjectVersion(std::uint32_t(sig.size()), sig.data()));
  std::string other = sig;
  other.back() = '7';
  EXPECT_FALSE(db.CheckProjectVersion(std::uint32_t(other.size()), other.data()));
  EXPECT_FALSE(db.CheckProjectVersion(std::uint32_t(sig.size() - 1), sig.data()));
  // A record 65536 bytes longer that begins with the signature has the same length in 16 bits.
  std::string longer = sig + std::string(65536, 'x');
  TOID w = db.CreateRecord(nullptr, 0, longer.data(), kinds::BinaryMemo, 0, std::uint32_t(longer.size()));
  ASSERT_TRUE(kernel::SetTQBRootIndex(db.Handle1(), db.Handle2(), kernel::RootIndex::ProjectVersion, w));
  EXPECT_FALSE(db.CheckProjectVersion(std::uint32_t(sig.size()), sig.data()));
}

TEST_F(DatabaseTest, ShowWarningGoesToTheUserNotice) {
  testing::InstalledNotice notice;
  db.ShowWarning("text");
  ASSERT_EQ(notice.boxes.size(), 1u);
  EXPECT_EQ(notice.boxes[0].caption, path);
  EXPECT_EQ(notice.boxes[0].text, "tqBase ver. 8: text");
}

TEST_F(DatabaseTest, KeywordIsKeptAndPassedOn) {
  db.SetKeyWord("key1");
  EXPECT_EQ(db.GetKeyWord(), "key1");
  db.Close();
  EXPECT_EQ(db.GetKeyWord(), "");
}

}  // namespace
}  // namespace tq::test

namespace tq::test {
namespace {

void PutU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A damaged root list (a cyclic chain, a count beyond the chain, a node that is not a node) never
// makes the walk loop or read out of bounds: the name is simply not found.
TEST_F(DatabaseTest, DamagedRootListsEndTheWalk) {
  ASSERT_TRUE(db.Roots().Add("A", 1));
  ASSERT_TRUE(db.Roots().Add("B", 2));
  TOID gol = kernel::GetGOLindex(db.Handle1(), db.Handle2());
  std::uint8_t header[16];
  ASSERT_TRUE(db.ReadRecord(nullptr, gol, kinds::List, 0, header, 16));
  TOID first = header[0] | header[1] << 8 | header[2] << 16 | std::uint32_t(header[3]) << 24;
  std::uint8_t node[16];
  ASSERT_TRUE(db.ReadRecord(nullptr, first, kinds::ListNode, 0, node, 16));

  // The first node points back at itself, and the header claims a million entries.
  PutU32(node + 8, first);
  ASSERT_TRUE(db.WriteRecord(nullptr, first, kinds::ListNode, 0, 16, node));
  PutU32(header + 12, 1000000);
  ASSERT_TRUE(db.WriteRecord(nullptr, gol, kinds::List, 0, 16, header));
  EXPECT_EQ(db.Roots().Find("A"), 1u);
  EXPECT_EQ(db.Roots().Find("B"), NullOid);
  EXPECT_FALSE(db.Roots().Remove("B"));

  // The chain leads to a record of another kind.
  TOID str = db.CreateRecord(nullptr, 0, "\x01x", kinds::ShortString, 0, 2);
  PutU32(node + 8, str);
  ASSERT_TRUE(db.WriteRecord(nullptr, first, kinds::ListNode, 0, 16, node));
  EXPECT_EQ(db.Roots().Find("B"), NullOid);
  // An entry whose name record has a count byte beyond its length.
  PutU32(node + 8, 0);
  TOID name = db.CreateRecord(nullptr, 0,
                              "\xFF"
                              "B",
                              kinds::ShortString, 0, 2);
  std::uint8_t entry[8];
  PutU32(entry, name);
  PutU32(entry + 4, 9);
  TOID e = db.CreateRecord(nullptr, 0, entry, kinds::RootEntry, 0, 8);
  PutU32(node + 4, e);
  ASSERT_TRUE(db.WriteRecord(nullptr, first, kinds::ListNode, 0, 16, node));
  EXPECT_EQ(db.Roots().Find("B"), 9u);
}

// The root list walked as a collection: its entries are system records (kind 14), which only the
// system base's factory makes in a plain load; without it each element is none and the walk goes
// on to the end. Through the object space the stored class of the kind is used.
TEST_F(DatabaseTest, RootListWalksByElement) {
  ASSERT_TRUE(db.Roots().Add("A", 101));
  ASSERT_TRUE(db.Roots().Add("B", 102));
  const TOID gol = kernel::GetGOLindex(db.Handle1(), db.Handle2());
  for (bool dependence : {false, true}) {
    db.SetDependence(dependence);
    Owned<d_List> roots = MakeOwned<d_List>(&db);
    roots->SetOid(gol);
    roots->Load();
    std::vector<std::string> names;
    int elements = 0;
    roots->First();
    while (roots->MoreElements()) {
      ElementRef e = roots->NextElement();
      ++elements;
      if (auto* entry = dynamic_cast<TGO*>(e.get())) {
        names.push_back(entry->Name()->Value() + "=" + std::to_string(entry->Named));
      } else {
        EXPECT_FALSE(e) << "a plain load of a root entry gives none";
      }
    }
    EXPECT_EQ(elements, 2) << dependence;
    EXPECT_EQ(names, dependence ? (std::vector<std::string>{"A=101", "B=102"}) : std::vector<std::string>{})
        << dependence;
  }
  db.SetDependence(false);
}

// Kinds 10 to 14 go to the system base's factory: its result, or none when there is no factory or
// it fails; LoadObject never raises for them.
TEST_F(DatabaseTest, SystemKindsLoadThroughTheFactoryOrGiveNone) {
  struct FactoryScope {
    SystemObjectFactory saved = GetSystemObjectFactory();
    ~FactoryScope() { SetSystemObjectFactory(saved); }
  } scope;
  std::vector<TOID> ids;
  for (std::uint8_t kind = kinds::SchemaFirst; kind <= kinds::SchemaLast; ++kind)
    ids.push_back(db.CreateRecord(nullptr, NullOid, "xxxxxxxx", kind, 0, 8));
  const struct {
    SystemObjectFactory factory;
    bool gives;
    const char* what;
  } cases[] = {
      {nullptr, false, "no factory"},
      {[](d_Database* d, TOID id) -> d_Object* {
         d_Object* o = MakeOwned<d_Object>(d).release();
         o->SetOid(id);
         return o;
       },
       true, "a factory"},
      {[](d_Database*, TOID) -> d_Object* { throw tqb_Error("schema record does not load"); }, false,
       "a factory that raises"},
      {[](d_Database*, TOID) -> d_Object* { throw NotAvailable("The schema model"); }, false,
       "a factory of what is not built"},
  };
  for (const auto& c : cases) {
    SetSystemObjectFactory(c.factory);
    for (TOID id : ids) {
      Owned<d_Object> o;
      EXPECT_NO_THROW(o = db.LoadOwned(id)) << c.what;
      EXPECT_EQ(bool(o), c.gives) << c.what << " kind " << int(db.GetKind(id));
      if (o) {
        EXPECT_EQ(o->Oid(), id);
      }
      EXPECT_NO_THROW(o = db.FetchOwned(id)) << c.what;
      EXPECT_EQ(bool(o), c.gives) << c.what;
    }
  }
}

TEST_F(DatabaseTest, AddNameReportsAFailedCreation) {
  kernel::testing::FailNext(kernel::testing::Fail::Create);
  EXPECT_FALSE(db.Roots().Add("X", 1));
  EXPECT_EQ(db.Roots().Find("X"), NullOid);
}

}  // namespace
}  // namespace tq::test
