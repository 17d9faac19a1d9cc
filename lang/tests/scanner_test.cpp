/*
 * Checks how a scanner cuts text into lexems of numbered kinds, and the keyword sets and quote
 * character it works with. Those two settings are static state of TScaner, so a test puts them in
 * force through a scope object or pairs each load with a restore, and the tests of the start-up
 * state count on the others leaving nothing behind. The scanner under test is built on the spot,
 * given a text and read one lexem at a time. Many tests are tables of cases whose loop prints the
 * text of a failing row.
 */
#include <gtest/gtest.h>

#include <tq/base/exceptions.h>
#include <tq/lang/scanner.h>

namespace tq {
namespace {

// The two parts of a lexem that the tables compare. The defaulted equality lets whole vectors go
// through EXPECT_EQ.
struct Tok {
  int kind;
  std::string text;
  bool operator==(const Tok&) const = default;
};
// gtest finds this by argument-dependent lookup, because it stands in the namespace of Tok, and
// prints a failed Tok through it, also inside a vector.
std::ostream& operator<<(std::ostream& os, const Tok& t) { return os << "{" << t.kind << ", \"" << t.text << "\"}"; }

// Returns the tokens before lkEnd, without lkEnd itself. Keyword set and quote character are no
// parameters: the ones in force at the call are used, so the caller has to hold the scope it
// needs.
std::vector<Tok> ScanAll(std::string_view text, std::uint16_t options) {
  TStringScaner s(options);
  s.SetText(text);
  std::vector<Tok> out;
  // The bound turns a scanner that never reaches lkEnd into a failed comparison instead of a hang.
  // A text of more than 10000 tokens would be cut here.
  for (int guard = 0; guard < 10000; ++guard) {
    const TLexem& l = s.NextLexem();
    if (l.kind == lkEnd) break;
    out.push_back({l.kind, l.text});
  }
  return out;
}

// What the main window sets for the modeling language.
class ModelingText : public ::testing::Test {
 protected:
  // gtest builds a new object of this class for each test, so the set and the double quote are in
  // force for just that one test body.
  LanguageScope language_{"TQLKW", '"'};
};

// One row: a text, the option bits and the expected tokens in order. The text is a std::string
// because some rows hold a zero byte, which would end a C string.
struct KindCase {
  std::string text;
  std::uint16_t options;
  std::vector<Tok> tokens;
};

// The kind of a name depends on what follows it: 4 before a point, 3 before a bracket, also across
// a blank, and 2 otherwise, so "a..b" starts with 2. Numbers are 6 without and 5 with a point or
// exponent, but "1..5" stays 6, 28, 6 because two points are a range. A date prefix works in lower
// case and directly before the apostrophe; "DATE'" and "date '" fall apart into separate tokens.
TEST_F(ModelingText, TokenKinds) {
  // Longer than the 255 bytes a token keeps. The last row expects y right after the cut name, so
  // the 45 letters left over are consumed and do not become a token.
  const std::string longIdent(300, 'x');
  // The option bits can be read off pairs of rows: 0x8000 keeps non-ASCII letters together in a
  // name, 0x4000 returns comments as tokens of kind 8 instead of skipping them, and 0x2000 keeps a
  // keyword as written, where without it "begin" comes back as "BEGIN".
  const KindCase cases[] = {
      {"x>=1", 0xE000, {{2, "x"}, {33, ">="}, {6, "1"}}},
      {"x> =1", 0xE000, {{2, "x"}, {24, ">"}, {22, "="}, {6, "1"}}},
      {"1..5", 0xE000, {{6, "1"}, {28, ".."}, {6, "5"}}},
      {"1.", 0xE000, {{5, "1."}}},
      {"1.5", 0xE000, {{5, "1.5"}}},
      {"1.E5", 0xE000, {{5, "1E5"}}},
      {"2E-3", 0xE000, {{5, "2E-3"}}},
      {"1.5e3", 0xE000, {{5, "1.5e3"}}},
      {"1E", 0xE000, {{5, "1E"}}},
      // A second point ends the number, whether a range or a lone point follows.
      {"1.5.3", 0xE000, {{5, "1.5"}, {17, "."}, {6, "3"}}},
      {"1.5..2", 0xE000, {{5, "1.5"}, {28, ".."}, {6, "2"}}},
      {"$FF+1", 0xE000, {{6, "$FF"}, {14, "+"}, {6, "1"}}},
      {"a.b", 0xE000, {{4, "a"}, {17, "."}, {2, "b"}}},
      {"a . b", 0xE000, {{4, "a"}, {17, "."}, {2, "b"}}},
      {"a..b", 0xE000, {{2, "a"}, {28, ".."}, {2, "b"}}},
      {"a [1]", 0xE000, {{3, "a"}, {11, "["}, {6, "1"}, {12, "]"}}},
      {"x'", 0xE000, {{2, "x"}, {35, "'"}}},
      {"\"ab\"", 0xE000, {{7, "ab"}}},
      {"\"ab", 0xE000, {{7, "ab"}}},
      {"\"\"", 0xE000, {{7, ""}}},
      {"date'01.02.2003'", 0xE000, {{42, "01.02.2003"}}},
      {"datetime'01.02.2003 10:20:30'x", 0xE000, {{43, "01.02.2003 10:20:30"}, {2, "x"}}},
      {"timestamp'1'", 0xE000, {{43, "1"}}},
      {"date'open", 0xE000, {{42, "open"}}},
      {"DATE'01.02.2003'", 0xE000, {{2, "DATE"}, {35, "'"}, {5, "01.02"}, {17, "."}, {6, "2003"}, {35, "'"}}},
      {"date '1'", 0xE000, {{2, "date"}, {35, "'"}, {6, "1"}, {35, "'"}}},
      {":= ::= ::x :", 0xE000, {{30, ":="}, {37, "::="}, {0, "::"}, {2, "x"}, {19, ":"}}},
      {"** * <= <> < >= > == => = != ! /= / .. .",
       0xE000,
       {{29, "**"},
        {13, "*"},
        {34, "<="},
        {31, "<>"},
        {21, "<"},
        {33, ">="},
        {24, ">"},
        {23, "=="},
        {27, "=>"},
        {22, "="},
        {32, "!="},
        {25, "!"},
        {31, "/="},
        {18, "/"},
        {28, ".."},
        {17, "."}}},
      {"()[]+,;^{}|?",
       0xE000,
       {{9, "("},
        {10, ")"},
        {11, "["},
        {12, "]"},
        {14, "+"},
        {15, ","},
        {20, ";"},
        {26, "^"},
        {38, "{"},
        {39, "}"},
        {40, "|"},
        {41, "?"}}},
      {"-1 - -", 0xE000, {{16, "-"}, {6, "1"}, {16, "-"}, {16, "-"}}},
      {"#@", 0xE000, {{0, "#"}, {0, "@"}}},
      // A byte 26 inside the text is no end of text: nothing after it is dropped.
      {std::string("a\x1A"
                   "b",
                   3),
       0xE000,
       {{2, "a"}, {0, "\x1A"}, {2, "b"}}},
      {std::string("a\0b", 3), 0xE000, {{2, "a"}, {2, "b"}}},
      {"begin Begin x", 0xE000, {{1, "begin"}, {1, "Begin"}, {2, "x"}}},
      {"begin Begin x", 0xC000, {{1, "BEGIN"}, {1, "BEGIN"}, {2, "x"}}},
      {"a -- note \r\nb", 0xA000, {{2, "a"}, {2, "b"}}},
      {"a --  note  \r\nb", 0xE000, {{2, "a"}, {8, "note"}, {2, "b"}}},
      {"--", 0xE000, {{8, ""}}},
      // Cyrillic identifiers stay whole with 0x8000; without it one invalid token per character.
      {"абв", 0x8000, {{2, "абв"}}},
      {"абв", 0, {{0, "а"}, {0, "б"}, {0, "в"}}},
      {"x_1абв2", 0x8000, {{2, "x_1абв2"}}},
      // Any non-ASCII character joins identifiers: a no-break space glues, a dash is a name.
      {"a\xC2\xA0"
       "b",
       0x8000,
       {{2,
         "a\xC2\xA0"
         "b"}}},
      {"x — y", 0x8000, {{2, "x"}, {2, "—"}, {2, "y"}}},
      // A stray continuation byte or a cut sequence is one token of its own.
      {"\x80\xD0", 0, {{0, "\x80"}, {0, "\xD0"}}},
      {"\xD0"
       "a",
       0,
       {{0, "\xD0"}, {2, "a"}}},
      {"\"a\" 'b'", 0xE000, {{7, "a"}, {35, "'"}, {2, "b"}, {35, "'"}}},
      {longIdent + " y", 0xE000, {{2, std::string(255, 'x')}, {2, "y"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(ScanAll(c.text, c.options), c.tokens) << "text: " << c.text;
}

// The quote character decides which mark opens a string. With the apostrophe in force 'a b' is one
// token of kind 7 and the double quote is invalid, kind 0; under ModelingText the double quote
// opens strings and a lone apostrophe is kind 35.
TEST(ScannerQuote, ApostropheStringsUnderSql) {
  LanguageScope sql("TQBSQL", '\'');
  EXPECT_EQ(ScanAll("name='a b' \"x", 0), (std::vector<Tok>{{2, "name"}, {22, "="}, {7, "a b"}, {0, "\""}, {2, "x"}}));
  EXPECT_EQ(ScanAll("select", 0), (std::vector<Tok>{{1, "SELECT"}}));
}

// keyIndex is the place in the keyword set for kind 1, -1 for names, date literals and the end of
// text, and 0 for numbers, strings, operators and invalid tokens. Since 0 is also the index of a
// real keyword ("actions" in TQLKW), it says something only together with kind 1.
TEST_F(ModelingText, KeywordIndexesOfTokens) {
  struct Case {
    const char* text;
    int kind;
    int keyIndex;
  } cases[] = {
      {"begin", 1, 5}, {"while", 1, 80}, {"x", 2, -1},
      {"a.b", 4, -1},  {"a[", 3, -1},    {"12", 6, 0},
      {"1.5", 5, 0},   {"\"s\"", 7, 0},  {"date'1.1.2000'", 42, -1},
      {"+", 14, 0},    {"#", 0, 0},      {"", 36, -1},
  };
  for (const auto& c : cases) {
    TStringScaner s(0xE000);
    s.SetText(c.text);
    const TLexem& l = s.GetLexem();
    EXPECT_EQ(l.kind, c.kind) << c.text;
    EXPECT_EQ(l.keyIndex, c.keyIndex) << c.text;
  }
  // Comment tokens, returned because 0x4000 is set, carry 0 as operators do.
  TStringScaner s(0xE000);
  s.SetText("-- c");
  EXPECT_EQ(s.GetLexem().keyIndex, 0);
}

// Positions start at 1 and count bytes, not letters. In the first text ab takes 1 and 2, the
// blanks 3 and 4, the three Cyrillic letters 5 to 10 at two bytes each, the tab 11 and c 12, which
// leaves 13 for the end of text.
TEST_F(ModelingText, PositionsAreBytePositions) {
  TStringScaner s(0x8000);
  s.SetText("ab  абв\tc");
  std::vector<int> positions;
  // The end token is recorded before the loop is left, because its position is checked too.
  for (const TLexem* l = &s.NextLexem();; l = &s.NextLexem()) {
    positions.push_back(l->position);
    EXPECT_EQ(s.TokenPosition(), l->position);
    if (l->kind == lkEnd) break;
  }
  EXPECT_EQ(positions, (std::vector<int>{1, 5, 12, 13}));

  // With no option set each letter is a token of its own, two bytes after the one before.
  TStringScaner t(0);
  t.SetText("абв");
  EXPECT_EQ(t.NextLexem().position, 1);
  EXPECT_EQ(t.NextLexem().position, 3);
  EXPECT_EQ(t.NextLexem().position, 5);
}

TEST_F(ModelingText, LineEnds) {
  struct Case {
    const char* text;
    int secondLine;
    int lines;
    const char* lineText;
  } cases[] = {
      {"a\r\nb", 2, 2, "b"}, {"a\nb", 2, 2, "b"},     {"a\rb", 2, 2, "b"},  {"a\r\n\r\nb", 3, 3, "b"},
      {"a\n\nb", 3, 3, "b"}, {"a\r\n\nb", 3, 3, "b"}, {"a b", 1, 1, "a b"},
  };
  for (const auto& c : cases) {
    TStringScaner s(0xE000);
    s.SetText(c.text);
    EXPECT_EQ(s.NextLexem().text, "a");
    const TLexem& b = s.NextLexem();
    EXPECT_EQ(b.kind, lkIdent) << c.text;
    EXPECT_EQ(b.text, "b") << c.text;
    EXPECT_EQ(s.TokenLine(), c.secondLine) << c.text;
    EXPECT_EQ(s.LineCounter(), c.lines) << c.text;
    EXPECT_EQ(s.LineText(), c.lineText) << c.text;
  }
}

// To find the end of a token the scanner reads one character beyond it, so Column runs ahead of
// the token. The pair \r\n counts as a single character and belongs to the new line. In "ab" the
// letters and the end of text make 3.
TEST_F(ModelingText, ColumnCountsTheCharactersReadOnTheLine) {
  TStringScaner s(0xE000);
  s.SetText("a\r\nbc");
  s.NextLexem();
  EXPECT_EQ(s.Column(), 1);  // the line end after a is read
  s.NextLexem();
  EXPECT_EQ(s.Column(), 4);  // the line end, b, c and the end of text
  TStringScaner t(0xE000);
  t.SetText("ab");
  t.NextLexem();
  EXPECT_EQ(t.Column(), 3);
}

// Reading on at the end is allowed and changes nothing: the kind stays lkEnd and the position
// stays one past the last byte, here 2.
TEST_F(ModelingText, EndOfTextRepeats) {
  TStringScaner s(0xE000);
  s.SetText("x");
  EXPECT_EQ(s.NextLexem().kind, lkIdent);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(s.NextLexem().kind, lkEnd);
    EXPECT_EQ(s.Lexem().position, 2);
  }
}

// What happens past 255 bytes depends on the kind. Names, integers and comments are cut and keep
// their kind; strings and reals turn into kind 0 and hold the first bytes. Either way the whole
// token is consumed.
TEST_F(ModelingText, LongTexts) {
  // A string longer than 255 bytes is read through its closing quote and comes back as an invalid
  // token at its position; what follows the string is scanned as code again.
  const std::string body(300, 'a');
  auto tokens = ScanAll("x \"" + body + "\" + b", 0xE000);
  // The checks below index the vector, so a wrong size has to end the test here.
  ASSERT_EQ(tokens.size(), 4u);
  EXPECT_EQ(tokens[1], (Tok{0, std::string(255, 'a')}));
  EXPECT_EQ(tokens[2], (Tok{14, "+"}));
  EXPECT_EQ(tokens[3], (Tok{2, "b"}));
  {
    // Tok keeps no position, hence a second scanner. x is at 1 and the blank at 2, so 3 is the
    // opening quote and not the first letter.
    TStringScaner s(0xE000);
    s.SetText("x \"" + body + "\"");
    s.NextLexem();
    EXPECT_EQ(s.NextLexem().position, 3);
  }
  // The quotes do not count towards the limit: 255 bytes between them are still a valid string.
  EXPECT_EQ(ScanAll("\"" + std::string(255, 'b') + "\"", 0xE000), (std::vector<Tok>{{7, std::string(255, 'b')}}));

  // Limits cut at a character boundary: 150 Cyrillic letters are 300 bytes, 127 letters are kept.
  std::string cyr;
  // Each of these letters takes two bytes in UTF-8. As 255 is odd, the 128th letter would be
  // split, so the cut falls at 254 bytes.
  for (int i = 0; i < 150; ++i) cyr += "я";
  std::string kept;
  for (int i = 0; i < 127; ++i) kept += "я";
  EXPECT_EQ(ScanAll(cyr + " z", 0x8000), (std::vector<Tok>{{2, kept}, {2, "z"}}));
  EXPECT_EQ(ScanAll("\"" + cyr + "\"", 0x8000), (std::vector<Tok>{{0, kept}}));
  EXPECT_EQ(ScanAll("--" + cyr, 0xC000), (std::vector<Tok>{{8, kept}}));
  EXPECT_EQ(ScanAll(std::string(300, '7'), 0xE000), (std::vector<Tok>{{6, std::string(255, '7')}}));
  // The dollar sign counts as part of the text: 1 + 254 digits make 255.
  EXPECT_EQ(ScanAll("$" + std::string(300, 'F'), 0xE000), (std::vector<Tok>{{6, "$" + std::string(254, 'F')}}));

  // A real longer than 255 bytes would lose its exponent when cut (0.99...9e5 reading as 0.99...):
  // it is read whole and comes back as an invalid token at its position; one of 255 bytes is a real.
  const std::string nines = "0." + std::string(300, '9') + "e5";
  tokens = ScanAll("y " + nines + " + 1", 0xE000);
  ASSERT_EQ(tokens.size(), 4u);
  EXPECT_EQ(tokens[1], (Tok{0, nines.substr(0, 255)}));
  EXPECT_EQ(tokens[2], (Tok{14, "+"}));
  EXPECT_EQ(tokens[3], (Tok{6, "1"}));
  {
    TStringScaner s(0xE000);
    s.SetText("y " + nines);
    s.NextLexem();
    EXPECT_EQ(s.NextLexem().position, 3);
  }
  // 2 + 250 + 4 = 256 bytes, one past the limit, so this one is expected as an invalid token.
  // real255 has one digit less and stays a real.
  const std::string fits = "1." + std::string(250, '5') + "E+12";
  ASSERT_EQ(fits.size(), 256u);
  const std::string real255 = "1." + std::string(249, '5') + "E+12";
  EXPECT_EQ(ScanAll(real255, 0xE000), (std::vector<Tok>{{lkReal, real255}}));
  EXPECT_EQ(ScanAll(fits, 0xE000), (std::vector<Tok>{{0, fits.substr(0, 255)}}));
}

// ReadDottedName stops with the token after the name as the current lexem. A name without a point
// is not an error: the result is empty and the name stays current, so the caller can go on with
// it.
TEST_F(ModelingText, DottedNames) {
  {
    TStringScaner s(0xE000);
    s.SetText("a.b.c + 1");
    EXPECT_EQ(s.ReadDottedName(), "a.b.c");
    EXPECT_EQ(s.Lexem().kind, lkPlus);
  }
  {
    TStringScaner s(0xE000);
    s.SetText("a + b");
    EXPECT_EQ(s.ReadDottedName(), "");
    EXPECT_EQ(s.Lexem().text, "a");
  }
  // Each text breaks off after a point in its own way: a number on the next line, a name that is
  // kind 3 because a bracket follows, and an operator.
  const char* bad[] = {"a.\n1", "a.b[1]", "a.+"};
  for (const char* text : bad) {
    TStringScaner s(0xE000);
    s.SetText(text);
    try {
      s.ReadDottedName();
      // Reached only when nothing was thrown. The failure is recorded and the loop goes on to the
      // next text.
      ADD_FAILURE() << text;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Invalid qualified name") << text;
    }
  }
  // ReadDottedNameList also accepts a single name and gives an empty list where no name stands.
  // The point after the first name makes the difference for the current lexem: "a.b.c;" leaves the
  // semicolon, the other two rows leave lkNone.
  struct ListCase {
    const char* text;
    std::vector<std::string> parts;
    int after;
  } lists[] = {
      {"a.b.c;", {"a", "b", "c"}, lkSemicolon},
      {"a;", {"a"}, lkNone},
      {"1;", {}, lkNone},
  };
  for (const auto& c : lists) {
    TStringScaner s(0xE000);
    s.SetText(c.text);
    EXPECT_EQ(s.ReadDottedNameList(), c.parts) << c.text;
    EXPECT_EQ(s.Lexem().kind, c.after) << c.text;
  }
}

TEST_F(ModelingText, ErrorClassCanBeReplaced) {
  // A type below Exception, so that the first EXPECT_THROW fails if a plain Exception arrives.
  struct Mine : Exception {
    using Exception::Exception;
  };
  TScaner::SetErrorClass([](const std::string& m) { throw Mine(m); });
  TStringScaner s(0xE000);
  s.SetText("a.1");
  EXPECT_THROW(s.ReadDottedName(), Mine);
  // The handler is static and would serve every later scanner, so it is taken out before the test
  // ends. EXPECT_THROW does not leave the test, which means this line is reached either way.
  TScaner::SetErrorClass(nullptr);
  s.SetText("a.1");
  EXPECT_THROW(s.ReadDottedName(), Exception);
}

// ReadSingleLexem wants the whole text to be one token and joins a sign to the number behind it: "
// -12 " gives "-12" of kind 6. A second token or a sign before a name gives kind 0, an empty text
// gives the end kind 36, and a lone minus stays an operator.
TEST_F(ModelingText, SingleToken) {
  struct Case {
    const char* text;
    int kind;
    const char* out;
  } cases[] = {
      {" -12 ", 6, "-12"}, {"+1.5", 5, "+1.5"},  {"abc", 2, "abc"}, {"a b", 0, nullptr},
      {"-a", 0, nullptr},  {"-1 2", 0, nullptr}, {"", 36, ""},      {"-", 16, "-"},
  };
  for (const auto& c : cases) {
    TStringScaner s(0x8000);
    s.SetText(c.text);
    const TLexem& l = s.ReadSingleLexem();
    EXPECT_EQ(l.kind, c.kind) << c.text;
    // The rows with an invalid result give no text. Comparing a std::string with a null pointer
    // would be undefined, so they are left out here.
    if (c.out) {
      EXPECT_EQ(l.text, c.out) << c.text;
    }
  }
}

// ReadComments gathers a run of comment tokens across line ends and leaves the first other token
// current. With no comment it returns an empty optional, not an empty list.
TEST_F(ModelingText, CommentsSkipToAndPushBack) {
  {
    TStringScaner s(0xE000);
    s.SetText("-- a \r\n--b\nc");
    auto comments = s.ReadComments();
    ASSERT_TRUE(comments.has_value());
    EXPECT_EQ(*comments, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(s.Lexem().text, "c");
    EXPECT_FALSE(s.ReadComments().has_value());
  }
  {
    TStringScaner s(0xE000);
    s.SetText("a b ; c begin");
    s.GetLexem();
    // Both skips stop with the token they found as the current one. Keyword 5 is "begin" in TQLKW.
    // No comma is left after it, so the last skip runs to the end of the text and returns false.
    EXPECT_TRUE(s.SkipTo({lkSemicolon}));
    EXPECT_EQ(s.Lexem().kind, lkSemicolon);
    EXPECT_TRUE(s.SkipToKeyword({5}));
    EXPECT_EQ(s.Lexem().text, "begin");
    EXPECT_FALSE(s.SkipTo({lkComma}));
    EXPECT_EQ(s.Lexem().kind, lkEnd);
  }
  {
    TStringScaner s(0xE000);
    s.SetText("a b");
    EXPECT_EQ(s.GetLexem().text, "a");
    // Tokens put back come out in reverse order: a goes back first and the comma after it, so the
    // comma is read before a, and b follows from the text.
    s.PutBack();
    EXPECT_EQ(s.Lexem().kind, lkNone);
    TLexem extra;
    extra.kind = lkComma;
    extra.text = ",";
    s.PutBackLexem(extra);
    EXPECT_EQ(s.GetLexem().text, ",");
    EXPECT_EQ(s.NextLexem().text, "a");
    EXPECT_EQ(s.NextLexem().text, "b");
    EXPECT_EQ(s.GetUpperText(), "B");
  }
}

// Each entry is one line, and its end counts as two positions: a is at 1, the line end takes 2 and
// 3, the blanks 4 and 5, and b stands at 6. The empty last entry still counts as a line.
TEST_F(ModelingText, StringListSource) {
  TStrings lines = {"a", "  b", ""};
  TStringArrayScaner s(0xE000);
  s.SetSource(lines);
  EXPECT_EQ(s.NextLexem().position, 1);
  const TLexem& b = s.NextLexem();
  EXPECT_EQ(b.text, "b");
  EXPECT_EQ(b.position, 6);
  EXPECT_EQ(s.TokenLine(), 2);
  EXPECT_EQ(s.NextLexem().kind, lkEnd);
  EXPECT_EQ(s.LineCounter(), 3);
  // A new source starts over.
  TStrings other = {"x"};
  s.SetSource(other);
  EXPECT_EQ(s.NextLexem().position, 1);
  EXPECT_EQ(s.LineCounter(), 1);
}

// SetSource cuts the text to 255 bytes and does not restart the counts. The q's take 1 to 255 and
// the end of the first text one more, so a stands at 257; had all 300 been read it would stand
// beyond 300. The change of text adds no line.
TEST_F(ModelingText, StringSourceIsCutAndKeepsCounts) {
  TStringScaner s(0xE000);
  s.SetSource(std::string(300, 'q'));
  EXPECT_EQ(s.NextLexem().text.size(), 255u);
  s.SetSource("a\r\nb");
  EXPECT_EQ(s.NextLexem().position, 257);  // the character count goes on across texts
  s.NextLexem();
  EXPECT_EQ(s.LineCounter(), 2);
}

struct KeywordCase {
  const char* set;
  const char* word;
  int index;
};

// Set names and words are matched without regard to case. Indexes start at 0 and follow the order
// of the set, which is not alphabetical: "hybrid" is 30 and "guard" 31. Callers use the bare
// numbers, as in SkipToKeyword({5}), so moving a word changes what they mean.
TEST(Keywords, IndexesAndSets) {
  const KeywordCase cases[] = {
      {"TQLKW", "Begin", 5},    {"TQLKW", "actions", 0}, {"TQLKW", "hybrid", 30}, {"TQLKW", "guard", 31},
      {"TQLKW", "WHILE", 80},   {"TQLKW", "date", -1},   {"TQLKW", "", -1},       {"DEFAULT", "Begin", -1},
      {"TQBOQL", "select", 12}, {"TQBOQL", "div", -1},   {"TQBSQL", "field", 4},  {"TQBSQL", "Where", 11},
      {"tqlkw", "end", 19},
  };
  for (const auto& c : cases) {
    // Lives for one row, so each set is unloaded before the next one is loaded.
    KeywordsScope scope(c.set);
    EXPECT_EQ(TScaner::KeywordIndex(c.word), c.index) << c.set << " " << c.word;
  }
  // 81 words agree with "while" at 80, the last index counted from 0.
  struct Count {
    const char* set;
    std::size_t words;
  } counts[] = {{"TQLKW", 81}, {"TQBOQL", 15}, {"TQBSQL", 12}, {"DEFAULT", 0}};
  for (const auto& c : counts) {
    KeywordsScope scope(c.set);
    EXPECT_EQ(TScaner::KeywordCount(), c.words) << c.set;
  }
  KeywordsScope scope("TQLKW");
  EXPECT_EQ(TScaner::KeywordAt(30), "hybrid");
  EXPECT_EQ(TScaner::KeywordIndex(std::string(70, 'x')), -1);
}

// A load adds a level even if the same set is already in force, so a client can pair it with one
// restore without looking at the state. After the first restore TQLKW still holds through the
// outer load, and the last one brings back what was there before.
TEST(Keywords, EveryLoadIsUndoneByOneRestore) {
  const std::string before = TScaner::CurrentKeywordSet();
  const std::size_t depth = TScaner::KeywordStackDepth();
  TScaner::LoadKeywords("TQLKW");
  TScaner::LoadKeywords("TQLKW");  // a client reloading the set in force
  TScaner::RestoreKeywords();
  EXPECT_EQ(TScaner::CurrentKeywordSet(), "TQLKW");
  EXPECT_EQ(TScaner::KeywordIndex("and"), 2);
  TScaner::LoadKeywords("TQBOQL");
  TScaner::RestoreKeywords();
  EXPECT_EQ(TScaner::KeywordIndex("and"), 2);
  TScaner::RestoreKeywords();
  EXPECT_EQ(TScaner::CurrentKeywordSet(), before);
  EXPECT_EQ(TScaner::KeywordStackDepth(), depth);
}

// These values hold only if no earlier test in the process left a set or quote character loaded.
TEST(Keywords, StartUpStateAndUnbalancedRestore) {
  EXPECT_EQ(TScaner::CurrentKeywordSet(), "DEFAULT");
  EXPECT_EQ(TScaner::KeywordStackDepth(), 1u);
  EXPECT_EQ(TScaner::GetQuoteChar(), '\'');
  TScaner::RestoreKeywords();  // nothing below the start-up set: it stays
  EXPECT_EQ(TScaner::CurrentKeywordSet(), "DEFAULT");
  EXPECT_EQ(TScaner::KeywordStackDepth(), 1u);
}

// Unwinding destroys q before sql, so the quote character goes back to the apostrophe of the SQL
// scope first and then to the start-up value.
TEST(Keywords, ScopeRestoresOnException) {
  try {
    LanguageScope sql("TQBSQL", '\'');
    QuoteCharScope q('"');
    throw Exception("x");
  } catch (const Exception&) {}
  EXPECT_EQ(TScaner::CurrentKeywordSet(), "DEFAULT");
  EXPECT_EQ(TScaner::GetQuoteChar(), '\'');
}

// Without an installed handler a missing set ends the process with code 1, so the call runs in the
// child process of a death test, which matches the message against stderr. gtest runs suites whose
// names end in DeathTest before the others.
TEST(KeywordsDeathTest, MissingSetStopsWithItsMessage) {
  EXPECT_EXIT(TScaner::LoadKeywords("NOPE"), ::testing::ExitedWithCode(1), "KEYWORDS \"NOPE\" not founded");
}

// A handler that throws lets LoadKeywords be left without ending the process. The failed load must
// not change the set in force.
TEST(Keywords, MissingSetThroughAnInstalledHandler) {
  auto old = TScaner::SetFatalHandler(
      [](const std::string& caption, const std::string& text) { throw Exception(caption + "|" + text); });
  try {
    TScaner::LoadKeywords("NOPE");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "MB_Lex Error|KEYWORDS \"NOPE\" not founded");
  }
  // ADD_FAILURE does not return, so the old handler is put back whether or not the load threw.
  TScaner::SetFatalHandler(old);
  EXPECT_EQ(TScaner::CurrentKeywordSet(), "DEFAULT");
}

// Loads no set and relies on the empty start-up one, under which no word can be kind 1.
TEST(Keywords, DefaultSetMakesKeywordsIdentifiers) {
  QuoteCharScope q('"');
  EXPECT_EQ(ScanAll("and if true", 0xE000), (std::vector<Tok>{{2, "and"}, {2, "if"}, {2, "true"}}));
}

// An empty text is neither an identifier nor a number. 0xD0 is the first byte of a Cyrillic letter
// in UTF-8, and the test for a first character takes it as a letter.
TEST(CharacterTests, IdentifiersAndDigits) {
  struct Case {
    const char* text;
    bool ident;
    bool digits;
  } cases[] = {
      {"abc", true, false}, {"_a1", true, false},  {"1a", false, false}, {"", false, false},    {"ab c", false, false},
      {"абв", true, false}, {"a-b", false, false}, {"123", false, true}, {"12a", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TScaner::IsIdentifier(c.text), c.ident) << c.text;
    EXPECT_EQ(TScaner::IsDigits(c.text), c.digits) << c.text;
  }
  EXPECT_TRUE(TScaner::IsIdentStart(0xD0));
  EXPECT_FALSE(TScaner::IsIdentStart('1'));
  EXPECT_TRUE(TScaner::IsDigit('9'));
}

}  // namespace
}  // namespace tq

#include <tq/base/switches.h>

namespace tq {
namespace {

TEST(Switches, TheLanguageSwitchesAreRegistered) {
  auto snapshot = SnapshotSwitches();
  // A linear search by name. The special text tells a switch that is not registered from one whose
  // value is empty.
  auto value = [&](const std::string& name) -> std::string {
    for (const SwitchState& s : snapshot)
      if (s.name == name) return s.value;
    return "<missing>";
  };
  EXPECT_EQ(value("TScaner.Keywords"), "DEFAULT depth 1");
  EXPECT_EQ(value("TScaner.QuoteChar"), "'");
  EXPECT_EQ(value("TtqValue.FloatFormat"), "2,8,3");
}

}  // namespace
}  // namespace tq
