#include <gtest/gtest.h>
#include <tq/base/containers.h>

namespace tq {
namespace {

TEST(StringList, IndexOfAndSetText) {
  TtqStringList l{"ABC", "abc"};
  EXPECT_EQ(l.IndexOf("abc"), 1);
  EXPECT_EQ(l.IndexOf("Abc"), -1);
  EXPECT_EQ((TtqStringList{"x", "y"}).ToSetText(), "('x','y')");
  EXPECT_EQ(TtqStringList().ToSetText(), "()");
  EXPECT_EQ((TtqStringList{"it's"}).ToSetText(), "('it's')");
}

TEST(Record, Fields) {
  TtqRecord r{1, "two", 3.0};
  EXPECT_EQ(r.FieldCount(), 3);
  EXPECT_EQ(r.GetField(1).AsString(), "two");
  EXPECT_TRUE(r.GetField(5).IsEmpty());
  EXPECT_TRUE(r.GetField(-1).IsEmpty());
  EXPECT_TRUE(TtqRecord{}.GetField(0).IsEmpty());
}

TEST(CharArrayParser, Tokens) {
  TCharArrayParser p(" ");
  EXPECT_TRUE(p.AtEnd());
  EXPECT_EQ(p.NextToken(), "");
  p.SetText("1.5 2.5 ");
  EXPECT_EQ(p.NextToken(), "1.5");
  EXPECT_EQ(p.NextToken(), "2.5");
  EXPECT_FALSE(p.AtEnd());
  EXPECT_EQ(p.NextToken(), "");
  EXPECT_TRUE(p.AtEnd());
  EXPECT_EQ(p.NextToken(), "");

  TCharArrayParser c(",");
  c.SetText("a,b");
  EXPECT_EQ(c.NextToken(), "a");
  EXPECT_FALSE(c.AtEnd());
  EXPECT_EQ(c.NextToken(), "b");
  EXPECT_TRUE(c.AtEnd());
  c.SetText("\t x\r\n,y");  // tab, CR and LF delimit too
  EXPECT_EQ(c.NextToken(), "x");
  EXPECT_EQ(c.NextToken(), "");
  EXPECT_EQ(c.NextToken(), "y");
  c.SetText("");
  EXPECT_TRUE(c.AtEnd());
}

}  // namespace
}  // namespace tq
