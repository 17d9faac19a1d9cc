// Records, open, save, close, copies and the file container.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <random>

#include "kernel_fixture.h"

namespace tq::kernel::test {
namespace {

// Exercises the kernel's base calls against real files: records are created, changed, saved,
// undone and copied through an open handle, then the result is checked by reopening the file or by
// querying its SQLite tables directly. Unsaved edits live in memory until a save, so many tests
// close a handle and open a second one to tell what reached the disk. Closing first matters,
// because a base open for writing locks out a second open. Failures are asked for in advance with
// FailNext, and their codes come from LastCode on a handle, or from OpenError where no handle
// exists.
class KernelStore : public FreshBase {};

// A base just created already holds one record, the root list, with kind 7 and 16 zero bytes. The
// other two root indexes start out null, and creating that first record does not count as an
// unsaved change.
TEST_F(KernelStore, NewBaseHasEmptyRootList) {
  Handle b(path);
  ASSERT_TRUE(b.ok());
  TOID gol = GetGOLindex(b.h1, b.h2);
  ASSERT_NE(gol, NullOid);
  std::uint8_t kind = 0, cls = 0;
  GetTQBObjDescr(b.h1, b.h2, gol, kind, cls);
  EXPECT_EQ(kind, 7);
  EXPECT_EQ(b.Read(gol, 7), std::string(16, '\0'));
  EXPECT_EQ(GetProjectVerIndex(b.h1, b.h2), NullOid);
  EXPECT_EQ(GetTQBPrjIndex(b.h1, b.h2), NullOid);
  EXPECT_FALSE(b.Changed());
  EXPECT_FALSE(TQBaseHasCodedStrings(b.h1, b.h2));
  EXPECT_EQ(GetDelObjNumber(b.h1, b.h2), 0u);
  EXPECT_FALSE(CreateTQBase(path)) << "an existing file is never overwritten";
  // The journal mode is asked of the file itself: SQLite stores the WAL setting in the database,
  // so a base left in WAL mode would show it here and would bring side files along with it.
  EXPECT_EQ(RawText(path, "PRAGMA journal_mode"), "delete");

  std::string coded = dir / "c.tqb";
  ASSERT_TRUE(CreateTQBase(coded, true));
  Handle c(coded);
  EXPECT_TRUE(TQBaseHasCodedStrings(c.h1, c.h2));
}

// What the environment built from the base is told from a later state by this count: every change
// of the working state moves it, a save or a read never does, and an undo that brings the saved
// contents back still counts as a change.
TEST_F(KernelStore, TheRevisionCountsEveryChangeAndNoSave) {
  Handle b(path);
  std::uint64_t last = TQBaseRevision(b.h1, b.h2);
  // Each call compares with the count seen by the previous call and then remembers the new one, so
  // a step is judged alone. The strict comparison also fails if the count ever goes backwards, as
  // it would if an undo restored an old value.
  auto moved = [&] {
    const std::uint64_t now = TQBaseRevision(b.h1, b.h2);
    const bool m = now > last;
    last = now;
    return m;
  };
  const TOID a = b.Create("alpha");
  EXPECT_TRUE(moved()) << "create";
  EXPECT_TRUE(b.Save());
  EXPECT_FALSE(moved()) << "save";
  (void)b.Read(a);
  EXPECT_FALSE(moved()) << "read";
  EXPECT_TRUE(b.Write(a, "beta"));
  EXPECT_TRUE(moved()) << "write";
  // The write that follows belongs to a temporary level. Dropping the level brings "beta" back,
  // yet the count has to move forward again, since whoever saw "gamma" must notice that it is
  // gone.
  NextTQBTempLevel(b.h1, b.h2);
  EXPECT_TRUE(b.Write(a, "gamma"));
  EXPECT_TRUE(moved()) << "write in a level";
  DelTQBTempLevel(b.h1, b.h2);
  EXPECT_TRUE(moved()) << "dropped level";
  EXPECT_EQ(b.Read(a), "beta");
  UndoTQBase(b.h1, b.h2);
  EXPECT_TRUE(moved()) << "undo to the saved state";
  EXPECT_FALSE(b.Changed());
  EXPECT_TRUE(DelTQBObj(b.h1, b.h2, a, 3, 0));
  EXPECT_TRUE(moved()) << "delete";
  // A handle pair that is not open gives 0.
  EXPECT_EQ(TQBaseRevision(-1, -1), 0u);
}

TEST_F(KernelStore, RoundTripAndUnsavedChangesDropped) {
  TOID a, c, gone;
  {
    Handle b(path);
    a = b.Create("alpha");
    c = b.Create("gamma", 9, 4);
    // An empty record is still a record: after the reopening it reads as "", which differs from
    // the "<absent>" of an identifier that holds nothing.
    gone = b.Create("");
    ASSERT_NE(a, NullOid);
    EXPECT_TRUE(b.Changed());
    EXPECT_TRUE(b.Write(a, "alpha-2"));
    EXPECT_TRUE(b.Save());
    EXPECT_FALSE(b.Changed());
    // Not saved: lost at close.
    EXPECT_TRUE(b.Write(a, "unsaved"));
    // This deletion is dropped at close like the unsaved write, so the record must be back after
    // the reopening.
    EXPECT_TRUE(DelTQBObj(b.h1, b.h2, gone, 3, 0));
    EXPECT_NE(b.Create("unsaved"), NullOid);
  }
  Handle b(path);
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(b.Read(a), "alpha-2");
  EXPECT_EQ(b.Read(c, 9), "gamma");
  EXPECT_EQ(b.Read(gone), "");
  std::uint8_t kind = 0, cls = 0;
  GetTQBObjDescr(b.h1, b.h2, c, kind, cls);
  EXPECT_EQ(kind, 9);
  EXPECT_EQ(cls, 4);
  // Four rows are the root list plus a, c and gone. The unsaved creation would make five, and the
  // unsaved deletion would leave one fewer.
  EXPECT_EQ(RawInt(path, "SELECT count(*) FROM records"), 4);

  // UndoTQBase drops what was not saved and clears the changed flag.
  EXPECT_TRUE(b.Write(a, "x"));
  // Kept to compare with the next identifier: the undo removes this record but must not turn the
  // counter back, or an identifier still remembered by a caller would come to mean another record.
  TOID fresh = b.Create("new");
  EXPECT_TRUE(DelTQBObj(b.h1, b.h2, c, 9, 0));
  UndoTQBase(b.h1, b.h2);
  EXPECT_FALSE(b.Changed());
  EXPECT_EQ(b.Read(a), "alpha-2");
  EXPECT_EQ(b.Read(c, 9), "gamma");
  EXPECT_EQ(b.Read(fresh), "<absent>");
  // Identifiers are never given twice, not even after an undo.
  TOID again = b.Create("again");
  EXPECT_GT(again, fresh);
}

// The kind passed by the caller must fit the record for a read, a write or a deletion, with a memo
// of kind 22 also accepted as 15. The class index passed along is not compared with the stored
// one.
TEST_F(KernelStore, RecordRules) {
  Handle b(path);
  TOID s = b.Create("hello", 3, 2);
  TOID user = b.Create("u", 9, 5);
  TOID memo = b.Create("m", 22, 0);

  // Reads copy at most the asked length and never write past it.
  char buf[8];
  // The filler shows how far a read wrote. Asking 3 bytes of "hello" leaves five marks, and asking
  // 8 leaves three, because a read longer than the record succeeds and stops at its end.
  std::memset(buf, '#', sizeof buf);
  EXPECT_TRUE(ReadTQBObj(b.h1, b.h2, s, 3, 99, buf, 3));  // the class index is not checked
  EXPECT_EQ(std::string(buf, 8), "hel#####");
  EXPECT_TRUE(ReadTQBObj(b.h1, b.h2, s, 3, 0, buf, 8));
  EXPECT_EQ(std::string(buf, 8), "hello###");
  EXPECT_EQ(GetTQBObjLength(b.h1, b.h2, s), 5u);

  struct Case {
    const char* what;
    TOID id;
    std::uint8_t kind;
    bool ok;
    std::int32_t code;
  };
  const Case cases[] = {
      {"absent", 0x7777, 3, false, ErrNoObject},        {"null id", NullOid, 3, false, ErrNoObject},
      {"kind mismatch", s, 21, false, ErrKindMismatch}, {"memo 22 read as 15", memo, 15, true, ErrNone},
      {"memo 22 read as 22", memo, 22, true, ErrNone},
  };
  // Order matters in the table: both memo rows use the same record, so an accepted row is read and
  // written but not deleted. Deletion is tried just for the refused rows, where the record has to
  // stay.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadTQBObj(b.h1, b.h2, c.id, c.kind, 0, buf, 1), c.ok);
    EXPECT_EQ(WriteTQBObj(b.h1, b.h2, c.id, c.kind, 0, 1, "z"), c.ok);
    if (!c.ok) {
      EXPECT_EQ(b.LastCode(), c.code);
      EXPECT_FALSE(DelTQBObj(b.h1, b.h2, c.id, c.kind, 0));
    }
  }

