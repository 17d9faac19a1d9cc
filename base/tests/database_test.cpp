// The database object over the kernel: open and close, records, read-only bases, in-memory ids,
// the class factory, version check, saving and copying.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <tq/base/texts.h>

#include "database_fixture.h"
#include "kernel_fixture.h"

namespace tq::test {
namespace {

namespace fs = std::filesystem;

// Asks for the length first and reads exactly that many bytes. A failed read gives "<absent>", so
// a missing record cannot be mistaken for one with empty contents.
std::string Bytes(d_Database& db, TOID id, std::uint8_t kind = kinds::ShortString) {
  std::uint32_t n = db.GetRecordLength(id);
  std::string s(n, '\0');
  if (!db.ReadRecord(nullptr, id, kind, 0, s.data(), n)) return "<absent>";
  return s;
}

// Returns the new record's identifier, or NullOid when the kernel fails to create it. The count
// byte of a short string is not added here, so callers write it themselves, as in "\x02hi".
TOID Put(d_Database& db, const std::string& bytes, std::uint8_t kind = kinds::ShortString) {
  return db.CreateRecord(nullptr, NullOid, bytes.data(), kind, 0, std::uint32_t(bytes.size()));
}

// --- Open and close -------------------------------------------------------------------------------

TEST(DatabaseOpen, MissingFileRaisesNotFoundWithCode82) {
  TempDir dir;
  d_Database db;
  try {
    db.Open(dir / "missing.tqb");
    FAIL() << "opened a missing file";
  } catch (const DatabaseNotFound& e) {
    EXPECT_STREQ(e.what(), "Error 82 while database opening");
  }
  EXPECT_EQ(db.ErrorCode(), 82);
  EXPECT_FALSE(db.IsOpen());
  std::int32_t code = 0;
  // Starts at 1 rather than NullOid, so the check below proves that GetLastError really wrote the
  // identifier.
  TOID id = 1;
  db.GetLastError(code, id);
  EXPECT_EQ(code, 82);
  EXPECT_EQ(id, NullOid);
}

// A file that is there but refused says why, in the error's text and in the last error (naming the
// damaged record when it found one).
TEST(DatabaseOpen, ARefusedFileSaysWhy) {
  TempDir dir;
  const std::string path = dir / "p.tqb";
  std::vector<TOID> ids;
  {
    d_Database db;
    testing::OpenFreshBase(db, path);
    // 300 records of 200 bytes make 60,000 bytes of data, more than fourteen blocks of 4096. The
    // block swap below reaches up to byte 24,575, so the file has to be at least that long.
    for (int i = 0; i < 300; ++i) ids.push_back(Put(db, std::string(200, char('a' + i % 26))));
    db.Close();
  }
  // Read only after the base is closed, so the image holds the finished file. Each case starts
  // from this copy.
  const std::string original = [&] {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  ASSERT_FALSE(original.empty());
  auto rewrite = [&](const std::string& bytes) { std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes; };
  // The closure takes the text by value because the damage runs later, when the temporary string
  // passed in is gone. A failed ASSERT_TRUE leaves only this closure, so the case would go on to
  // open an undamaged file.
  auto sql = [&](const std::string& text) { return [&, text] { ASSERT_TRUE(kernel::test::RawSql(path, text)); }; };
  // A record from the middle of the set. Its identifier must come back in the expected message,
  // which shows that the check names the right record and not merely the first one.
  const TOID victim = ids[150];
  struct Case {
    const char* what;
    std::function<void()> damage;
    std::string why;
  };
  const Case cases[] = {
      {"pages swapped",
       [&] {
         std::string bytes = original;
         // Exchanges bytes 8192 to 12287 with bytes 20480 to 24575. Each block stays intact and
         // the file keeps its length, so only the blocks' positions are wrong.
         std::swap_ranges(bytes.begin() + 2 * 4096, bytes.begin() + 3 * 4096, bytes.begin() + 5 * 4096);
         rewrite(bytes);
       },
       "the structural check of the file failed"},
      {"a record's checksum", sql("UPDATE records SET crc = crc + 1 WHERE id = " + std::to_string(victim)),
       "the checksum of record " + OidToStr(victim) + " does not match"},
      {"a newer format", sql("PRAGMA user_version = 3"),
       "the file is of a newer format (3; this program reads up to 2)"},
      {"another program's file", sql("PRAGMA application_id = 7"), "the file is not a base"},
      {"plain text", [&] { rewrite("just some text, not a base at all\n"); }, "the file is not a base"},
      {"a meta value gone", sql("DELETE FROM meta WHERE key = 'generation'"), "the meta table is damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Restores the undamaged file first. Otherwise damage would pile up and a later case could be
    // refused for an earlier case's reason.
    rewrite(original);
    c.damage();
    // A fresh object for each case, so the error text and code read below cannot be left over from
    // the case before.
    d_Database db;
    try {
      db.Open(path);
      ADD_FAILURE() << "opened";
    } catch (const DatabaseNotFound& e) {
      EXPECT_EQ(std::string(e.what()), "Error 82 while database opening: " + c.why);
    }
    EXPECT_EQ(db.LastErrorText(), c.why);
    std::int32_t code = 0;
    TOID id = NullOid;
    db.GetLastError(code, id);
    EXPECT_EQ(code, 82);
  }

  // A base held open for writing is refused as such.
  rewrite(original);
  // Both objects live in this one process, and the first stays open while the second tries, so the
  // refusal does not depend on another program holding the file.
  d_Database first, second;
  first.Open(path);
  EXPECT_THROW(second.Open(path), DatabaseNotFound);
  EXPECT_EQ(second.LastErrorText(), "the base is already open for writing");
}

// A program that never installed the language cannot load expression trees: a base that holds one
// is refused at open with a message that says what is missing, instead of failing at the first tree.
TEST(DatabaseOpen, ABaseHoldingExpressionsIsRefusedWithoutTheLanguage) {
  // The hooks are shared by the whole process. This test means something only while no expression
  // class is installed, so it stops here if one already is.
  ASSERT_EQ(GetExpressionHooks().expressionClass, nullptr);
  TempDir dir;
  const std::string plain = dir / "plain.tqb", trees = dir / "trees.tqb";
  for (const std::string& path : {plain, trees}) {
    d_Database db;
    testing::OpenFreshBase(db, path);
    Put(db, "s");
    // The bytes are not a real tree. A record of this kind is enough for the refusal, which comes
    // at open, before any tree is loaded.
    if (path == trees) Put(db, "tree", kinds::Expression);
    db.CloseBase(true);
  }
  d_Database db;
  db.Open(plain);  // no tree in it: nothing to refuse
  db.CloseBase(false);
  try {
    db.Open(trees);
    FAIL() << "opened a base of expressions without the language";
  } catch (const tqb_Error& e) {
    EXPECT_EQ(e.Message(), std::string(basetext::LanguageNotInstalled) + trees);
    EXPECT_NE(e.Message().find("tq::InstallLanguage()"), std::string::npos);
  }
  EXPECT_FALSE(db.IsOpen());
  // Once the language's classes are there, the same base opens.
  ExpressionHooks hooks;
  // TestRec has nothing to do with expressions. Setting any class here is enough for this open,
  // since the stored tree is not loaded.
  hooks.expressionClass = &TestRec::StaticClass();
  SetExpressionHooks(hooks);
  // Uses the same object that was just refused, which also shows that a refused open leaves it fit
  // to open again.
  EXPECT_NO_THROW(db.Open(trees));
  EXPECT_TRUE(db.IsOpen());
  db.CloseBase(false);
  // Puts the empty hooks back, because they outlive this test and the assertion at its top would
  // fail on a repeated run in the same process.
  SetExpressionHooks({});
}

TEST_F(DatabaseTest, SecondOpenAndSecondCloseRaise) {
  EXPECT_TRUE(db.IsOpen());
  EXPECT_EQ(db.BaseName(), "P");
  try {
    // The fixture has already opened this path. The refusal must leave that open base alone, or
    // the first Close below would raise too.
    db.Open(path);
    FAIL();
  } catch (const DatabaseOpen& e) {
    EXPECT_STREQ(e.what(), "Database already opened");
  }
  db.Close();
  try {
    db.Close();
    FAIL();
  } catch (const DatabaseClosed& e) {
    EXPECT_STREQ(e.what(), "Database already closed");
  }
  EXPECT_EQ(db.BaseName(), "");
}

TEST(DatabaseOpen, BaseNameIsUpperCasedUpToTheFirstDot) {
  TempDir dir;
  std::string path = dir / "model.old.tqb";
  ASSERT_TRUE(kernel::CreateTQBase(path));
  d_Database db;
  db.Open(path);
  EXPECT_EQ(db.BaseName(), "MODEL");
  EXPECT_EQ(db.tqbPath(), path);
}

TEST(DatabaseRecords, ClosedBaseRaises69AndReachesNoKernel) {
  d_Database db;
  std::uint8_t buf[4] = {};
  std::uint64_t before = kernel::testing::TotalCalls();
  // The lambda compares only the start of the text, since rfind with position 0 can match nowhere
  // else. What follows "SysError=" is left unchecked. The identifier is (0,0) even for calls that
  // pass 5.
  auto expect69 = [](auto&& call) {
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const tqb_Error& e) {
      EXPECT_EQ(e.Number(), 69);
      EXPECT_EQ(std::string(e.what()).rfind("Error: N=69, OID=(0,0), SysError=", 0), 0u) << e.what();
    }
  };
  expect69([&] { db.ReadRecord(nullptr, 5, 3, 0, buf, 4); });
  expect69([&] { db.WriteRecord(nullptr, 5, 3, 0, 4, buf); });
  expect69([&] { db.CreateRecord(nullptr, 0, buf, 3, 0, 4); });
  expect69([&] { db.DeleteRecord(nullptr, 5, 3, 0); });
  expect69([&] { db.SetCompressLargeObjects(true); });
  // The closed state is noticed before the kernel is reached, so its call count does not move.
  EXPECT_EQ(kernel::testing::TotalCalls(), before);
  EXPECT_EQ(db.ErrorCode(), 69);
}

// A file without the owner write bit opens read-only, for root as well (access() would say
// writable).
TEST(DatabaseReadOnly, FileWithoutWritePermission) {
  TempDir dir;
  std::string path = dir / "ro.tqb";
  ASSERT_TRUE(kernel::CreateTQBase(path));
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  d_Database db;
  db.Open(path);
  EXPECT_TRUE(db.ReadOnly());
  EXPECT_FALSE(db.Writable());
  std::uint8_t buf[1] = {0};
  struct Case {
    std::function<void()> call;
    const char* message;
  };
  // No record 5 was created. The calls still raise the access error, so the mode is checked before
  // the record is looked up. Identifier 5 is shown as its low and high 16-bit halves, (5,0).
  const Case cases[] = {
      {[&] { db.WriteRecord(nullptr, 5, 3, 0, 1, buf); }, "writing (5,0) on ReadOnly mode"},
      {[&] { db.CreateRecord(nullptr, 0, buf, 3, 0, 1); }, "creating on ReadOnly mode"},
      {[&] { db.DeleteRecord(nullptr, 5, 3, 0); }, "deleting (5,0) on ReadOnly mode"},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const TtqbAccessExc& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  EXPECT_EQ(db.ErrorCode(), 83);
  // Closing a read-only base with "save" has nothing to save and does not fail.
  EXPECT_NO_THROW(db.Close());
  ::chmod(path.c_str(), 0644);
}

TEST_F(DatabaseTest, RoundTripAndCloseWithoutSaving) {
  TOID a = Put(db, std::string("\x02hi", 3));
  ASSERT_NE(a, NullOid);
  // The literal is split because a hex escape takes every hex digit that follows: "\x03abc" would
  // be read as one oversized character. The length 4 covers the count byte and three letters.
  std::string w(
      "\x03"
      "abc",
      4);
  EXPECT_TRUE(db.WriteRecord(nullptr, a, 3, 0, std::uint32_t(w.size()), w.data()));
  EXPECT_TRUE(db.Modified());
  EXPECT_EQ(Bytes(db, a), w);
  EXPECT_TRUE(db.Save());
  db.CloseFile(false);
  db.Open(path);
  EXPECT_EQ(Bytes(db, a), w);
  // Created after the last save, so closing without saving loses this record while the saved one
  // keeps its rewritten bytes.
  TOID b = Put(db, std::string("\x01x", 2));
  db.CloseFile(false);
  db.Open(path);
  EXPECT_EQ(Bytes(db, b), "<absent>");
  EXPECT_EQ(Bytes(db, a), w);
}

TEST_F(DatabaseTest, SaveToAnotherFileCopiesTheUnsavedState) {
  TOID a = Put(db, std::string("\x01q", 2));
  std::string other = dir / "copy.tqb";
  db.SaveTo(other);
  // Writing a copy does not count as saving the open base. Its changes are still pending, and the
  // close without saving below discards them, leaving the record only in the copy.
  EXPECT_TRUE(db.IsChanged());
  db.CloseFile(false);
  d_Database copy;
  copy.Open(other);
  EXPECT_EQ(Bytes(copy, a), std::string("\x01q", 2));
  db.Open(path);
  EXPECT_EQ(Bytes(db, a), "<absent>");
}

// Another spelling of the open file must save it, not copy a file over it.
TEST_F(DatabaseTest, SaveToTheOpenFileUnderAnotherSpellingSaves) {
  TOID a = Put(db, std::string("\x01s", 2));
  fs::create_symlink(path, dir / "link.tqb");
  // A dot segment, a doubled slash and a symbolic link: all three lead to the open file, yet none
  // equals its path as text.
  const std::string spellings[] = {dir.path() + "/./p.tqb", dir.path() + "//p.tqb", dir / "link.tqb"};
  for (const std::string& s : spellings) {
    // A new record in each pass makes the base changed again. Without it the second and third
    // passes would start from a saved base and prove nothing.
    TOID b = Put(db, std::string("\x01t", 2));
    ASSERT_TRUE(db.IsChanged());
    db.SaveTo(s);
    EXPECT_FALSE(db.IsChanged()) << s;
    // Closes without saving, so whatever is found after reopening must have been written by
    // SaveTo.
    db.CloseFile(false);
    db.Open(path);
    EXPECT_EQ(Bytes(db, a), std::string("\x01s", 2)) << s;
    EXPECT_EQ(Bytes(db, b), std::string("\x01t", 2)) << s;
  }
}

TEST_F(DatabaseTest, FailedCopyRaises84) {
  Put(db, std::string("\x01q", 2));
  kernel::testing::FailNext(kernel::testing::Fail::Keep);
  try {
    db.SaveTo(dir / "copy.tqb");
    FAIL() << "a failed copy reported success";
  } catch (const tqb_Error& e) {
    EXPECT_EQ(e.Number(), tqberr::CopyFailed);
  }
  // Into a folder that does not exist.
  EXPECT_THROW(db.SaveTo(dir / "no/such/folder/copy.tqb"), tqb_Error);
}

TEST_F(DatabaseTest, FailedSaveRaises85AndLeavesTheBaseOpenWithItsChanges) {
  TOID a = Put(db, std::string("\x01k", 2));
  kernel::testing::FailNext(kernel::testing::Fail::Save);
  try {
    // Close saves before it lets the file go, so a failed save raises while the base is still open
    // and the unsaved record can still be read.
    db.Close();
    FAIL() << "a failed save reported success";
  } catch (const tqb_Error& e) {
    EXPECT_EQ(e.Number(), tqberr::SaveFailed);
  }
  ASSERT_TRUE(db.IsOpen());
  EXPECT_EQ(Bytes(db, a), std::string("\x01k", 2));
  // Save as is still possible.
  std::string other = dir / "rescue.tqb";
  db.SaveTo(other);
  // SaveTo with the open file's own path is a save, not a copy, so this is the failure to arm for
  // it.
  kernel::testing::FailNext(kernel::testing::Fail::Save);
  EXPECT_THROW(db.SaveTo(path), tqb_Error);
  db.CloseFile(false);
  d_Database rescue;
  rescue.Open(other);
  EXPECT_EQ(Bytes(rescue, a), std::string("\x01k", 2));
}

TEST_F(DatabaseTest, IdentifiersSkipTheZeroLowHalf) {
  // 65535 is 0xFFFF. The next number, 65536 or 0x10000, has a zero low half and is passed over, so
  // the second record gets 65537, 0x10001.
  kernel::testing::SetNextId(db.Handle1(), db.Handle2(), 65535);
  EXPECT_EQ(Put(db, std::string("\x00", 1)), 65535u);
  EXPECT_EQ(Put(db, std::string("\x00", 1)), 65537u);
}

TEST_F(DatabaseTest, DeletedCountGrowsWithSavedDeletionsAndSurvivesReopen) {
  TOID a = Put(db, std::string("\x00", 1));
  TOID b = Put(db, std::string("\x00", 1));
  ASSERT_TRUE(db.Save());
  std::uint32_t before = db.GetDeletedCount();
  EXPECT_TRUE(db.DeleteRecord(nullptr, a, 3, 0));
  EXPECT_TRUE(db.DeleteRecord(nullptr, b, 3, 0));
  // The second deletion of the same record fails and must not be counted, which is why the total
  // below grows by 2 and not by 3.
  EXPECT_FALSE(db.DeleteRecord(nullptr, b, 3, 0));
  ASSERT_TRUE(db.Save());
  EXPECT_EQ(db.GetDeletedCount(), before + 2);
  db.Close();
  db.Open(path);
  EXPECT_EQ(db.GetDeletedCount(), before + 2);
}

TEST_F(DatabaseTest, KernelFailuresReturnFalseWithoutRaising) {
  std::uint8_t buf[2] = {};
  EXPECT_FALSE(db.ReadRecord(nullptr, 999, 3, 0, buf, 2));
  EXPECT_FALSE(db.WriteRecord(nullptr, 999, 3, 0, 2, buf));
  EXPECT_FALSE(db.DeleteRecord(nullptr, 999, 3, 0));
  // A failed write or deletion must not mark the base as modified.
  EXPECT_FALSE(db.Modified());
  kernel::testing::FailNext(kernel::testing::Fail::Create);
  EXPECT_EQ(db.CreateRecord(nullptr, 0, buf, 3, 0, 2), NullOid);
  std::int32_t code = 0;
  TOID id = 0;
  db.GetLastError(code, id);
  EXPECT_NE(code, 0);  // the kernel's own
}

// --- AutoCreate and VirtualMode ---------------------------------------------------------------------

TEST_F(DatabaseTest, AutoCreateStoresInsteadOfReadingAndRewritesInsteadOfCreating) {
  db.SetAutoCreate(true);
  Owned<TestRec> r = MakeOwned<TestRec>(&db);
  r->a = 7;
  std::uint8_t buf[16];
  // There is no identifier to read, so the object itself is stored and receives one. The call
  // reports success as a read would.
  EXPECT_TRUE(db.ReadRecord(r.get(), NullOid, kinds::UserObject, 1, buf, 16));
  ASSERT_NE(r->Oid(), NullOid);
  r->a = 8;
  r->Insert();  // with an identifier: a rewrite under the same id
  TOID id = r->Oid();
  Owned<TestRec> back = db.FetchOwnedAs<TestRec>(id);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->a, 8);
  db.SetAutoCreate(false);
}

TEST_F(DatabaseTest, VirtualModeGivesInMemoryIdentifiers) {
  db.SetVirtualMode(true);
  std::uint64_t creates = kernel::testing::GetCounters(db.Handle1(), db.Handle2()).creates;
  Owned<TestRec> r = MakeOwned<TestRec>(&db);
  r->Insert();
  // The first in-memory identifier is 65536, whose low half is zero. The kernel skips such
  // numbers, so it cannot clash with a stored record.
  EXPECT_EQ(r->Oid(), 1u << 16);
  EXPECT_EQ(kernel::testing::GetCounters(db.Handle1(), db.Handle2()).creates, creates);
  EXPECT_EQ(db.GetVirtualObject(r->Oid()), r.get());
  {
    Owned<d_Object> again = db.LoadOwned(r->Oid());
    // Loading gives the very same instance and adds a holder. The count is 1 with two holders and
    // 0 with one, so it counts holders beyond the first.
    EXPECT_EQ(again.get(), r.get());
    EXPECT_EQ(r->RefCount(), 1);
  }
  // Released by the second holder, it stays in the list (CanDelVirtObj is off).
  EXPECT_EQ(r->RefCount(), 0);
  EXPECT_EQ(db.GetVirtualObject(r->Oid()), r.get());
  EXPECT_EQ(Census::destroyed, 0);
  // Deleting takes the object off the in-memory list and clears its identifier, so the lookup
  // below has to spell out the old number.
  db.DeleteRecord(r.get(), r->Oid(), kinds::UserObject, 1);
  EXPECT_EQ(r->Oid(), NullOid);
  EXPECT_EQ(db.GetVirtualObject(1u << 16), nullptr);
  db.SetVirtualMode(false);
}

}  // namespace
}  // namespace tq::test
