// External references across two real base files in a temporary search folder, with a query double
// that finds an object by the name of a root of the other base.
#include <filesystem>

#include <tq/base/external_query.h>
#include <tq/base/list.h>
#include <tq/base/memos.h>
#include <tq/base/values.h>

#include "database_fixture.h"

namespace tq::test {
namespace {

namespace fs = std::filesystem;

// "many" finds two objects; any other text the root of that name (none when there is none).
struct RootQuery : ExternalQuery {
  // Records the start object's text before searching, so that a test can see which context each
  // query began from; without a start the entry is empty.
  std::vector<TOID> Execute(d_Database& base, d_Object* start, const std::string& text) override {
    starts.push_back(start != nullptr ? start->AsText() : "");
    if (text == "many") return {base.Roots().Find("T1"), base.Roots().Find("T2")};
    TOID id = base.Roots().Find(text);
    // No match must be an empty list: a list holding a null id would be one result, not none.
    if (OidIsNull(id)) return {};
    return {id};
  }
  std::vector<std::string> starts;
};

// Gives each test a fresh project p.tqb and a library Lib1 with the roots T1 and T2. The members
// are destroyed in reverse order, so db goes first, while the query, its installation and the
// notices still exist, and the temporary folder goes last.
class ExternalRefTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(lib);
    // The library base, named in mixed case on disk: references name it upper-cased.
    ASSERT_TRUE(kernel::CreateTQBase(libPath));
    {
      d_Database l;
      l.Open(libPath);
      for (auto [root, text] : {std::pair{"T1", "first"}, std::pair{"T2", "second"}}) {
        Owned<d_ChStr> s = MakeOwned<d_ChStr>(&l);
        s->SetValue(text);
        s->Insert();
        ASSERT_TRUE(l.Roots().Add(root, s->Oid()));
        ids[root] = s->Oid();
      }
      l.CloseBase(true);
    }
    // Read only after the library is closed, these bytes are the measure for the later check that
    // nothing wrote to it.
    libBytes = TempDir::Read(libPath);
    ASSERT_TRUE(kernel::CreateTQBase(path));
    OpenProject();
  }
  void TearDown() override {
    if (db.IsOpen()) db.CloseBase(false);
  }
  void OpenProject() {
    // The folders come before Open, because opening already resolves the stored references.
    db.SetSearchFolders(lib);
    db.Open(path);
  }
  void Reopen() {
    db.CloseBase(true);
    OpenProject();
  }
  std::size_t Records() { return kernel::testing::RecordIds(db.Handle1(), db.Handle2()).size(); }
  // Counts the references in the stored list under the root __EXOL, not those in Refs(). A null
  // root means that no list has been made yet and counts as 0.
  std::int32_t ListedRefs() {
    TOID l = db.Roots().Find("__EXOL");
    if (OidIsNull(l)) return 0;
    Owned<d_List> list = MakeOwned<d_List>(&db);
    list->SetOid(l);
    list->Load();
    return list->Count();
  }

  TempDir dir;
  std::string lib = dir / "lib";
  std::string libPath = dir / "lib/Lib1.tqb";
  std::string path = dir / "p.tqb";
  std::string libBytes;
  std::map<std::string, TOID> ids;
  RootQuery query;
  ExternalQueryScope installed{&query};
  testing::InstalledNotice notices;
  d_Database db;
};