  // A write may change the length and keeps the class index.
  EXPECT_TRUE(b.Write(s, "a much longer text"));
  EXPECT_EQ(b.Read(s), "a much longer text");
  std::uint8_t kind = 0, cls = 0;
  GetTQBObjDescr(b.h1, b.h2, s, kind, cls);
  EXPECT_EQ(cls, 2);
  // Both variables still hold the values of the previous record, 3 and 2, so the zeros prove that
  // the call clears its outputs for an absent identifier instead of leaving them alone.
  GetTQBObjDescr(b.h1, b.h2, 0x7777, kind, cls);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(cls, 0);

  // ChangeUserDescr only for user objects, and it survives a rewrite.
  EXPECT_FALSE(ChangeUserDescr(b.h1, b.h2, s, 7));
  EXPECT_EQ(b.LastCode(), ErrKindMismatch);
  EXPECT_TRUE(ChangeUserDescr(b.h1, b.h2, user, 7));
  // The rewrite passes through the same record whose class index has just gone from 5 to 7; taking
  // the creation's value again would bring 5 back.
  EXPECT_TRUE(b.Write(user, "uu", 9));
  GetTQBObjDescr(b.h1, b.h2, user, kind, cls);
  EXPECT_EQ(cls, 7);
  ASSERT_TRUE(b.Save());
  b.Close();
  Handle r(path);
  GetTQBObjDescr(r.h1, r.h2, user, kind, cls);
  EXPECT_EQ(kind, 9);
  EXPECT_EQ(cls, 7);
  EXPECT_EQ(r.Read(user, 9), "uu");
}

// The walks' single read gives what the descriptor, the length and a read of the record's own kind
// give one by one, for every record, length asked and absent record.
TEST_F(KernelStore, OneReadGivesTheDescriptorTheLengthAndTheData) {
  Handle b(path);
  const TOID s = b.Create("hello", 3, 2);
  const TOID user = b.Create("user record", 9, 5);
  const TOID memo = b.Create("m", 22, 0);
  const TOID empty = b.Create("", 9, 1);
  const TOID gone = b.Create("gone", 9, 1);
  ASSERT_TRUE(DelTQBObj(b.h1, b.h2, gone, 9, 1));
  // The identifiers cover an ordinary record, a user one, a memo, an empty record, a deleted one,
  // one never given and the null one.
  for (TOID id : {s, user, memo, empty, gone, TOID{0x7777}, NullOid}) {
    // The lengths are nothing, part of a record, the exact 11 bytes of "user record", and the
    // whole buffer, which is longer than any record here.
    for (std::uint32_t length : {0u, 3u, 11u, 32u}) {
      SCOPED_TRACE(::testing::Message() << "id " << id << ", length " << length);
      // Starting from values that no record here has shows that the outputs are set even when the
      // read fails.
      std::uint8_t kind = 0xFF, cls = 0xFF;
      std::uint32_t size = 0xFFFF;
      char got[32], want[32];
      std::memset(got, '#', sizeof got);
      std::memset(want, '#', sizeof want);
      const bool read = ReadTQBObjWithDescr(b.h1, b.h2, id, kind, cls, size, got, length);
      std::uint8_t k = 0, c = 0;
      GetTQBObjDescr(b.h1, b.h2, id, k, c);
      // Kind 0 is the descriptor's answer for an absent record, so it serves as the test of
      // presence.
      EXPECT_EQ(read, k != 0);
      if (!read) {
        EXPECT_EQ(b.LastCode(), ErrNoObject);
      }
      EXPECT_EQ(kind, k);
      EXPECT_EQ(cls, c);
      EXPECT_EQ(size, GetTQBObjLength(b.h1, b.h2, id));
      if (read) {
        // The record's own kind is used, as a plain read refuses one that does not fit. For an
        // absent record this read is skipped and the expected buffer stays all marks, so the
        // comparison below also checks that a failed read leaves the caller's buffer untouched.
        ASSERT_TRUE(ReadTQBObj(b.h1, b.h2, id, k, c, want, length));
      }
      EXPECT_EQ(std::string(got, sizeof got), std::string(want, sizeof want)) << "nothing past the length";
    }
  }
  // Nothing for a base that is not open.
  std::uint8_t kind = 1, cls = 1;
  std::uint32_t size = 1;
  char buf[4];
  EXPECT_FALSE(ReadTQBObjWithDescr(-1, -1, s, kind, cls, size, buf, sizeof buf));
  EXPECT_EQ(kind + cls + size, 0u);
}

// An identifier whose low 16 bits are zero is not handed out. After 65535 (0xFFFF) comes 65536
// (0x10000), which is skipped, so the next record gets 65537.
TEST_F(KernelStore, IdentifiersSkipZeroLowHalf) {
  Handle b(path);
  testing::SetNextId(b.h1, b.h2, 65535);
  EXPECT_EQ(b.Create("a"), 65535u);
  EXPECT_EQ(b.Create("b"), 65537u);
  ASSERT_TRUE(b.Save());
  b.Close();
  Handle r(path);
  EXPECT_EQ(r.Create("c"), 65538u) << "next_id is kept in the file";

  // The last identifier: after it, creation fails instead of wrapping to 0.
  testing::SetNextId(r.h1, r.h2, 0xFFFFFFFFu);
  EXPECT_EQ(r.Create("d"), 0xFFFFFFFFu);
  EXPECT_EQ(r.Create("e"), NullOid);
  // A counter with nothing left to give must still be storable, otherwise the last record could
  // not be saved.
  EXPECT_TRUE(r.Save());
  r.Close();
  Handle again(path);
  EXPECT_TRUE(again.ok()) << "a base whose identifiers are used up still opens";
  EXPECT_EQ(again.Read(0xFFFFFFFFu), "d");
}

TEST_F(KernelStore, RecordsCreatedUnderGivenIdentifiersKeepThem) {
  Handle b(path);
  const std::uint8_t kind = 3;
  const std::string text = "at 70000";
  EXPECT_TRUE(CreateTQBObjAt(b.h1, b.h2, 70000, text.data(), kind, 0, std::uint32_t(text.size())));
  // The counter already stands at 70001 after the first creation. Filling a gap below it must not
  // pull it down, or later creations would run into 70000.
  EXPECT_TRUE(CreateTQBObjAt(b.h1, b.h2, 5, "five", kind, 0, 4)) << "below the counter, where nothing is";
  // Refused, the base as it was: an identifier in use, the null one, an in-memory one.
  EXPECT_FALSE(CreateTQBObjAt(b.h1, b.h2, 5, "again", kind, 0, 5));
  EXPECT_FALSE(CreateTQBObjAt(b.h1, b.h2, NullOid, "x", kind, 0, 1));
  // 0x20000 has a zero low half, the same form that the counter skips.
  EXPECT_FALSE(CreateTQBObjAt(b.h1, b.h2, 0x20000, "x", kind, 0, 1));
  EXPECT_EQ(b.Read(5), "five");
  EXPECT_EQ(b.Create("next"), 70001u) << "later creations stay above the given identifier";
  // The list comes in ascending order and includes record 1, the root list made with the base.
  EXPECT_EQ(ListTQBObjIds(b.h1, b.h2), (std::vector<TOID>{1, 5, 70000, 70001}));
  ASSERT_TRUE(b.Save());
  b.Close();
  Handle r(path);
  EXPECT_EQ(r.Read(70000), text);
  EXPECT_EQ(r.Create("after"), 70002u) << "the counter is kept in the file";
  r.Close();

  // Read-only: nothing is created, and a dropped level takes a creation back like any other.
  SetTQBaseMode(-1, 0, ModeReadOnly, 1);
  // Opened under the one-shot mode set just before, which this open uses up; the handle opened
  // after it can create records again.
  Handle ro(path);
  EXPECT_FALSE(CreateTQBObjAt(ro.h1, ro.h2, 80000, "x", kind, 0, 1));
  ro.Close();
  Handle lv(path);
  NextTQBTempLevel(lv.h1, lv.h2);
  EXPECT_TRUE(CreateTQBObjAt(lv.h1, lv.h2, 90000, "x", kind, 0, 1));
  DelTQBTempLevel(lv.h1, lv.h2);
  EXPECT_EQ(lv.Read(90000), "<absent>");
  EXPECT_EQ(ListTQBObjIds(-1, -1), std::vector<TOID>{}) << "closed handles give nothing";
}

// A copy is written from the working state, not from the file, so it carries the new record, the
// changed text and the deletion. The base itself stays unsaved, and closing it afterwards drops
// those edits from the original alone.
TEST_F(KernelStore, KeptCopyHoldsUnsavedChanges) {
  std::string copy = dir / "copy.tqb";
  Handle b(path);
  TOID saved = b.Create("saved");
  TOID doomed = b.Create("doomed");
  ASSERT_TRUE(b.Save());
  TOID unsaved = b.Create("unsaved");
  ASSERT_TRUE(b.Write(saved, "saved, then changed"));
  ASSERT_TRUE(DelTQBObj(b.h1, b.h2, doomed, 3, 0));
  ASSERT_TRUE(KeepTQBase(b.h1, b.h2, copy));
  EXPECT_TRUE(b.Changed()) << "a copy does not save the base";

  Handle c(copy);
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c.Read(unsaved), "unsaved");
  EXPECT_EQ(c.Read(saved), "saved, then changed");
  // The counter travels with the copy: had it been taken from the last save, the new record would
  // receive the identifier of the unsaved one already in the copy.
  EXPECT_EQ(c.Create("next"), unsaved + 1);
  EXPECT_EQ(GetDelObjNumber(c.h1, c.h2), 1u) << "the deletion the copy carries";
  c.Close();
  b.Close();
  Handle o(path);
  EXPECT_EQ(o.Read(unsaved), "<absent>");
  EXPECT_EQ(o.Read(saved), "saved");
  EXPECT_EQ(o.Read(doomed), "doomed");

