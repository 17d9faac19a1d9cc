/*
 * Checks how a command line is split into arguments, searched for switches and joined again, and
 * how small text, number and point helpers treat their edge cases. The switch tests feed the
 * splitter's result to the lookup, so they depend on both. One test replaces the argument list
 * shared by the process and puts it back afterwards.
 */
#include <gtest/gtest.h>
#include <tq/base/cmdline.h>
#include <tq/base/textops.h>

namespace tq {
namespace {

TEST(CmdLine, Splitter) {
  EXPECT_EQ(SplitCmdLine("/opt/tq/prog \"a b\" /LOG"), (TStrings{"/opt/tq/prog", "a b", "/LOG"}));
  // A second blank yields an empty argument, whereas the trailing blank in the next case adds
  // none.
  EXPECT_EQ(SplitCmdLine("prog  /LOG"), (TStrings{"prog", "", "/LOG"}));
  EXPECT_EQ(SplitCmdLine("prog "), (TStrings{"prog"}));
  EXPECT_EQ(SplitCmdLine(""), TStrings{});
  // Quotes may open inside an argument; they are dropped and the blank between them is kept.
  EXPECT_EQ(SplitCmdLine("a\"b c\"d"), (TStrings{"ab cd"}));
}

TEST(CmdLine, Switches) {
  TStrings args = SplitCmdLine("prog \"a b\" /LOG");
  EXPECT_EQ(GetCmdSwitch(args, "log"), "TRUE");
  EXPECT_EQ(GetCmdSwitch(args, "VER"), "");
  EXPECT_EQ(GetCmdSwitch(SplitCmdLine("prog  /LOG"), "LOG"), "TRUE");
  EXPECT_EQ(GetCmdSwitch(SplitCmdLine("prog -ver12"), "VER"), "12");
  // The name matches in either case, and the rest of the argument is the value, here in upper
  // case. A switch with nothing after its name gives "TRUE", and an absent one gives empty text.
  EXPECT_EQ(GetCmdSwitch(SplitCmdLine("prog -verx"), "VER"), "X");
  EXPECT_EQ(GetCmdSwitch(SplitCmdLine("prog -LOGX"), "LOG"), "X");
  // The first matching switch wins.
  EXPECT_EQ(GetCmdSwitch(SplitCmdLine("prog -VER1234 -VER5"), "VER"), "1234");
  EXPECT_EQ(GetCmdSwitch(SplitCmdLine("/LOG"), "LOG"), "");  // element 0 is the program
  EXPECT_EQ(GetCmdSwitch(SplitCmdLine("prog -LO"), "LOG"), "");
  // Switches are left out, but the program and the empty argument stay.
  EXPECT_EQ(GetCmdParams(SplitCmdLine("prog  /LOG p.tqb -x")), (TStrings{"prog", "", "p.tqb"}));
}

TEST(CmdLine, ProcessArgumentsCanBeInstalled) {
  TStrings saved = GetCmdLineArgs();
  ASSERT_FALSE(saved.empty());  // read from the system
  SetCmdLineArgs({"prog", "-LOG"});
  EXPECT_EQ(GetCmdSwitch("log"), "TRUE");
  // Later tests in the process would otherwise see the installed arguments.
  SetCmdLineArgs(saved);
}

TEST(CmdLine, QuoteAndJoin) {
  EXPECT_EQ(QuoteArg("a;b"), "\"a;b\"");
  EXPECT_EQ(QuoteArg("a'b"), "\"a'b\"");
  EXPECT_EQ(QuoteArg("a b"), "\"a b\"");
  EXPECT_EQ(QuoteArg("ab"), "ab");
  EXPECT_EQ(JoinArgs({"prog", "a b"}), "prog \"a b\"");
  EXPECT_EQ(JoinArgs({"my prog", "x"}), "my prog x");  // the first text stays unchanged
}

TEST(TextOps, Tokens) {
  std::string t = "a,b";
  EXPECT_EQ(CutToken(t, ','), "a");
  EXPECT_EQ(t, "b");
  t = "ab";
  EXPECT_EQ(CutToken(t, ','), "ab");
  EXPECT_EQ(t, "");
  // A token of blanks alone comes out empty but keeps its place.
  EXPECT_EQ(SplitAtChars("a, ,b", ","), (TStrings{"a", "", "b"}));
  EXPECT_EQ(SplitAtChars("a;b,", ",;"), (TStrings{"a", "b", ""}));
  EXPECT_EQ(SplitAtChars("", ","), TStrings{});
  // Positions count from 1, so the colon at index 3 gives 4 and 0 is free to mean not found.
  EXPECT_EQ(LastCharOfSet("/:", "a/b:c"), 4u);
  EXPECT_EQ(LastCharOfSet("/", "abc"), 0u);
  EXPECT_EQ(LastCharOfSet("a", "a"), 1u);
  // Blanks, CR and LF are deleted as well as the characters of the set.
  EXPECT_EQ(DeleteCharsOfSet("a, b\r\n;c", ";"), "a,bc");
  EXPECT_EQ(PadRight("ab", 4), "ab  ");
  EXPECT_EQ(PadRight("abcde", 4), "abcde");
  EXPECT_EQ(StrToHex("A\xff\x01"), "41FF01");
  EXPECT_STREQ(BoolToText(true), "true");
}

TEST(TextOps, ReplaceAll) {
  struct Case {
    const char *text, *from, *to, *expected;
  } cases[] = {
      {"aXbX", "X", "XY", "aXYbXY"},                            // the new text holds the old: once each
      {"aXbX", "X", "", "ab"},       {"aaab", "ab", "b", "b"},  // searching again finds what the replacement made
      {"abc", "", "x", "abc"},                                  // an empty old text changes nothing
      {"xxxx", "xx", "x", "x"},      {"abc", "abc", "abc", "abc"},
  };
  // Where the replacement makes a new match it is replaced again: "aaab" goes to "aab", "ab" and
  // then "b", and "xxxx" shrinks to "x".
  for (const auto& c : cases) EXPECT_EQ(ReplaceAll(c.text, c.from, c.to), c.expected) << c.text;
}

TEST(TextOps, NumbersAndPoints) {
  EXPECT_EQ(SignOf(2.5), 1);
  EXPECT_EQ(SignOf(0.0), 0);
  EXPECT_EQ(SignOf(-0.0), 0);
  EXPECT_EQ(SignOf(-1e-300), -1);
  EXPECT_EQ(IntMin(3, -2), -2);
  EXPECT_EQ(IntMax(3, -2), 3);
  EXPECT_EQ(PointToText({-5, 7}), "(-5,7)");
  EXPECT_TRUE(SamePoint({1, 2}, {1, 2}));
  EXPECT_FALSE(SamePoint({1, 2}, {2, 1}));
  TRect r{0, 0, 10, 5};
  // The right and bottom edges belong to the rectangle.
  EXPECT_TRUE(PointInRect({10, 5}, r));
  EXPECT_TRUE(PointInRect({0, 0}, r));
  EXPECT_FALSE(PointInRect({11, 5}, r));
  EXPECT_FALSE(PointInRect({5, -1}, r));
}

}  // namespace
}  // namespace tq