TEST_F(ExternalRefTest, AReferenceSurvivesSaveCloseAndReopen) {
  TOID ref = db.Externals().MakeRef("lib1", NullOid, "T1");
  ASSERT_TRUE(OidIsAssigned(ref));
  EXPECT_EQ(db.GetKind(ref), kinds::ExternalRef);
  EXPECT_EQ(db.Externals().MakeRef("LIB1", NullOid, "T1"), ref);  // the same target, the same reference
  TOID other = db.Externals().MakeRef("Lib1", NullOid, "T2");
  EXPECT_NE(other, ref);
  EXPECT_EQ(ListedRefs(), 2);
  d_Database* ext = db.Externals().OpenBase("lib1");
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(db.Externals().Bases().size(), 1u);
  EXPECT_TRUE(ext->ReadOnly());
  EXPECT_TRUE(ext->Dependence());
  EXPECT_EQ(ext->BaseName(), "LIB1");

  db.SaveTo(dir / "kept.tqb");
  // Closing empties Bases(), so ext must not be used from here on.
  Reopen();
  EXPECT_TRUE(notices.boxes.empty());
  TtqbExtObj* loaded = db.Externals().FindRef(ref);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->BaseName, "LIB1");
  EXPECT_EQ(loaded->Query, "T1");
  // The second MakeRef for T1 gave back the same reference without raising its count.
  EXPECT_EQ(loaded->UseCount, 1);
  EXPECT_EQ(loaded->Target, ids["T1"]);
  EXPECT_EQ(db.Externals().FindRefByTarget("lib1", ids["T2"])->Oid(), other);
  EXPECT_EQ(db.Externals().FindRefByTarget("lib2", ids["T2"]), nullptr);
  Owned<d_Object> target = db.LoadOwned(ref);
  auto* s = dynamic_cast<d_ChStr*>(target.get());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Value(), "first");
  EXPECT_EQ(s->Database(), db.Externals().Bases()[0].get());
  target.reset();
  // An object bound to the reference follows it into the other base.
  Owned<d_ChStr> follower = MakeOwned<d_ChStr>(&db);
  // SetOid binds the id of the reference; FollowExternal then replaces both the id and the
  // database, so Load reads from the library.
  follower->SetOid(ref);
  follower->FollowExternal();
  EXPECT_EQ(follower->Oid(), ids["T1"]);
  EXPECT_EQ(follower->Database(), db.Externals().Bases()[0].get());
  follower->Load();
  EXPECT_EQ(follower->Value(), "first");
  follower.reset();

  // The other base is never written: not by this base's save, nor through itself.
  d_Database* lib1 = db.Externals().Bases()[0].get();
  EXPECT_THROW(lib1->WriteRecord(nullptr, ids["T1"], kinds::ShortString, 0, 1, "\0"), TtqbAccessExc);
  db.CloseBase(true);
  EXPECT_TRUE(db.Externals().Bases().empty());
  EXPECT_TRUE(db.Externals().Refs().empty());
  EXPECT_EQ(TempDir::Read(libPath), libBytes);
}

TEST_F(ExternalRefTest, ThisBasesOwnNameStoresNothing) {
  Owned<d_ChStr> s = MakeOwned<d_ChStr>(&db);
  s->SetValue("mine");
  s->Insert();
  ASSERT_TRUE(db.Roots().Add("Own", s->Oid()));
  // Counted after the object and its root are stored, so that a change could come only from the
  // calls below.
  const std::size_t before = Records();
  // The file is p.tqb, so "p" and the empty name both mean this base, and the object's own id
  // comes back instead of a reference.
  EXPECT_EQ(db.Externals().MakeRef("p", NullOid, "Own"), s->Oid());
  EXPECT_EQ(db.Externals().MakeRef("", NullOid, "Own"), s->Oid());
  EXPECT_EQ(db.Externals().OpenBase("P"), &db);
  EXPECT_EQ(Records(), before);
  EXPECT_EQ(ListedRefs(), 0);
}

