// The equation section of a continuous class: compiling its text into stored equations, the choice
// of unknowns, inheritance along the superclass chain, initial values of derivatives, silent mode,
// and the dialog model of the choice.
#include <string>

#include "section_fixture.h"

namespace tq::testing {
namespace {

using namespace std::string_literals;

TEST_F(SectionTest, CommentLinesCompileIntoCommentEquations) {
  const TOID k = MakeClass("K", {"x"});
  EXPECT_EQ(Compile(k, {"-- a", "-- b"}), -1) << message;
  EXPECT_EQ(Equations(k), (std::vector<Stored>{{'C', "|a", "-- a"}, {'C', "|b", "-- b"}}));
  EXPECT_TRUE(prompts.warnings.empty());
  EXPECT_TRUE(prompts.calls.empty());
  EXPECT_EQ(Section(k)->GetText(), (Lines{"  -- a", "  -- b"}));
}

TEST_F(SectionTest, TrailingCommentJoinsItsEquationAndCompilesBackUnchanged) {
  const TOID k = MakeClass("K", {"x", "y"});
  ASSERT_EQ(Compile(k, {"x = y;  -- note", "-- own line"}), -1) << message;
  const std::vector<Stored> first = Equations(k);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].name, "|note");
  EXPECT_EQ(first[1], (Stored{'C', "|own line", "-- own line"}));
  const Lines text = Section(k)->GetText();
  EXPECT_EQ(text, (Lines{"  x = y;  -- note", "  -- own line"}));
  {
    EquationWriterModeScope writer;
    EXPECT_EQ(Section(k)->GetText(), (Lines{"x = y;  -- note", "-- own line"}));
  }
  ASSERT_EQ(Compile(k, text), -1) << message;
  EXPECT_EQ(Equations(k), first);
  EXPECT_EQ(Section(k)->GetText(), text);
}

// Failures: the message, the position of the token current at the error, and a base that is exactly
// as it was before the compile (the same records with the same bytes).
TEST_F(SectionTest, FailedCompileLeavesTheBaseUnchanged) {
  struct Case {
    Lines lines;
    std::string message;
    std::int32_t position;
  };
  const std::vector<Case> cases = {
      {{"x = y", "z = w;"}, "Неверное выражение", 13},
      {{"x + y;"}, "Неверная формула", 6},
      {{"unknown p;"}, "Искомой переменной может быть только выход или переменная состояния: \"p\"", 9},
      {{"unknown q;"}, "Неопределенный идентификатор: q\0q|"s, 9},
      {{"unknown x y;"}, "Недопустимая конструкция", 11},
      {{"x = 1"}, "Неверное выражение в правой части", 6},
      {{"x = v;"}, "Неопределенный идентификатор: v\0v|"s, 5},
      // Analysis failures stand at the end of the text. The stored unknown x counts as declared: no hint.
      {{"x = 1;", "x = 2;"}, "Переопределенная система уравнений для неизвестных [x]", 15},
      {{"x = 1;", "x = 2;", "y + z = 0;"}, "Система уравнений структурно вырождена.", 27},
  };
  const TOID k = MakeClass("K", {"x", "y", "z", "w"});
  Add<TParameter>(k, "p");
  ASSERT_EQ(Compile(k, {"x = y;", "unknown x;"}), -1) << message;
  const std::vector<Stored> before = Equations(k);
  const auto records = Snapshot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines[0]);
    EXPECT_EQ(Compile(k, c.lines), c.position);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(Equations(k), before);
    EXPECT_EQ(UnknownNames(k), (Lines{"x"}));
    EXPECT_TRUE(Snapshot() == records);
  }
}

}  // namespace
}  // namespace tq::testing
