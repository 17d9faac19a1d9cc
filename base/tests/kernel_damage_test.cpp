// Randomly damaged copies of a small base: each opens cleanly or fails with a kernel error.
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <random>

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
        for (int k = 1 + int(below(4)); k > 0; --k) bytes[below(bytes.size() < 512 ? bytes.size() : 512)] ^= char(1 + below(255));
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

}  // namespace
}  // namespace tq::kernel::test
