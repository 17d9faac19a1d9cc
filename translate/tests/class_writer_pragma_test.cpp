// The layout pragmas of a class, its ports, states and transitions; icons as text on and off.
#include <gtest/gtest.h>

#include <sstream>

#include "class_writer_fixture.h"

namespace tq::testing {
namespace {

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST_F(WriterTest, ClassAndPortPragmas) {
  const TOID c = NewClass("C", "CEGO");
  // Block takes top, left, height and width in that order. Four different numbers make a swap of
  // two fields show in the rectangle line.
  Block(c, 10, 20, 30, 40);
  const TOID u = Var<TInput>(c, "u");
  Change<TInput>(u, [](TInput& p) {
    // Sides are stored as numbers and written as words: 4 comes out as Left here, 1 as Top in the
    // last test, and 0 as an empty word.
    p.SetSide(4);
    p.SetDisp(0.5);
    p.SetX(1);
    p.SetY(2);
  });
  const TOID y = Var<TOutput>(c, "y");
  Change<TOutput>(y, [](TOutput& p) {
    p.SetSide(0);  // not placed
    // Pins the number format: 1e-7 is written with a two-digit exponent, as 1e-07, while 0.5 above
    // stays plain.
    p.SetDisp(1e-7);
  });
  EXPECT_EQ(Write(c, Pragmas()),
            "continuous class C is\n"
            "    pragma class(C) rectangle Top=10,Left=20,Height=30,Width=40;\n"
            "  input u: double;\n"
            "    pragma input(u) position side=Left,disp=0.5;\n"
            "    pragma input(u) name point X=1,Y=2;\n"
            "  output y: double;\n"
            "    pragma output(y) position side=,disp=1e-07;\n"
            "    pragma output(y) name point X=0,Y=0;\n"
            "  equations {\n"
            "    unknown ;\n"
            "  };\n"
            "end C;\n");
}

TEST_F(WriterTest, RectanglePragmaNeedsAHeightOrAWidth) {
  struct Row {
    int top, left, height, width;
    const char* line;  // nullptr: none
  };
  // One non-zero size is enough for the line, and the other is then written as 0. A position
  // alone, as in the first row, gives no line, and a negative Top is written as it is.
  const Row rows[] = {
      {5, 6, 0, 0, nullptr},
      {5, 6, 0, 1, "    pragma class(C) rectangle Top=5,Left=6,Height=0,Width=1;"},
      {-5, 7, 30, 0, "    pragma class(C) rectangle Top=-5,Left=7,Height=30,Width=0;"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line ? row.line : "none");
    const TOID c = NewClass("C", "CEGO");
    Block(c, row.top, row.left, row.height, row.width);
    const std::vector<std::string> lines = SplitLines(Write(c, Pragmas()));
    ASSERT_GE(lines.size(), 2u);
    if (row.line)
      EXPECT_EQ(lines[1], row.line);
    else
      EXPECT_EQ(lines[1], "  equations {");
  }
}

TEST_F(WriterTest, IconAsTextIsEveryByteInDecimalAtAMarginOf80) {
  const TOID c = NewClass("C", "HEGO");
  // The zero size keeps the rectangle line out, so the icon value comes straight after the header.
  // The last two arguments are the icon point.
  Block(c, 0, 0, 0, 0, 3, 4);
  Change<TActiveDynObjectClass>(c, [&](TActiveDynObjectClass& cls) { cls.SetIconOid(Icon(766)); });
  const std::vector<std::string> lines = SplitLines(Write(c, Pragmas(true)));
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[1], "    pragma class(C) icon value(766) [");
  // The bytes, lines broken after a comma at the margin, each line at the pragma's indentation.
  const std::vector<std::uint8_t> bytes = IconBytes(766);
  std::string numbers;
  // Index 2 skips the header and the line that opens the icon value.
  std::size_t at = 2;
  // The bound ends the loop if the closing line never comes, and the assertion after it then fails
  // the test.
  for (; at < lines.size() && lines[at] != "    ];"; ++at) {
    EXPECT_LE(lines[at].size(), 80u) << lines[at];
    EXPECT_EQ(lines[at].substr(0, 4), "    ");
    // Only the indentation is cut. The commas at the line ends stay, so the joined pieces form one
    // unbroken list.
    numbers += lines[at].substr(4);
  }
  ASSERT_LT(at, lines.size());
  EXPECT_GT(at, 3u);  // more than one line of bytes
  std::string expected;
  // to_string takes the byte as an integer, so it gives digits and not a character: bytes 7 and 12
  // would become 7,12.
  for (std::size_t i = 0; i < bytes.size(); ++i) expected += (i ? "," : "") + std::to_string(bytes[i]);
  EXPECT_EQ(numbers, expected);
  EXPECT_EQ(lines[at + 1], "    pragma class(C) icon point X=3,Y=4;");
  EXPECT_EQ(lines[at + 2], "  bchart {");

