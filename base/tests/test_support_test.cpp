// The test support every test, benchmark and fuzz target uses: scratch folders go with everything
// in them, and the bases made in them leave nothing behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include <tq/base/kinds.h>
#include <tq/base/values.h>
#include <tq/testing/fresh_base.h>
#include <tq/testing/temp_dir.h>

namespace tq::testing {
namespace {

namespace fs = std::filesystem;

TEST(TestSupport, TempDirGoesWithEverythingInItButNotWhatItLinksTo) {
  // Declared outside the inner block, this folder outlives the one being removed, so the link's
  // target can still be examined afterwards.
  TempDir outside("tq-support-outside");
  // The file is made read-only for its owner. If the cleanup followed the link while giving
  // permissions back, the write bit checked at the end would appear.
  const std::string target = outside.Write("kept.txt", "k");
  ::chmod(target.c_str(), 0400);
  std::string path;
  {
    TempDir dir("tq-support");
    path = dir.path();
    ASSERT_TRUE(fs::is_directory(path));
    fs::create_directories(dir / "a/b");
    dir.Write("a/b/f.txt", "x");
    EXPECT_EQ(TempDir::Read(dir / "a/b/f.txt"), "x");
    fs::create_symlink(target, dir / "a/link");
    // A folder a test made unreadable and unwritable still goes.
    ::chmod((dir / "a/b").c_str(), 0);
    ::chmod((dir / "a").c_str(), 0500);
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::owner_write, fs::perms::none)
      << "the file a link named keeps its permissions";
}

TEST(TestSupport, ScratchBaseIsOpenAndGoesWithItsFolder) {
  std::string folder;
  {
    ScratchBase base("tq-support-base");
    // The folder's name is copied out because the base, and its path with it, is gone when the
    // check is made.
    folder = fs::path(base.path()).parent_path().string();
    ASSERT_TRUE(base->IsOpen());
    auto s = MakeOwned<d_ChStr>(&base.db());
    s->SetValue("v");
    s->Insert();
    EXPECT_EQ(base->GetKind(s->Oid()), kinds::ShortString);
  }
  EXPECT_FALSE(fs::exists(folder));
}

TEST(TestSupport, ADetachedBaseWorksWithNoFileLeft) {
  std::unique_ptr<d_Database> db = OpenDetachedBase("tq-support-detached");
  ASSERT_TRUE(db->IsOpen());
  // The folder is already gone while the base is open, so the insert, load and level calls below
  // run without it.
  EXPECT_FALSE(fs::exists(fs::path(db->tqbPath()).parent_path()));
  auto s = MakeOwned<d_ChStr>(db.get());
  s->SetValue("in memory");
  s->Insert();
  // A second object given only the identifier must get its value from the base, not from the first
  // object.
  auto back = MakeOwned<d_ChStr>(db.get());
  back->SetOid(s->Oid());
  back->Load();
  EXPECT_EQ(back->Value(), "in memory");
  db->Levels().Open();
  db->Levels().Drop();
  db->CloseBase(false);
}

}  // namespace
}  // namespace tq::testing