  // Failures are reported (the copy used to look written either way).
  testing::FailNext(testing::Fail::Keep);
  EXPECT_FALSE(KeepTQBase(o.h1, o.h2, dir / "k2.tqb"));
  EXPECT_EQ(o.LastCode(), ErrInjected);
  // A failed copy leaves nothing under the target name that could be mistaken for a complete one.
  EXPECT_FALSE(std::filesystem::exists(dir / "k2.tqb"));
  EXPECT_FALSE(KeepTQBase(o.h1, o.h2, dir / "no/such/folder.tqb"));
  EXPECT_EQ(o.LastCode(), ErrIO);
  // The extra "/./" spells the path differently, so comparing the two strings would not be enough
  // to recognise the open file.
  EXPECT_FALSE(KeepTQBase(o.h1, o.h2, dir.path() + "/./p.tqb")) << "never over the open file";
  ASSERT_EQ(::chmod(copy.c_str(), 0444), 0);
  EXPECT_FALSE(KeepTQBase(o.h1, o.h2, copy));
  EXPECT_EQ(o.LastCode(), ErrReadOnly);
  ASSERT_EQ(::chmod(copy.c_str(), 0644), 0);
  EXPECT_TRUE(KeepTQBase(o.h1, o.h2, copy)) << "a writable copy is replaced";
  // After the refused copies and the successful ones, no temporary file may remain in the folder.
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST_F(KernelStore, ReadOnlyModes) {
  TOID id;
  {
    Handle b(path);
    id = b.Create("x");
    ASSERT_TRUE(b.Save());
  }
  // Each way of being read-only has to behave alike: changes and saves are refused with reading
  // still possible, and a refused change must not mark the base as changed.
  auto expectReadOnly = [&](const Handle& b) {
    EXPECT_FALSE(b.Write(id, "y"));
    EXPECT_EQ(b.LastCode(), ErrReadOnly);
    EXPECT_EQ(b.Create("z"), NullOid);
    EXPECT_FALSE(DelTQBObj(b.h1, b.h2, id, 3, 0));
    EXPECT_FALSE(SaveTQBase(b.h1, b.h2));
    EXPECT_EQ(b.Read(id), "x");
    EXPECT_FALSE(b.Changed());
  };
  // A file without the owner's write bit opens read-only, also for root.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  {
    Handle b(path);
    ASSERT_TRUE(b.ok());
    expectReadOnly(b);
    // Clearing the mode does not make this base writable, because the restriction comes from the
    // file's permissions and not from the mode.
    SetTQBaseMode(b.h1, b.h2, ModeReadOnly, 0);
    expectReadOnly(b);
  }
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);

  // One-shot: the next open only, and used up even when that open fails.
  SetTQBaseMode(-1, 0, ModeReadOnly, 1);
  {
    Handle b(path);
    expectReadOnly(b);
    EXPECT_TRUE(KeepTQBase(b.h1, b.h2, dir / "export.tqb")) << "a read-only base can still be copied";
    // This open succeeds for writing while the first handle is still open, which shows both that
    // the one-shot mode was used up and that the reader holds no lock.
    Handle second(path);
    EXPECT_TRUE(second.ok()) << "a read-only open takes no lock";
    EXPECT_TRUE(second.Write(id, "w"));
  }
  SetTQBaseMode(-1, 0, ModeReadOnly, 1);
  Handle missing(dir / "missing.tqb");
  EXPECT_FALSE(missing.ok());
  // Being writable here proves that the failed open of the missing file consumed the request;
  // otherwise this handle would have been read-only.
  Handle b(path);
  EXPECT_TRUE(b.Write(id, "x2"));

  // Per base, both ways; closed handles are ignored.
  SetTQBaseMode(b.h1, b.h2, ModeReadOnly, 1);
  EXPECT_FALSE(b.Write(id, "x3"));
  SetTQBaseMode(b.h1, b.h2, ModeReadOnly, 0);
  EXPECT_TRUE(b.Write(id, "x3"));
  // The pair -1, -1 is a closed handle and differs from -1, 0, which addresses the next open.
  SetTQBaseMode(-1, -1, ModeReadOnly, 1);
  SetTQBaseMode(b.h1, b.h2, 0x00000001u | ModeSystem, 1);
  EXPECT_TRUE(b.Write(id, "x4"));
}