  const std::vector<std::string> off = SplitLines(Write(c, Pragmas(false)));
  ASSERT_GE(off.size(), 2u);
  EXPECT_EQ(off[1], "    pragma class(C) icon point X=3,Y=4;");
  for (const std::string& line : off) EXPECT_EQ(line.find("icon value"), std::string::npos) << line;
}

TEST_F(WriterTest, StateAndTransitionPragmas) {
  const TOID c = NewClass("H", "HEGI");
  const TOID s = State(c, "S");
  // The rectangle and the footnote come from the node's Layout, the name point from the node
  // itself. The values 1 to 10 are all different, so a field written in the wrong place shows.
  Change<TBChartNode>(s, [](TBChartNode& n) {
    n.Layout()->SetX(1);  // left
    n.Layout()->SetY(2);  // top
    n.Layout()->SetHeight(3);
    n.Layout()->SetWidth(4);
    n.Layout()->SetNoteLeft(7);
    n.Layout()->SetNoteTop(8);
    n.Layout()->SetNoteWidth(9);
    n.Layout()->SetNoteHeight(10);
    n.SetX(5);
    n.SetY(6);
  });
  const TOID t = Transition(c, "T", "  ", s, s);
  Change<TTransition>(t, [&](TTransition& x) { x.Layout()->SetPolylineOid(Polyline({{1, 2}, {3, 4}})); });
  const TOID e = Transition(c, "E", "  ", s, s);
  Change<TTransition>(e, [&](TTransition& x) {
    x.Layout()->SetPolylineOid(Polyline({}));
    x.Layout()->SetNoteHeight(1);
  });
  EXPECT_EQ(Write(c, Pragmas()),
            "hybrid class H is\n"
            "  bchart {\n"
            "    state S;\n"
            "      pragma state(S) rectangle Top=2,Left=1,Height=3,Width=4;\n"
            "      pragma state(S) name point X=5,Y=6;\n"
            "      pragma state(S) footnote rectangle Top=8,Left=7,Height=10,Width=9;\n"
            "    transition T from S to S;\n"
            "      pragma transition(T) line [(1,2),(3,4)];\n"
            "    transition E from S to S;\n"
            "      pragma transition(E) footnote rectangle Top=0,Left=0,Height=1,Width=0;\n"
            "  };\n"
            "end H;\n");
}

// A layout writer of its own receives every pragma, at its own levels; the text has none.
TEST_F(WriterTest, PragmasGoToTheLayoutWriter) {
  const TOID c = NewClass("C", "CEGO");
  Block(c, 1, 2, 3, 4);
  const TOID u = Var<TInput>(c, "u");
  Change<TInput>(u, [](TInput& p) { p.SetSide(1); });
  TStringsTextWriter text, layout;
  Owned<TtqlADOClass> cls = Get<TtqlADOClass>(c);
  cls->SetWriterContext(ClassWriterContext{&scopes, Pragmas(), nullptr});
  cls->WriteText(text, &layout);
  EXPECT_EQ(Joined(text.Lines()),
            "continuous class C is\n"
            "  input u: double;\n"
            "  equations {\n"
            "    unknown ;\n"
            "  };\n"
            "end C;\n");
  EXPECT_EQ(Joined(layout.Lines()),
            "    pragma class(C) rectangle Top=1,Left=2,Height=3,Width=4;\n"
            "  pragma input(u) position side=Top,disp=0;\n"
            "  pragma input(u) name point X=0,Y=0;\n");
}

}  // namespace
}  // namespace tq::testing