TEST_F(ExternalRefTest, FailuresOfMakingStoreNothing) {
  const std::size_t before = Records();
  // A base that is not found gives a null id, while the cases below raise an error.
  EXPECT_EQ(db.Externals().MakeRef("nobase", NullOid, "T1"), NullOid);
  struct Case {
    std::string base, query, message;
  };
  const std::string refused = "\" cannot be stored: it holds ':', a folder separator or a zero byte";
  // The length 4 keeps the zero byte and the x in the last query; without it the text would end at
  // T1 and find an object.
  for (const Case& c :
       {Case{"lib1", "none", "none: Object not found"}, Case{"lib1", "many", "many: Too many objects"},
        Case{"A:B", "T1", "External base name \"A:B" + refused},
        Case{"../lib/Lib1", "T1", "External base name \"../lib/Lib1" + refused},
        Case{"lib1", std::string("T1\0x", 4), "External reference query cannot be stored: it holds a zero byte"}}) {
    try {
      db.Externals().MakeRef(c.base, NullOid, c.query);
      ADD_FAILURE() << c.query;
    } catch (const tqb_Error& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
  EXPECT_EQ(Records(), before);
  EXPECT_TRUE(db.Externals().Refs().empty());
  // A stored name that is a path reaches no file outside the search folders.
  EXPECT_EQ(db.Externals().OpenBase("../lib/Lib1"), nullptr);
}

TEST_F(ExternalRefTest, UnresolvedReferencesAreNoticedAndTheOpenGoesOn) {
  TOID ref = db.Externals().MakeRef("lib1", NullOid, "T1");
  ASSERT_TRUE(OidIsAssigned(ref));
  db.CloseBase(true);
  // The rounds depend on their order. The first takes the library file away; the second puts it
  // back and removes only the root T1, so the base opens but the query finds nothing.
  for (bool moveFile : {true, false}) {
    notices.boxes.clear();
    if (moveFile) {
      fs::rename(libPath, dir / "away.tqb");
    } else {
      fs::rename(dir / "away.tqb", libPath);
      d_Database l;
      l.Open(libPath);
      ASSERT_TRUE(l.Roots().Remove("T1"));
      l.CloseBase(true);
    }
    OpenProject();
    EXPECT_TRUE(db.IsOpen());
    // One notice in each round also shows that the first failed resolution left the stored
    // reference in place.
    ASSERT_EQ(notices.boxes.size(), 1u) << moveFile;
    EXPECT_EQ(notices.boxes[0].caption, "Unresolved external reference");
    EXPECT_EQ(notices.boxes[0].text, OidToStr(ref) + " T1");
    EXPECT_EQ(db.Externals().FindRef(ref), nullptr);
    EXPECT_EQ(db.LoadOwned(ref), nullptr);
    db.CloseBase(false);
  }
}

TEST_F(ExternalRefTest, AContextStartsTheQueryAndCountsItsUse) {
  TOID outer = db.Externals().MakeRef("lib1", NullOid, "T1");
  TOID inner = db.Externals().MakeRef("lib1", outer, "T2");
  ASSERT_TRUE(OidIsAssigned(inner));
  ASSERT_EQ(query.starts.size(), 2u);
  EXPECT_EQ(query.starts[1], "\"first\"");  // the context's target in the other base
  // One use is its own and one comes from serving as the context of inner.
  EXPECT_EQ(db.Externals().FindRef(outer)->UseCount, 2);
  Owned<TtqbExtObj> stored = MakeOwned<TtqbExtObj>(&db);
  // Loading the record into another instance shows that the raised count is stored and not just
  // held in memory.
  stored->SetOid(outer);
  stored->Load();
  EXPECT_EQ(stored->UseCount, 2);
  // A context that is no external reference gives nothing.
  Owned<d_ChStr> s = MakeOwned<d_ChStr>(&db);
  s->Insert();
  EXPECT_EQ(db.Externals().QueryOid(db.Externals().OpenBase("lib1"), s->Oid(), "T1"), NullOid);
  Reopen();
  ASSERT_NE(db.Externals().FindRef(inner), nullptr);
  EXPECT_EQ(db.Externals().FindRef(inner)->Target, ids["T2"]);
}

TEST_F(ExternalRefTest, WithoutAQueryProcessorTheOpenStillSucceeds) {
  ASSERT_TRUE(OidIsAssigned(db.Externals().MakeRef("lib1", NullOid, "T1")));
  db.CloseBase(true);
  {
    ExternalQueryScope none(nullptr);
    // db is closed here; the missing processor is an error when asked directly, but only a notice
    // during Open.
    EXPECT_THROW(db.Externals().QueryOid(&db, NullOid, "x"), NotAvailable);
    OpenProject();
    EXPECT_TRUE(db.IsOpen());
    EXPECT_EQ(notices.boxes.size(), 1u);
    db.CloseBase(false);
  }
}

TEST_F(ExternalRefTest, BasesThatReferToEachOtherOpenOnce) {
  // Lib1 refers to Lib2 and Lib2 to Lib1; opening the project must not open them without end.
  std::string lib2 = dir / "lib/LIB2.tqb";
  ASSERT_TRUE(kernel::CreateTQBase(lib2));
  {
    d_Database l2;
    l2.Open(lib2);
    Owned<d_ChStr> s = MakeOwned<d_ChStr>(&l2);
    s->Insert();
    ASSERT_TRUE(l2.Roots().Add("T1", s->Oid()));
    l2.CloseBase(true);
  }
  // Each library gets a reference to the other. In the second round LIB1 already refers back to
  // LIB2, so the cycle is first met here, inside MakeRef.
  for (auto [from, to] : {std::pair{libPath, std::string("LIB2")}, std::pair{lib2, std::string("LIB1")}}) {
    d_Database l;
    l.SetSearchFolders(lib);
    l.Open(from);
    ASSERT_TRUE(OidIsAssigned(l.Externals().MakeRef(to, NullOid, "T1"))) << from;
    l.CloseBase(true);
  }
  notices.boxes.clear();
  ASSERT_TRUE(OidIsAssigned(db.Externals().MakeRef("lib1", NullOid, "T1")));
  Reopen();
  EXPECT_TRUE(db.IsOpen());
  ASSERT_NE(db.Externals().FindRef(db.Externals().MakeRef("lib1", NullOid, "T1")), nullptr);
}

}  // namespace
}  // namespace tq::test