TEST_F(KernelStore, SessionLockAndGeneration) {
  Handle b(path);
  ASSERT_TRUE(b.ok());
  Handle second(path);
  EXPECT_FALSE(second.ok());
  EXPECT_EQ(OpenError(), ErrLocked);

  // Another process cannot open it for writing either.
  pid_t pid = fork();
  // The child reports through its exit status and leaves with _exit, so it does not run the
  // parent's exit handlers or flush the test output it inherited.
  if (pid == 0) {
    std::int32_t h1, h2;
    OpenTQBase(path, h1, h2);
    _exit(h1 < 0 && OpenError() == ErrLocked ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // WIFEXITED is checked first, as the exit code means nothing if the child was ended by a signal.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // Another program saved behind our back: our Save refuses instead of overwriting it.
  TOID id = b.Create("ours");
  // Raising the generation by one imitates a foreign save without touching a record, so the
  // refusal below can come from nothing but that count. The save compares it with the one known to
  // this handle.
  ASSERT_TRUE(RawSql(path, "UPDATE meta SET value = value + 1 WHERE key = 'generation'"));
  EXPECT_FALSE(b.Save());
  EXPECT_EQ(b.LastCode(), ErrChangedOnDisk);
  EXPECT_TRUE(b.Changed());
  EXPECT_EQ(b.Read(id), "ours") << "the edits stay in memory";
  b.Close();
  Handle again(path);
  EXPECT_TRUE(again.ok()) << "the lock went with the close";
  EXPECT_EQ(again.Read(id), "<absent>");
}

// A failure asked for strikes once. A failed save must leave the base marked as changed with its
// edits in memory, so that simply calling save again writes them.
TEST_F(KernelStore, FailedSaveKeepsState) {
  Handle b(path);
  TOID id = b.Create("x");
  testing::FailNext(testing::Fail::Save);
  EXPECT_FALSE(b.Save());
  EXPECT_EQ(b.LastCode(), ErrInjected);
  EXPECT_TRUE(b.Changed());
  EXPECT_TRUE(b.Save());
  EXPECT_EQ(RawInt(path, "SELECT count(*) FROM records WHERE id = " + std::to_string(id)), 1);

  testing::FailNext(testing::Fail::Create);
  EXPECT_EQ(b.Create("y"), NullOid);
  EXPECT_EQ(b.LastCode(), ErrInjected);
  EXPECT_NE(b.Create("y"), NullOid);

  testing::FailNext(testing::Fail::CreateBase);
  EXPECT_FALSE(CreateTQBase(dir / "n.tqb"));
  // There is no handle to ask after a failed creation, so the code is read from OpenError.
  EXPECT_EQ(OpenError(), ErrInjected);
  // Since creation refuses an existing file, success under the same name also shows that the
  // failed attempt left none behind.
  EXPECT_TRUE(CreateTQBase(dir / "n.tqb"));

  // A save with nothing to write leaves the file alone.
  ASSERT_TRUE(b.Save());
  std::int64_t gen = RawInt(path, "SELECT value FROM meta WHERE key = 'generation'");
  // Nothing has changed since the previous save, so this one succeeds without raising the
  // generation.
  EXPECT_TRUE(b.Save());
  EXPECT_EQ(RawInt(path, "SELECT value FROM meta WHERE key = 'generation'"), gen);
}

TEST_F(KernelStore, CompressionIsInvisible) {
  std::string big(10000, 'a');
  // Every seventh byte varies with i % 13: 'a' at 0, 'h' at 7, 'b' at 14. The text therefore
  // repeats every 91 bytes and compresses well without being a single letter.
  for (std::size_t i = 0; i < big.size(); i += 7) big[i] = char('a' + i % 13);
  std::string noise(2000, '\0');
  // The fixed seed gives the same bytes on each run, and random bytes leave compression nothing to
  // gain.
  std::mt19937 rng(7);
  for (char& c : noise) c = char(rng());
  TOID b1, n1, edge, plain;
  {
    Handle b(path);
    SetTQBaseMode(b.h1, b.h2, ModeCompress, 1);
    b1 = b.Create(big, 15);
    n1 = b.Create(noise, 15);
    // Exactly 1024 equal letters would shrink a great deal, so it is the size limit alone that
    // keeps this record as it is.
    edge = b.Create(std::string(1024, 'e'), 15);
    ASSERT_TRUE(b.Save());
    // Switching the mode off affects what is written later; the record compressed by the first
    // save keeps its flag through the second.
    SetTQBaseMode(b.h1, b.h2, ModeCompress, 0);
    plain = b.Create(big, 15);
    ASSERT_TRUE(b.Save());
  }
  auto flags = [&](TOID id) { return RawInt(path, "SELECT flags FROM records WHERE id = " + std::to_string(id)); };
  auto stored = [&](TOID id) {
    return RawInt(path, "SELECT length(data) FROM records WHERE id = " + std::to_string(id));
  };
  EXPECT_EQ(flags(b1), 1);
  EXPECT_LT(stored(b1), 5000);
  EXPECT_EQ(flags(n1), 0) << "kept as is when compression does not make it smaller";
  EXPECT_EQ(flags(edge), 0) << "1 KiB and less is never compressed";
  EXPECT_EQ(flags(plain), 0);
  Handle b(path);
  // The length given is that of the original 10000 bytes, not of the shorter stored data, and this
  // handle never asked for compression in order to read it.
  EXPECT_EQ(GetTQBObjLength(b.h1, b.h2, b1), big.size());
  EXPECT_EQ(b.Read(b1, 15), big);
  EXPECT_EQ(b.Read(n1, 15), noise);
  EXPECT_EQ(b.Read(plain, 15), big);
}

// The count moves at a save and goes on from the value kept in the file: two deletions make 2, and
// one more after the reopening makes 3.
TEST_F(KernelStore, DeletedCountGrowsWithSavedDeletions) {
  std::vector<TOID> ids;
  {
    Handle b(path);
    for (int i = 0; i < 4; ++i) ids.push_back(b.Create("r"));
    ASSERT_TRUE(b.Save());
    EXPECT_TRUE(DelTQBObj(b.h1, b.h2, ids[0], 3, 0));
    EXPECT_TRUE(DelTQBObj(b.h1, b.h2, ids[1], 3, 0));
    // Created and deleted between two saves, this record has no row to remove, so the next save
    // counts 2 and not 3.
    TOID temp = b.Create("t");
    EXPECT_TRUE(DelTQBObj(b.h1, b.h2, temp, 3, 0));  // never reached the file
    EXPECT_EQ(GetDelObjNumber(b.h1, b.h2), 0u) << "counts saved deletions only";
    ASSERT_TRUE(b.Save());
    EXPECT_EQ(GetDelObjNumber(b.h1, b.h2), 2u);
  }
  Handle b(path);
  EXPECT_EQ(GetDelObjNumber(b.h1, b.h2), 2u);
  EXPECT_TRUE(DelTQBObj(b.h1, b.h2, ids[2], 3, 0));
  ASSERT_TRUE(b.Save());
  EXPECT_EQ(GetDelObjNumber(b.h1, b.h2), 3u);
}

TEST_F(KernelStore, FileDateIsPackedLocalTime) {
  std::tm tm{};
  tm.tm_year = 2003 - 1900;
  tm.tm_mon = 1;
  tm.tm_mday = 1;
  tm.tm_hour = 12;
  tm.tm_min = 30;
  tm.tm_sec = 17;
  // A negative value lets mktime work out whether daylight saving time applies on that date.
  tm.tm_isdst = -1;
  timespec times[2] = {{mktime(&tm), 0}, {mktime(&tm), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  Handle b(path);
  // The fields from the top are years since 1980, month, day, hour, minute and seconds halved.
  // Here 2003 gives 23, February is 2 (tm_mon counts from 0), and 17 seconds become 8, as the
  // format keeps steps of two seconds. Together they make 0x2E4163C8.
  std::uint32_t expected = (23u << 25) | (2u << 21) | (1u << 16) | (12u << 11) | (30u << 5) | 8u;
  EXPECT_EQ(tqbFileDate(b.h1, b.h2), expected);
}

// Root indexes are part of the working state: setting one marks the base as changed, and an undo
// takes it back to the last saved value.
TEST_F(KernelStore, RootIndexesAreKept) {
  Handle b(path);
  TOID ver = b.Create(std::string(666, 'v'), 15);
  TOID prj = b.Create("p", 9, 1);
  ASSERT_TRUE(SetTQBRootIndex(b.h1, b.h2, RootIndex::ProjectVersion, ver));
  EXPECT_TRUE(b.Changed());
  ASSERT_TRUE(b.Save());
  ASSERT_TRUE(SetTQBRootIndex(b.h1, b.h2, RootIndex::Project, prj));
  UndoTQBase(b.h1, b.h2);
  EXPECT_EQ(GetTQBPrjIndex(b.h1, b.h2), NullOid) << "undone with the other unsaved changes";
  // Record prj was saved before the undo, so it still exists and can be named again.
  ASSERT_TRUE(SetTQBRootIndex(b.h1, b.h2, RootIndex::Project, prj));
  ASSERT_TRUE(b.Save());
  b.Close();
  Handle r(path);
  EXPECT_EQ(GetProjectVerIndex(r.h1, r.h2), ver);
  EXPECT_EQ(GetTQBPrjIndex(r.h1, r.h2), prj);
  EXPECT_EQ(GetGOLindex(r.h1, r.h2), 1u);
}

TEST_F(KernelStore, ClosedHandlesDoNothing) {
  Handle b(path);
  // Copied while the base is open, so that the pair can be tried again once it has become stale.
  const std::int32_t h1 = b.h1, h2 = b.h2;
  TOID id = b.Create("x");
  b.Close();
  char buf[4];
  std::uint8_t kind = 1, cls = 1;
  // The pairs are a handle that was valid until the close, the closed value, the old first half
  // with a wrong second half, and a number far outside those in use.
  for (auto [a1, a2] : {std::pair{h1, h2}, std::pair{-1, -1}, std::pair{h1, h2 + 1}, std::pair{999, 0}}) {
    SCOPED_TRACE(a1);
    EXPECT_FALSE(SaveTQBase(a1, a2));
    EXPECT_FALSE(KeepTQBase(a1, a2, dir / "k.tqb"));
    EXPECT_FALSE(ReadTQBObj(a1, a2, id, 3, 0, buf, 4));
    EXPECT_FALSE(WriteTQBObj(a1, a2, id, 3, 0, 1, "y"));
    EXPECT_EQ(CreateTQBObj(a1, a2, "y", 3, 0, 1), NullOid);
    EXPECT_FALSE(DelTQBObj(a1, a2, id, 3, 0));
    EXPECT_FALSE(ChangeUserDescr(a1, a2, id, 1));
    EXPECT_EQ(GetTQBObjLength(a1, a2, id), 0u);
    GetTQBObjDescr(a1, a2, id, kind, cls);
    EXPECT_EQ(kind, 0);
    EXPECT_FALSE(TQBaseIsChanged(a1, a2));
    EXPECT_FALSE(TQBaseHasCodedStrings(a1, a2));
    EXPECT_EQ(GetGOLindex(a1, a2), NullOid);
    EXPECT_EQ(NextTQBTempLevel(a1, a2), 0);
    EXPECT_EQ(SaveTQBTempLevel(a1, a2), 0);
    EXPECT_EQ(DelTQBTempLevel(a1, a2), 0);
    EXPECT_EQ(tqbNextUndo(a1, a2, 1), 0);
    // Calls without a result have nothing to compare; they just have to return harmlessly for such
    // a pair.
    tqbExecUndo(a1, a2, 1);
    EXPECT_EQ(tqbCloseUndo(a1, a2, 1), 0);
    EXPECT_EQ(GetDelObjNumber(a1, a2), 0u);
    EXPECT_EQ(tqbFileDate(a1, a2), 0u);
    EXPECT_FALSE(SetTQBRootIndex(a1, a2, RootIndex::Gol, 5));
    UndoTQBase(a1, a2);
    LockTQBase(a1, a2);
    UnLockTQBase(a1, a2);
    SetTQBKeyWord(a1, a2, "k");
    CloseTQBase(a1, a2);
  }
  // The refused copies must not have created their target either.
  EXPECT_FALSE(std::filesystem::exists(dir / "k.tqb"));
}

TEST_F(KernelStore, CountersSeeRecordCalls) {
  Handle b(path);
  std::uint64_t total = testing::TotalCalls();
  TOID id = b.Create("x");
  b.Read(id);
  b.Write(id, "y");
  DelTQBObj(b.h1, b.h2, id, 3, 0);
  testing::Counters c = testing::GetCounters(b.h1, b.h2);
  EXPECT_EQ(c.creates, 1u);
  EXPECT_EQ(c.reads, 1u);
  EXPECT_EQ(c.writes, 1u);
  EXPECT_EQ(c.deletes, 1u);
  // The five calls are the creation, the length and the read that Read makes, the write and the
  // deletion. Asking for the length does not count as a read, hence the single read above.
  EXPECT_GE(c.calls, 5u);
  EXPECT_GE(testing::TotalCalls(), total + 5);
  testing::ResetCounters(b.h1, b.h2);
  EXPECT_EQ(testing::GetCounters(b.h1, b.h2).reads, 0u);
}

// Files that are not bases, or bases with a bad value, fail the open with ErrBadFile.
TEST_F(KernelStore, OpenRefusesBadFiles) {
  {
    Handle b(path);
    b.Create(std::string(3000, 'c'), 15);
    // The cases that select rows by flags = 1 need a compressed record to damage; without one
    // their SQL would change nothing and the file would open.
    SetTQBaseMode(b.h1, b.h2, ModeCompress, 1);
    b.Create(std::string(3000, 'z'), 15);
    ASSERT_TRUE(b.Save());
  }
  struct Case {
    const char* what;
    std::string sql;
  };
  // The base holds records 1 to 3, so a next_id of 2 would give out an identifier in use. The row
  // inserted as 65536 first raises next_id to 70000, leaving its zero low half as the fault rather
  // than the counter. 4294967296 is one more than 32 bits can hold. The claimed lengths replace
  // the first four bytes of the compressed data and keep the rest: 0a000000, low byte first, says
  // 10 where the record has 3000.
  const Case cases[] = {
      {"foreign application id", "PRAGMA application_id=1"},
      {"newer format", "PRAGMA user_version=3"},
      {"checksum column lost", "ALTER TABLE records DROP COLUMN crc"},
      {"checksum as text", "UPDATE records SET crc = 'x' WHERE id = 1"},
      {"next_id 0", "UPDATE meta SET value = 0 WHERE key = 'next_id'"},
      {"next_id below an id", "UPDATE meta SET value = 2 WHERE key = 'next_id'"},
      {"next_id as text", "UPDATE meta SET value = 'x' WHERE key = 'next_id'"},
      {"coded_strings 2", "UPDATE meta SET value = 2 WHERE key = 'coded_strings'"},
      {"negative deleted count", "UPDATE meta SET value = -1 WHERE key = 'deleted_count'"},
      {"gol index too large", "UPDATE meta SET value = 4294967296 WHERE key = 'gol_index'"},
      {"missing generation", "DELETE FROM meta WHERE key = 'generation'"},
      {"id with zero low half",
       "UPDATE meta SET value = 70000 WHERE key='next_id';"
       "INSERT INTO records VALUES(65536, 3, 0, 0, x'00', 0)"},
      {"kind out of range", "UPDATE records SET kind = 256 WHERE id = 1"},
      {"unknown flags", "UPDATE records SET flags = 2 WHERE id = 1"},
      {"data not a blob", "UPDATE records SET data = 'text' WHERE id = 1"},
      {"kind as text", "UPDATE records SET kind = 'x' WHERE id = 1"},
      {"compressed garbage", "UPDATE records SET data = x'10000000ffff' WHERE flags = 1"},
      {"compressed, huge length claimed", "UPDATE records SET data = x'ffffff7f' || substr(data, 5) WHERE flags = 1"},
      {"compressed, short length claimed", "UPDATE records SET data = x'0a000000' || substr(data, 5) WHERE flags = 1"},
      {"no records table", "DROP TABLE records"},
  };
  std::string bad = dir / "bad.tqb";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh copy of the good base, so the damage does not add up and a
    // refusal belongs to its own case.
    std::filesystem::copy_file(path, bad, std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(RawSql(bad, c.sql));
    Handle b(bad);
    EXPECT_FALSE(b.ok());
    EXPECT_EQ(OpenError(), ErrBadFile);
  }
  std::filesystem::copy_file(path, bad, std::filesystem::copy_options::overwrite_existing);
  // Without this check, a fault in the copying itself could make all the cases above pass.
  EXPECT_TRUE(Handle(bad).ok()) << "the unchanged copy opens";

  // Not a base at all.
  std::string foreign = dir / "foreign.db";
  {
    sqlite3* db = nullptr;
    sqlite3_open(foreign.c_str(), &db);
    // A genuine SQLite database with a table called records, but with other columns and no meta
    // table.
    sqlite3_exec(db, "CREATE TABLE records(x); INSERT INTO records VALUES(1)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  // SQLite accepts a file of zero length as an empty database, so the refusal has to come from the
  // kernel's own checks.
  std::string empty = dir / "empty.tqb";
  {
    std::FILE* f = std::fopen(empty.c_str(), "w");
    std::fclose(f);
  }
  std::string text = dir / "text.tqb";
  {
    std::FILE* f = std::fopen(text.c_str(), "w");
    std::fputs("not a base at all, just some words\n", f);
    std::fclose(f);
  }
  // The last path is a folder. A missing file gives the same code as a bad one.
  for (const std::string& p : {foreign, empty, text, dir / "missing.tqb", dir.path()}) {
    SCOPED_TRACE(p);
    Handle b(p);
    EXPECT_FALSE(b.ok());
    EXPECT_EQ(b.h2, -1);
    EXPECT_EQ(OpenError(), ErrBadFile);
  }
}

}  // namespace
}  // namespace tq::kernel::test
