/*
 * Checks path, folder and file helpers against real entries, the tests that touch the disk each
 * building their own TempDir. Several helpers match names without regard to case, and the tests
 * place names that differ only in case side by side, so they need a file system that keeps them
 * apart. Permissions, symbolic links and locks are prepared through system calls and then compared
 * with what the helpers report.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <tq/base/dates.h>
#include <tq/base/files.h>

#include <tq/testing/temp_dir.h>

namespace tq {
namespace {

using testing::TempDir;

// Permission bits with the set-id and sticky bits, without the file type. The structure starts
// zeroed, so a failed stat gives 0.
mode_t Mode(const std::string& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(Files, PathParts) {
  // Everything from the first point of the last part goes, so both .old and .tqb are cut; a point
  // in a folder name does not count.
  EXPECT_EQ(FileBaseName("/a/model.old.tqb"), "model");
  EXPECT_EQ(FileBaseName("model"), "model");
  EXPECT_EQ(FileBaseName("/a.b/model"), "model");
  EXPECT_EQ(ParentDir("/a/b"), "/a/");
  EXPECT_EQ(ParentDir("abc"), "");
  EXPECT_EQ(ParentDir("a:b"), "");  // ':' is an ordinary character here
  EXPECT_EQ(JoinPath("/a/", "b"), "/a/b");
  EXPECT_EQ(JoinPath("/a", "b"), "/a/b");
  std::string t = GetTempDir();
  EXPECT_FALSE(t.empty());
  EXPECT_NE(t.back(), '/');
}

TEST(Files, ForceDir) {
  TempDir d;
  EXPECT_FALSE(ForceDir(d.path()));  // exists: the creation fails
  // True means that something was created: all three missing levels here, with the closing slash
  // allowed.
  EXPECT_TRUE(ForceDir(d / "x/y/z/"));
  EXPECT_TRUE(DirExists(d / "x/y/z"));
  EXPECT_FALSE(ForceDir(""));
  EXPECT_FALSE(ForceDir("/"));
  d.Write("file", "1");
  EXPECT_FALSE(ForceDir(d / "file/sub"));  // a file where a folder should be
  EXPECT_FALSE(DirExists(d / "file"));
  EXPECT_FALSE(DirExists(d / "missing"));
}

TEST(Files, CopyAndMasks) {
  TempDir d;
  ForceDir(d / "src");
  ForceDir(d / "dst");
  ForceDir(d / "src/sub.txt");  // a folder that matches the mask
  d.Write("src/a.txt", "aaa");
  d.Write("src/B.TXT", "bb");
  d.Write("src/empty.txt", "");
  d.Write("src/c.dat", "c");
  EXPECT_EQ(CopyFileTo(d / "src/a.txt", d / "dst/a.txt"), 0);
  EXPECT_EQ(CopyFileTo(d / "src/c.dat", d / "dst/a.txt"), 0);  // overwrites
  EXPECT_EQ(TempDir::Read(d / "dst/a.txt"), "c");
  // The result is an errno value, 0 for success.
  EXPECT_EQ(CopyFileTo(d / "src/none", d / "dst/x"), ENOENT);

  // The mask ignores case but the order goes by bytes, so B comes before a. The empty file and the
  // folder sub.txt are left out.
  EXPECT_EQ(ListFilesByMask(d / "src", "*.txt"), (TStrings{d / "src/B.TXT", d / "src/a.txt"}));
  // These are a.txt, B.TXT and c.dat; empty.txt has no size.
  EXPECT_EQ(ListFilesByMask(d / "src", "*.*").size(), 3u);  // every sized file, with or without a point
  EXPECT_EQ(FindFileByMask(d / "src", "*.dat"), d / "src/c.dat");
  EXPECT_EQ(FindFileByMask(d / "src", "*.none"), "");
  CopyFilesByMask(d / "src", d / "dst", "*.TXT");
  EXPECT_EQ(TempDir::Read(d / "dst/B.TXT"), "bb");
  EXPECT_FALSE(std::filesystem::exists(d / "dst/empty.txt"));
  DeleteFilesByMask(d / "src", "*.txt");
  EXPECT_FALSE(std::filesystem::exists(d / "src/a.txt"));
  EXPECT_TRUE(std::filesystem::exists(d / "src/empty.txt"));  // empty files stay
  EXPECT_TRUE(DirExists(d / "src/sub.txt"));                  // and folders
  EXPECT_TRUE(std::filesystem::exists(d / "src/c.dat"));
}

TEST(Files, FindFileNoCase) {
  TempDir d;
  d.Write("DuvUvo.tqb", "x");
  EXPECT_EQ(FindFileNoCase(d.path(), "DUVUVO.TQB"), d / "DuvUvo.tqb");
  EXPECT_EQ(FindFileNoCase(d.path(), "missing.tqb"), "");
  d.Write("DUVUVO.TQB", "y");
  EXPECT_EQ(FindFileNoCase(d.path(), "DUVUVO.TQB"), d / "DUVUVO.TQB");  // the exact name first
  // No name matches exactly, and U sorts before u, so DUVUVO.TQB wins over DuvUvo.tqb.
  EXPECT_EQ(FindFileNoCase(d.path(), "duvuvo.tqb"), d / "DUVUVO.TQB");  // then name order
}

TEST(Files, ResolvePathNoCaseTakesEachPartAsItExists) {
  TempDir d;
  std::filesystem::create_directories(d / "LIB/Sub");
  d.Write("LIB/Sub/DuvUvo.tqb", "x");
  EXPECT_EQ(ResolvePathNoCase(d.path(), "Lib/sub/duvuvo.tqb"), d / "LIB/Sub/DuvUvo.tqb");
  EXPECT_EQ(ResolvePathNoCase(d.path(), "\\lib\\SUB\\"), d / "LIB/Sub") << "the texts' backslashes";
  EXPECT_EQ(ResolvePathNoCase(d.path(), "lib/Missing/x.tqb"), d / "LIB/Missing/x.tqb")
      << "as written from a missing part on";
  EXPECT_EQ(ResolvePathNoCase(d.path(), ""), d.path());
  // An empty start means the root folder.
  EXPECT_EQ(ResolvePathNoCase("", "no-such-folder-at-the-root/a"), "/no-such-folder-at-the-root/a");
}

TEST(Files, FindRegularFileNoCasePassesOverFoldersAndDanglingLinks) {
  TempDir d;
  std::filesystem::create_directory(d / "LIB.TQB");
  std::filesystem::create_symlink(d / "gone", d / "Lib.tqb");
  EXPECT_EQ(FindFileNoCase(d.path(), "LIB.TQB"), d / "LIB.TQB");
  // The folder has the exact name and the link has no target, so no regular file is left.
  EXPECT_EQ(FindRegularFileNoCase(d.path(), "LIB.TQB"), "");
  d.Write("lib.TQB", "x");
  EXPECT_EQ(FindRegularFileNoCase(d.path(), "LIB.TQB"), d / "lib.TQB");
  d.Write("gone", "y");  // the link now leads to a file, and comes first in name order
  EXPECT_EQ(FindRegularFileNoCase(d.path(), "LIB.TQB"), d / "Lib.tqb");
  EXPECT_EQ(FindRegularFileNoCase(d.path(), ""), "");
}

TEST(Files, ReadOnlyUsesTheOwnerWriteBit) {
  TempDir d;
  std::string f = d.Write("f", "1");
  ::chmod(f.c_str(), 0664);
  EXPECT_FALSE(IsReadOnly(f));
  SetReadOnly(f, true);
  EXPECT_TRUE(IsReadOnly(f));  // also when the tests run as root
  // Only the owner's write bit 0200 goes: 0664 becomes 0464, and the group may still write.
  EXPECT_EQ(Mode(f), 0464u);   // the other bits kept
  SetReadOnly(f, false);
  EXPECT_EQ(Mode(f), 0664u);
  EXPECT_TRUE(IsReadOnly(d / "missing"));
}

TEST(Files, SetReadOnlyInDirLeavesTheParentAlone) {
  TempDir d;
  ForceDir(d / "p/dir/sub");
  d.Write("p/dir/a", "1");
  d.Write("p/outside", "1");
  ::symlink((d / "p/outside").c_str(), (d / "p/dir/link").c_str());
  mode_t parentBefore = Mode(d / "p");
  // chmod on a link would change the file it leads to, so the link to p/outside has to be passed
  // over.
  SetReadOnlyInDir(d / "p/dir", true);
  EXPECT_TRUE(IsReadOnly(d / "p/dir"));
  EXPECT_TRUE(IsReadOnly(d / "p/dir/a"));
  EXPECT_TRUE(IsReadOnly(d / "p/dir/sub"));
  EXPECT_EQ(Mode(d / "p"), parentBefore);
  EXPECT_FALSE(IsReadOnly(d / "p/outside"));  // not through the link either
  // Without owner write permission on p/dir, an ordinary user could not delete its entries
  // afterwards.
  SetReadOnlyInDir(d / "p/dir", false);
  EXPECT_FALSE(IsReadOnly(d / "p/dir"));
  EXPECT_FALSE(IsReadOnly(d / "p/dir/a"));
  EXPECT_EQ(Mode(d / "p"), parentBefore);
}

TEST(Files, FileIsFreeAndDateTime) {
  TempDir d;
  std::string f = d.Write("f", "1");
  EXPECT_TRUE(FileIsFree(f));
  EXPECT_FALSE(FileIsFree(d / "missing"));
  EXPECT_FALSE(FileIsFree(d.path()));
  double when = TextToDateTime("01.02.2003 12:30:16");
  // The value is taken as local time, which is why the parts are compared through localtime_r.
  EXPECT_TRUE(SetFileDateTime(f, when));
  struct stat st {};
  ::stat(f.c_str(), &st);
  std::tm tm{};
  ::localtime_r(&st.st_mtime, &tm);
  EXPECT_EQ(tm.tm_year + 1900, 2003);
  EXPECT_EQ(tm.tm_mon + 1, 2);
  EXPECT_EQ(tm.tm_mday, 1);
  EXPECT_EQ(tm.tm_hour, 12);
  EXPECT_EQ(tm.tm_min, 30);
  EXPECT_EQ(tm.tm_sec, 16);
  EXPECT_EQ(FileDateTimeText(f), "01.02.2003 12:30:16");
  // Midnight is written out too: the text has one length whatever the time.
  EXPECT_TRUE(SetFileDateTime(f, TextToDateTime("09.10.2024")));
  EXPECT_EQ(FileDateTimeText(f), "09.10.2024 00:00:00");
  EXPECT_TRUE(SetFileDateTime(f, when));
  {
    int fd = ::open(f.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // flock belongs to the open file description, so this lock also stands against another open of
    // f in the same process. Closing fd releases it, and f is free again.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);  // somebody else holds it
    EXPECT_FALSE(FileIsFree(f));
    EXPECT_FALSE(SetFileDateTime(f, when));
    ::close(fd);
  }
  EXPECT_TRUE(FileIsFree(f));
  EXPECT_FALSE(SetFileDateTime(d / "missing", when));
  EXPECT_EQ(FileDateTimeText(d / "missing"), "");
}

}  // namespace
}  // namespace tq
