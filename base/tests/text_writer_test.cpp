/*
 * Checks how text is indented, cut at a margin and passed between writers, first with a writer
 * that collects lines in a string list, then with one that writes a file. Text goes in through
 * Write and WriteLn and is judged by the resulting lines or file content. In a list the last entry
 * is the line still open, so it is empty after WriteLn or NewLine.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <tq/base/text_writer.h>

#include <tq/testing/temp_dir.h>

namespace tq {
namespace {

// A level is worth two columns, so three levels give six spaces, and Unindent at level 0 stays
// there. 600 calls of Indent would ask for 1200 columns, but the level stops at 499: 2 * 499 =
// 998, just under the margin of 1000.
TEST(TextWriter, Indentation) {
  TStringsTextWriter w;
  w.Indent();
  w.Indent();
  EXPECT_EQ(w.Indent(), 3);
  w.WriteLn("x");
  EXPECT_EQ(w.Lines(), (TStrings{"      x", ""}));
  TStringsTextWriter u;
  EXPECT_EQ(u.Unindent(), 0);
  EXPECT_EQ(u.Indentation(), 0);
  for (int i = 0; i < 600; ++i) u.Indent();
  EXPECT_EQ(u.Indentation(), 998);
  EXPECT_EQ(u.Indent(), 499);
}

TEST(TextWriter, LongLinesAreCut) {
  TStringsTextWriter w;
  w.WriteLn(std::string(1200, 'a'));
  ASSERT_EQ(w.Lines().size(), 3u);
  EXPECT_EQ(w.Lines()[0], std::string(1000, 'a'));
  EXPECT_EQ(w.Lines()[1], std::string(200, 'a'));

  // The last break character of the window ends the line.
  TStringsTextWriter c;
  // Of these 1300 characters the first 1000 hold the comma, at position 900, and 100 of the b's.
  // The comma stays on the first line and the b's move down together.
  std::string t = std::string(899, 'a') + "," + std::string(400, 'b');
  c.WriteLn(t);
  ASSERT_EQ(c.Lines().size(), 3u);
  EXPECT_EQ(c.Lines()[0], std::string(899, 'a') + ",");
  EXPECT_EQ(c.Lines()[1], std::string(400, 'b'));
}

TEST(TextWriter, TextAfterOtherTextStartsAFreshLine) {
  TStringsTextWriter w;
  w.Indent();
  w.Write("begin");
  // Indentation 2, "begin" 5 and these 995 make 1002, over the margin; on a fresh line the piece
  // needs 997 and stays whole.
  w.Write(std::string(995, 'x'));
  w.NewLine();
  EXPECT_EQ(w.Lines(), (TStrings{"  begin", "  " + std::string(995, 'x'), ""}));
}

TEST(TextWriter, TextExactlyAsLongAsAFreshLineIsWrittenWhole) {
  // length + indentation = margin: cut at the margin with no break character, so written whole, and
  // the new current line holds only the indentation.
  TStringsTextWriter w;
  w.Indent();
  w.Write("ab");
  w.WriteLn(std::string(998, 'x'));
  EXPECT_EQ(w.Lines(), (TStrings{"  ab", "  " + std::string(998, 'x'), "  ", ""}));
}

TEST(TextWriter, QuotedLiteralIsClosedAndReopened) {
  TStringsTextWriter w;
  std::string t = "s := '" + std::string(500, 'a') + " " + std::string(800, 'b') + "'";
  w.WriteLn(t);
  ASSERT_GE(w.Lines().size(), 2u);
  // The cut falls before the space, which therefore opens the next piece. The closing quote and
  // the reopening +' are added text.
  EXPECT_EQ(w.Lines()[0], "s := '" + std::string(500, 'a') + "'");
  EXPECT_EQ(w.Lines()[1].substr(0, 3), "+' ");
  std::string joined;
  for (const auto& l : w.Lines()) joined += l;
  EXPECT_EQ(joined, "s := '" + std::string(500, 'a') + "'+' " + std::string(800, 'b') + "'");
}

TEST(TextWriter, PathologicalCutsEnd) {
  // Quotes and break characters crowded at the start of every window must still make progress.
  for (const std::string& t : {std::string("(") + "'" + std::string(3000, 'a'),
                               std::string("(a'") + std::string(2995, 'a') + "'" + std::string(3000, 'b'),
                               std::string(5000, '\''), std::string(3000, '(') + std::string(3000, '\'')}) {
    TStringsTextWriter w;
    w.SetMargin(50);
    for (int i = 0; i < 10; ++i) w.Indent();
    w.WriteLn(t);
    EXPECT_GT(w.Lines().size(), 2u);
  }
}

TEST(TextWriter, StringsWriterMoveTo) {
  TStringsTextWriter a;
  a.WriteLn("a");
  a.WriteLn("b");
  EXPECT_EQ(a.Lines(), (TStrings{"a", "b", ""}));
  TStringsTextWriter b;
  // The open empty line is passed through WriteLn too, hence the second empty string in the
  // target.
  a.MoveTo(b);
  EXPECT_EQ(b.Lines(), (TStrings{"a", "b", "", ""}));
  EXPECT_TRUE(a.Lines().empty());
  TStrings mine{"keep"};
  TStringsTextWriter c(&mine);
  c.Write("x");
  EXPECT_EQ(mine, (TStrings{"keepx"}));
  c.WriteLines(nullptr);
  // The first line joins the unfinished "keepx"; the null list before it adds nothing.
  c.WriteLines(&b.Lines());
  EXPECT_EQ(mine, (TStrings{"keepxa", "b", "", "", ""}));
}

TEST(TextWriter, FileWriter) {
  testing::TempDir d;
  auto w = TFileTextWriter::Create(d / "out.txt");
  ASSERT_TRUE(w);
  w->Indent();
  w->WriteLn("a");
  w->Write("b");
  EXPECT_EQ(testing::TempDir::Read(d / "out.txt"), "  a\n  b");  // flushed on every piece
  w->NewLine();
  TStringsTextWriter s;
  w->MoveTo(s);
  EXPECT_EQ(s.Lines(), (TStrings{"  a", "  b", ""}));  // through the target's WriteLn
  EXPECT_EQ(testing::TempDir::Read(d / "out.txt"), "");
  w->WriteLn("c");
  w.reset();
  EXPECT_EQ(testing::TempDir::Read(d / "out.txt"), "  c\n");  // the writer keeps its indentation

  // An empty name gives a disabled writer that drops its text, while a path that cannot be created
  // gives null.
  auto none = TFileTextWriter::Create("");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->Enabled());
  none->WriteLn("x");
  none->MoveTo(s);
  EXPECT_EQ(none->Column(), 0);
  EXPECT_EQ(TFileTextWriter::Create(d / "missing/out.txt"), nullptr);
  ::chmod(d.path().c_str(), 0500);
  // Root can write in spite of the folder's mode, so the refusal is checked only for other users.
  if (::geteuid() != 0) {
    EXPECT_EQ(TFileTextWriter::Create(d / "ro.txt"), nullptr);
  }
}

}  // namespace
}  // namespace tq
