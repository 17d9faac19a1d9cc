// Records, open, save, close and the file container.
#include "kernel_fixture.h"

namespace tq::kernel::test {
namespace {

class KernelStore : public ::testing::Test {
 protected:
  TempDir dir;
  std::string path = dir / "p.tqb";
  void SetUp() override { ASSERT_TRUE(CreateTQBase(path)); }
};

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
  EXPECT_FALSE(CreateTQBase(path)) << "an existing file is never overwritten";
}

TEST_F(KernelStore, RoundTrip) {
  TOID a, c;
  {
    Handle b(path);
    a = b.Create("alpha");
    c = b.Create("gamma", 9, 4);
    ASSERT_NE(a, NullOid);
    EXPECT_TRUE(b.Changed());
    EXPECT_TRUE(b.Write(a, "alpha-2"));
    EXPECT_TRUE(b.Save());
    EXPECT_FALSE(b.Changed());
  }
  Handle b(path);
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(b.Read(a), "alpha-2");
  EXPECT_EQ(b.Read(c, 9), "gamma");
  std::uint8_t kind = 0, cls = 0;
  GetTQBObjDescr(b.h1, b.h2, c, kind, cls);
  EXPECT_EQ(kind, 9);
  EXPECT_EQ(cls, 4);
}

}  // namespace
}  // namespace tq::kernel::test
