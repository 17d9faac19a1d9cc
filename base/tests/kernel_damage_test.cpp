// Randomly damaged copies of a small base: each opens cleanly or fails with a kernel error.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <utility>

#include "kernel_fixture.h"

namespace tq::kernel::test {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

void WriteAll(const std::string& path, const std::string& bytes) {
  ::unlink((path + "-journal").c_str());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), std::streamsize(bytes.size()));
}

TEST(KernelDamage, ThousandDamagedCopies) {
  TempDir dir;
  std::string good = dir / "good.tqb";
  ASSERT_TRUE(CreateTQBase(good));
  {
    Handle b(good);
    SetTQBaseMode(b.h1, b.h2, ModeCompress, 1);
    for (int i = 0; i < 12; ++i) b.Create("record " + std::to_string(i), std::uint8_t(3 + i % 3), std::uint8_t(i));
    b.Create(std::string(4000, 'q') + "tail", 15);
    b.Create(std::string(1500, 'w'), 6);
    TOID gone = b.Create("gone");
    ASSERT_TRUE(b.Save());
    DelTQBObj(b.h1, b.h2, gone, 3, 0);
    ASSERT_TRUE(b.Save());
  }
  std::string foreignPath = dir / "foreign.db";
  {
    sqlite3* db = nullptr;
    sqlite3_open(foreignPath.c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE records(id INTEGER PRIMARY KEY, kind, cls, flags, data);"
                 "CREATE TABLE meta(key TEXT PRIMARY KEY, value);"
                 "INSERT INTO records VALUES(1, 7, 0, 0, zeroblob(16))",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  const std::string original = ReadAll(good), foreign = ReadAll(foreignPath);
  ASSERT_GT(original.size(), 4096u);

  std::mt19937 rng(20261218);
  auto below = [&](std::size_t n) { return n ? std::size_t(rng() % n) : 0; };
  std::string path = dir / "damaged.tqb";
  int opened = 0, refused = 0;
  for (int i = 0; i < 1000; ++i) {
    SCOPED_TRACE(i);
    std::string bytes = original;
    switch (i % 10) {
      case 0:
      case 1:
      case 2:  // a few bytes flipped anywhere
        for (int k = 1 + int(below(8)); k > 0; --k) bytes[below(bytes.size())] ^= char(1 + below(255));
        break;
      case 3:  // bytes flipped in the file header and the first page
        for (int k = 1 + int(below(4)); k > 0; --k)
          bytes[below(bytes.size() < 512 ? bytes.size() : 512)] ^= char(1 + below(255));
        break;
      case 4:
      case 5:  // truncated
        bytes.resize(below(bytes.size()));
        break;
      case 6:  // a run of random bytes
      {
        std::size_t at = below(bytes.size()), n = 1 + below(64);
        for (std::size_t k = at; k < std::min(bytes.size(), at + n); ++k) bytes[k] = char(rng());
        break;
      }
      case 7:  // one whole page overwritten with garbage
      {
        std::size_t page = 4096 * below(bytes.size() / 4096);
        for (std::size_t k = page; k < std::min(bytes.size(), page + 4096); ++k) bytes[k] = char(rng());
        break;
      }
      case 8:  // a foreign SQLite file, sometimes damaged as well
        bytes = foreign;
        if (i % 20 == 8) bytes[below(bytes.size())] ^= char(1 + below(255));
        break;
      case 9:  // an empty file, or only garbage
        bytes = i % 20 == 9 ? std::string() : std::string(below(3000), char(rng()));
        break;
    }
    WriteAll(path, bytes);
    Handle b(path);
    if (!b.ok()) {
      ++refused;
      std::int32_t code = OpenError();
      EXPECT_TRUE(code == ErrBadFile || code == ErrIO) << "code " << code;
      continue;
    }
    ++opened;
    for (TOID id : testing::RecordIds(b.h1, b.h2)) {
      std::uint8_t kind = 0, cls = 0;
      GetTQBObjDescr(b.h1, b.h2, id, kind, cls);
      std::string data(GetTQBObjLength(b.h1, b.h2, id), '\0');
      EXPECT_TRUE(ReadTQBObj(b.h1, b.h2, id, kind, cls, data.data(), std::uint32_t(data.size())));
    }
    // A base that opened can be changed and saved, or the Save fails cleanly.
    b.Create("new");
    SaveTQBase(b.h1, b.h2);
  }
  EXPECT_GT(opened, 50);
  EXPECT_GT(refused, 300);
  std::cout << "damaged copies: " << opened << " opened, " << refused << " refused\n";
}

// The last error of a failed open: its code and the record it names.
std::pair<std::int32_t, TOID> OpenFailure() {
  std::int32_t code = 0;
  TOID id = 0;
  GetLastTQBError(-1, -1, code, id);
  return {code, id};
}

std::string Text(int i, std::size_t n) {
  std::string s = "<record " + std::to_string(i) + ">";
  while (s.size() < n) s += char('a' + (s.size() * 7 + std::size_t(i)) % 26);
  return s;
}

// A base of 1,400 records beside its root list, spread over a few dozen pages.
class DamagedBase : public FreshBase {
 protected:
  std::vector<TOID> ids;
  void SetUp() override {
    FreshBase::SetUp();
    if (HasFatalFailure()) return;
    Handle b(path);
    for (int i = 0; i < 1400; ++i) ids.push_back(b.Create(Text(i, 40 + std::size_t(i % 7) * 30)));
    ASSERT_TRUE(b.Save());
  }
};

// Pages swapped keep every page well-formed, so the table reads as a short, valid-looking one unless
// the structure is checked; such a file is refused, and the failed open writes nothing to it.
TEST_F(DamagedBase, SwappedPagesAreRefusedAndTheFileStaysAsItWas) {
  const std::string original = ReadAll(path);
  const std::size_t pages = original.size() / 4096;
  ASSERT_GT(pages, 20u);
  const std::pair<std::size_t, std::size_t> swaps[] = {{2, 3}, {5, 17}, {pages - 2, pages - 1}, {1, pages / 2}};
  for (auto [a, b] : swaps) {
    SCOPED_TRACE(std::to_string(a) + " <-> " + std::to_string(b));
    std::string bytes = original;
    std::swap_ranges(bytes.begin() + std::ptrdiff_t(a * 4096), bytes.begin() + std::ptrdiff_t((a + 1) * 4096),
                     bytes.begin() + std::ptrdiff_t(b * 4096));
    WriteAll(path, bytes);
    Handle h(path);
    EXPECT_FALSE(h.ok());
    EXPECT_EQ(OpenError(), ErrBadFile);
    EXPECT_TRUE(ReadAll(path) == bytes) << "the refused file was written to";
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
  }
}

// A byte changed inside a stored record, or a row given another kind, class or identifier, is refused
// with the bad-file error naming that record.
TEST_F(DamagedBase, DamagedRecordIsRefusedNamingIt) {
  const std::string original = ReadAll(path);
  for (int i : {0, 700, 1399}) {
    SCOPED_TRACE(i);
    std::string bytes = original;
    std::size_t at = bytes.find(Text(i, 40 + std::size_t(i % 7) * 30));
    ASSERT_NE(at, std::string::npos);
    bytes[at + 20] ^= 0x01;
    WriteAll(path, bytes);
    Handle h(path);
    EXPECT_FALSE(h.ok());
    EXPECT_EQ(OpenFailure(), std::make_pair(std::int32_t(ErrBadFile), ids[std::size_t(i)]));
  }
  const std::string victim = std::to_string(ids[5]);
  struct Case {
    const char* what;
    std::string sql;
    TOID named;
  };
  const Case cases[] = {
      {"kind", "UPDATE records SET kind = 4 WHERE id = " + victim, ids[5]},
      {"class index", "UPDATE records SET cls = 9 WHERE id = " + victim, ids[5]},
      {"moved to a free id", "UPDATE records SET id = 1500 WHERE id = " + victim, 1500},
      {"checksum", "UPDATE records SET crc = crc + 1 WHERE id = " + victim, ids[5]},
      {"data replaced", "UPDATE records SET data = x'00' WHERE id = " + victim, ids[5]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll(path, original);
    ASSERT_TRUE(RawSql(path, c.sql));
    Handle h(path);
    EXPECT_FALSE(h.ok());
    EXPECT_EQ(OpenFailure(), std::make_pair(std::int32_t(ErrBadFile), c.named));
  }
  WriteAll(path, original);
  EXPECT_TRUE(Handle(path).ok()) << "the undamaged file opens";
}

// A base written before records had checksums: made here as that format stored it.
std::string OldFormatBase(const std::string& path, int records) {
  std::string sql = "PRAGMA application_id=" + std::to_string(std::int32_t(0x54514231)) +
                    "; PRAGMA user_version=1;"
                    "CREATE TABLE records(id INTEGER PRIMARY KEY, kind INTEGER NOT NULL, cls INTEGER NOT NULL,"
                    " flags INTEGER NOT NULL, data BLOB NOT NULL);"
                    "CREATE TABLE meta(key TEXT PRIMARY KEY, value INTEGER);"
                    "INSERT INTO records VALUES(1, 7, 0, 0, zeroblob(16));";
  for (int i = 0; i < records; ++i)
    sql += "INSERT INTO records VALUES(" + std::to_string(i + 2) + ", 3, " + std::to_string(i % 4) + ", 0, CAST('" +
           Text(i, 30) + "' AS BLOB));";
  sql += "INSERT INTO meta VALUES('next_id', " + std::to_string(records + 2) +
         "), ('gol_index', 1), ('version_index', 0), ('project_index', 0), ('coded_strings', 0),"
         " ('deleted_count', 3), ('generation', 4);";
  std::ofstream(path, std::ios::trunc).close();
  return RawSql(path, sql) ? sql : std::string();
}

TEST(KernelOldFormat, OpensAndTheNextSaveWritesChecksums) {
  TempDir dir;
  std::string path = dir / "old.tqb";
  ASSERT_NE(OldFormatBase(path, 50), "");
  // Damage the old format cannot show still reads as it is: nothing to check it against.
  ASSERT_TRUE(RawSql(path, "UPDATE records SET cls = 3 WHERE id = 2"));
  {
    Handle b(path);
    ASSERT_TRUE(b.ok()) << "error " << OpenError();
    for (int i = 0; i < 50; ++i) EXPECT_EQ(b.Read(TOID(i + 2)), Text(i, 30));
    EXPECT_EQ(GetDelObjNumber(b.h1, b.h2), 3u);
    EXPECT_TRUE(b.Save()) << "nothing to write";
    EXPECT_EQ(RawInt(path, "PRAGMA user_version"), 1) << "a Save with nothing to write leaves the file alone";
    // A kept copy is in the current format.
    ASSERT_TRUE(KeepTQBase(b.h1, b.h2, dir / "copy.tqb"));
    EXPECT_EQ(RawInt(dir / "copy.tqb", "PRAGMA user_version"), 2);

    ASSERT_TRUE(b.Write(10, "changed"));
    ASSERT_TRUE(DelTQBObj(b.h1, b.h2, 11, 3, 0));
    TOID made = b.Create("made");
    ASSERT_TRUE(b.Save());
    EXPECT_EQ(RawInt(path, "PRAGMA user_version"), 2);
    EXPECT_EQ(RawInt(path, "SELECT count(*) FROM records WHERE crc = 0"), 0) << "every row has its checksum";
    EXPECT_EQ(GetDelObjNumber(b.h1, b.h2), 4u);
    EXPECT_EQ(b.Read(made), "made");
    ASSERT_TRUE(b.Write(12, "again"));
    ASSERT_TRUE(b.Save()) << "the upgraded file takes ordinary saves";
  }
  EXPECT_EQ(RawText(path, "PRAGMA integrity_check"), "ok");
  for (const std::string& p : {path, dir / "copy.tqb"}) {
    SCOPED_TRACE(p);
    Handle b(p);
    ASSERT_TRUE(b.ok()) << "error " << OpenError();
    std::uint8_t kind = 0, cls = 0;
    GetTQBObjDescr(b.h1, b.h2, 2, kind, cls);
    EXPECT_EQ(cls, 3);
    EXPECT_EQ(b.Read(20), Text(18, 30));
  }
  {
    Handle b(path);
    EXPECT_EQ(b.Read(10), "changed");
    EXPECT_EQ(b.Read(11), "<absent>");
    EXPECT_EQ(b.Read(12), "again");
  }
  // A row the upgrade did not otherwise touch is checked now.
  ASSERT_TRUE(RawSql(path, "UPDATE records SET data = CAST('other' AS BLOB) WHERE id = 30"));
  EXPECT_FALSE(Handle(path).ok());
  EXPECT_EQ(OpenFailure(), std::make_pair(std::int32_t(ErrBadFile), TOID(30)));
}

// A file replaced by one of the old format while the base is open is not saved into.
TEST(KernelOldFormat, FormatChangedOnDiskRefusesTheSave) {
  TempDir dir;
  std::string path = dir / "p.tqb";
  ASSERT_TRUE(CreateTQBase(path));
  Handle b(path);
  ASSERT_TRUE(b.ok());
  b.Create("x");
  ASSERT_TRUE(RawSql(path, "PRAGMA user_version=1"));
  EXPECT_FALSE(b.Save());
  EXPECT_EQ(b.LastCode(), ErrChangedOnDisk);
}

}  // namespace
}  // namespace tq::kernel::test
