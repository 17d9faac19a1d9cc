// The interactive compile of an equation section: the marks put into the text the editor gets back,
// the renaming of an undefined name in the text (whole names only), and the repair of undefined names
// through the questions to the user and the class window.
#include <deque>
#include <memory>
#include <string>

#include <tq/translate/interactive_compile.h>

#include "section_fixture.h"
#include "support/win_templ_double.h"

namespace tq::testing {
namespace {

using namespace std::string_literals;

// --- The renaming ---------------------------------------------------------------------------------

// Only whole identifiers spelt exactly so change: not longer names holding the name, not comments,
// not strings, not the member of a qualified name; blanks and everything else stay as written.
TEST(ReplaceIdentifierInLines, ReplacesWholeNamesOutsideCommentsAndStrings) {
  struct Case {
    Lines lines;
    std::string from, to;
    Lines expected;
    std::size_t count;
  };
  const std::vector<Case> cases = {
      {{"X = Xa + X;"}, "X", "x", {"x = Xa + x;"}, 2},
      {{"X = aX + X_1 + X1 + _X;"}, "X", "x", {"x = aX + X_1 + X1 + _X;"}, 1},
      {{"v = vel + div(v);"}, "v", "V", {"V = vel + div(V);"}, 2},
      {{"X = 1;  -- X stays, so does X1"}, "X", "x", {"x = 1;  -- X stays, so does X1"}, 1},
      {{"X = f(\"X\");"}, "X", "x", {"x = f(\"X\");"}, 1},
      {{"X = a.X + X.b;"}, "X", "x", {"x = a.X + x.b;"}, 2},
      {{"X[1] = X' + d(X)/dt;"}, "X", "x", {"x[1] = x' + d(x)/dt;"}, 3},
      {{"X  =   X ;"}, "X", "x", {"x  =   x ;"}, 2},
      {{"X = 1;", "-- X", "", "y = X;"}, "X", "x", {"x = 1;", "-- X", "", "y = x;"}, 2},
      {{"Икс = икс + Иксы;"}, "Икс", "ИКС", {"ИКС = икс + Иксы;"}, 1},
      // Bytes the scanner reads apart still make one name with the "_" after them.
      {{"$\xa8\xf6_ = _;"}, "_", "Zq", {"$\xa8\xf6_ = Zq;"}, 1},
      {{"$_ = _;"}, "_", "Zq", {"$_ = Zq;"}, 1},
      {{"a = b;"}, "X", "x", {"a = b;"}, 0},
      {{"X = 1;"}, "X", "X", {"X = 1;"}, 0},
  };
  LanguageScope language("TQLKW", '"');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines[0]);
    Lines lines = c.lines;
    EXPECT_EQ(ReplaceIdentifierInLines(lines, c.from, c.to), c.count);
    EXPECT_EQ(lines, c.expected);
  }
}

// A name longer than a token's text (255 bytes) is still compared whole.
TEST(ReplaceIdentifierInLines, ComparesLongNamesWhole) {
  LanguageScope language("TQLKW", '"');
  const std::string name(300, 'a');
  Lines lines = {name + " = " + name + "b;"};
  EXPECT_EQ(ReplaceIdentifierInLines(lines, name, "z"), 1u);
  EXPECT_EQ(lines, (Lines{"z = " + name + "b;"}));
}

// --- The mark -------------------------------------------------------------------------------------

TEST(MarkErrorInLines, MarksTheLineOfThePosition) {
  struct Case {
    Lines lines;
    std::int32_t position;
    Lines expected;
  };
  const std::vector<Case> cases = {
      // The ";" ending the marked line turns into a blank; the position of the second line's ";".
      {{"x = y", "z = w;"}, 13, {"x = y", "z = w  ~~ M"}},
      {{"x = y", "z = w;"}, 2, {"x = y ~~ M", "z = w;"}},
      // A position on a line's carriage return belongs to that line.
      {{"x = y", "z = w;"}, 6, {"x = y ~~ M", "z = w;"}},
      {{"x = y", "z = w;"}, 7, {"x = y", "z = w  ~~ M"}},
      {{"X = 1;"}, 1, {"X = 1  ~~ M"}},
      {{"X = 1;"}, 0, {"X = 1  ~~ M"}},
      {{"X = 1;"}, -7, {"X = 1  ~~ M"}},
      // Only a ";" right before the line end goes.
      {{"x = 1; -- c"}, 3, {"x = 1; -- c ~~ M"}},
      // Past the text: a line of its own.
      {{"x = 1;"}, 9, {"x = 1;", " ~~ M"}},
      {{"x = 1;"}, 100, {"x = 1;", " ~~ M"}},
      {{}, 1, {" ~~ M"}},
      {{"", "x = 1;"}, 1, {" ~~ M", "x = 1;"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.lines) + " at " + std::to_string(c.position));
    Lines lines = c.lines;
    MarkErrorInLines(lines, c.position, "M");
    EXPECT_EQ(lines, c.expected);
  }
}

// --- The interactive compile ---------------------------------------------------------------------

// Answers the questions in turn from a list (no once the list is used up) and records them.
using QueuedAnswers = ScriptedPrompts;

class InteractiveCompileTest : public SectionTest {
 protected:
  void SetUp() override {
    SectionTest::SetUp();
    db.SetDependence(true);
  }
  void TearDown() override {
    sectionWindow_.reset();
    classWindow_.reset();
    SectionTest::TearDown();
  }
  std::unique_ptr<TideContinuous> Interactive(TOID cls) {
    return std::make_unique<TideContinuous>(&db, cls, scopes, &answers);
  }
  // The equation editor's window on the section and the class window.
  RecordingWindow& SectionWindow(TOID cls) {
    sectionWindow_ = std::make_unique<RecordingWindow>(&db, 11);
    sectionWindow_->Attach(*Interactive(cls)->Class().Equations());
    return *sectionWindow_;
  }
  RecordingWindow& ClassWindow(TOID cls) {
    classWindow_ = std::make_unique<RecordingWindow>(&db, 12);
    classWindow_->Attach(*db.FetchOwnedAs<TActiveDynObjectClass>(cls));
    return *classWindow_;
  }
  bool CompileInteractive(TOID cls, Lines& lines, bool overrideEquations = false) {
    return Interactive(cls)->CompileInteractive(lines, overrideEquations);
  }

  QueuedAnswers answers;
  std::unique_ptr<RecordingWindow> sectionWindow_, classWindow_;
};

std::string Similar(const std::string& name, const std::string& found) {
  return "Существует переменная с похожим именем: " + found + ".\r\nЗаменить " + name + " на " + found + "?";
}

TEST_F(InteractiveCompileTest, SuccessRefreshesTheEditorAfterItsUndoStep) {
  const TOID k = MakeClass("K", {"x", "y"});
  RecordingWindow& editor = SectionWindow(k);
  Lines lines = {"x = y;"};
  EXPECT_TRUE(CompileInteractive(k, lines));
  EXPECT_EQ(lines, (Lines{"x = y;"}));
  EXPECT_EQ(editor.calls, (Lines{"undo step", "refresh"}));
  EXPECT_EQ(Equations(k), (std::vector<Stored>{{0, "", "x = y"}}));
  EXPECT_TRUE(answers.Questions().empty());
}

// A failure that is not an undefined name is marked where it happened; the base keeps the section.
TEST_F(InteractiveCompileTest, ErrorIsMarkedAtTheEndOfItsLine) {
  const TOID k = MakeClass("K", {"x", "y", "z", "w"});
  ASSERT_EQ(Compile(k, {"x = y;", "z = w;"}), -1) << message;
  RecordingWindow& editor = SectionWindow(k);
  Lines lines = {"x = y", "z = w;"};
  EXPECT_FALSE(CompileInteractive(k, lines));
  EXPECT_EQ(lines, (Lines{"x = y", "z = w  ~~ Неверное выражение"}));
  EXPECT_EQ(editor.calls, (Lines{"undo step"}));
  EXPECT_EQ(Equations(k), (std::vector<Stored>{{0, "", "x = y"}, {0, "", "z = w"}}));
}

// The similar names are offered in the scope's order; the first Yes renames every use and compiles
// again, now under the class window's undo steps.
TEST_F(InteractiveCompileTest, SimilarNameOffersAreAnsweredInTurn) {
  struct Case {
    std::vector<std::string> variables;
    Lines lines;
    std::deque<bool> answers;
    bool ok;
    Lines result;
    Lines questions;
  };
  const std::string caption = "Неопределенный идентификатор: X|";
  const std::string add = "Добавить новую переменную с именем X?";
  const std::vector<Case> cases = {
      {{"x"}, {"X = 1;"}, {true}, true, {"x = 1;"}, {caption + Similar("X", "x")}},
      {{"x"},
       {"X = 1;"},
       {false, false},
       false,
       {"X = 1  ~~ Неопределенный идентификатор: X"},
       {caption + Similar("X", "x"), caption + add}},
      // The rename touches whole names only: Xa stays a name of its own.
      {{"x", "Xa"},
       {"X = Xa;  -- X", "Xa = 2;"},
       {true},
       true,
       {"x = Xa;  -- X", "Xa = 2;"},
       {caption + Similar("X", "x")}},
      // No to the rename, Yes to a new variable, which no class window adds.
      {{"x", "y"},
       {"X = 1;", "y = x;"},
       {false, true},
       false,
       {"X = 1  ~~ Неопределенный идентификатор: X", "y = x;"},
       {caption + Similar("X", "x"), caption + add}},
      // Two candidates, in the scope's order: No to the first, Yes to the second.
      {{"xA", "Xa"},
       {"XA = 1;", "xA = 2;"},
       {false, true},
       true,
       {"Xa = 1;", "xA = 2;"},
       {"Неопределенный идентификатор: XA|" + Similar("XA", "xA"),
        "Неопределенный идентификатор: XA|" + Similar("XA", "Xa")}},
      // No variable of a similar name: only the offer of a new one.
      {{"y"}, {"X = y;"}, {false}, false, {"X = y  ~~ Неопределенный идентификатор: X"}, {caption + add}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines[0]);
    const TOID k = MakeClass("K" + std::to_string(++n), c.variables);
    RecordingWindow& editor = SectionWindow(k);
    RecordingWindow& window = ClassWindow(k);
    answers.notice.boxes.clear();
    answers.answers = c.answers;
    Lines lines = c.lines;
    EXPECT_EQ(CompileInteractive(k, lines), c.ok);
    EXPECT_EQ(lines, c.result);
    EXPECT_EQ(answers.Questions(), c.questions);
    EXPECT_EQ(editor.calls, (Lines{"undo step"}));
    // The class window holds the steps and the refresh from the first repair on.
    if (c.ok) {
      EXPECT_EQ(window.calls, (Lines{"undo step", "refresh"}));
    }
  }
}

TEST_F(InteractiveCompileTest, NewVariableIsAddedByTheClassWindow) {
  const TOID k = MakeClass("K", {"y"});
  RecordingWindow& window = ClassWindow(k);
  window.add = [&](const std::string& name) {
    Add<TState>(k, name);
    return true;
  };
  answers.answers = {true};
  Lines lines = {"X = y;"};
  EXPECT_TRUE(CompileInteractive(k, lines)) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines, (Lines{"X = y;"}));
  EXPECT_EQ(answers.Questions(), (Lines{"Неопределенный идентификатор: X|Добавить новую переменную с именем X?"}));
  EXPECT_EQ(window.calls, (Lines{"add X", "undo step", "refresh"}));
  EXPECT_EQ(Equations(k), (std::vector<Stored>{{0, "", "X = y"}}));
}

// An offer of a new variable that cannot be carried out counts as refused, and a name that a repair
// did not resolve is marked instead of being asked about again.
TEST_F(InteractiveCompileTest, RefusedOrFailedAdditionEndsMarked) {
  struct Case {
    const char* what;
    bool window;
    bool added;
  };
  for (const Case& c : {Case{"no class window", false, false}, Case{"the dialog cancelled", true, false},
                        Case{"added where the class does not see it", true, true}}) {
    SCOPED_TRACE(c.what);
    const TOID k = MakeClass(c.what, {"y"});
    if (c.window) ClassWindow(k).add = [&](const std::string&) { return c.added; };
    answers.notice.boxes.clear();
    answers.answers = {true, true, true};
    Lines lines = {"X = y;"};
    EXPECT_FALSE(CompileInteractive(k, lines));
    EXPECT_EQ(lines, (Lines{"X = y  ~~ Неопределенный идентификатор: X"}));
    EXPECT_EQ(answers.Questions().size(), 1u);
  }
}

// Without prompts nothing is asked: the undefined name is marked.
TEST_F(InteractiveCompileTest, WithoutPromptsTheNameIsMarked) {
  const TOID k = MakeClass("K", {"x"});
  TideContinuous section(&db, k, scopes, nullptr);
  Lines lines = {"X = 1;"};
  EXPECT_FALSE(section.CompileInteractive(lines, false));
  EXPECT_EQ(lines, (Lines{"X = 1  ~~ Неопределенный идентификатор: X"}));
}

TEST_F(InteractiveCompileTest, OverrideLeavesOnlyTheOwnEquations) {
  const TOID s = MakeClass("S", {"a", "b"});
  {
    SilentModeScope silent;
    ASSERT_EQ(Compile(s, {"a + b = 1;", "unknown a;"}), -1) << message;
  }
  const TOID k = MakeClass("K", {"c"}, s);
  Lines lines = {"c = b;"};
  EXPECT_TRUE(CompileInteractive(k, lines, /*overrideEquations=*/true)) << ::testing::PrintToString(lines);
  EXPECT_EQ(db.FetchOwnedAs<TActiveDynObjectClass>(k)->Attribute() & 0x200, 0x200);
  EXPECT_EQ(Section(k)->GetFullText(), (Lines{"  c = b;"}));
}

// Each compile attempt runs in an undo step of its own: undoing the window's last step takes back the
// last compile only.
TEST_F(InteractiveCompileTest, EachAttemptCanBeUndoneByItself) {
  const TOID k = MakeClass("K", {"x", "y"});
  RecordingWindow& editor = SectionWindow(k);
  Lines first = {"x = 1;", "y = x;"};
  ASSERT_TRUE(CompileInteractive(k, first));
  Lines second = {"x = 2;", "y = 3;"};
  ASSERT_TRUE(CompileInteractive(k, second));
  EXPECT_EQ(Equations(k), (std::vector<Stored>{{0, "", "x = 2"}, {0, "", "y = 3"}}));
  // The window's undo, which reads the edited class again afterwards.
  db.Levels().ExecUndo(editor.Handle());
  db.FetchOwnedAs<TActiveDynObjectClass>(k)->Refresh();
  EXPECT_EQ(Equations(k), (std::vector<Stored>{{0, "", "x = 1"}, {0, "", "y = x"}}));
}

}  // namespace
}  // namespace tq::testing

namespace tq::testing {
namespace {

// Whatever fails around the compile (here the class window) ends as a mark after the last line: the
// callback never raises to the editor.
TEST_F(InteractiveCompileTest, FailureOutsideTheCompileIsMarkedAfterTheText) {
  const TOID k = MakeClass("K", {"y"});
  ClassWindow(k).add = [](const std::string&) -> bool { throw std::runtime_error("окно закрыто"); };
  answers.answers = {true};
  Lines lines = {"X = y;"};
  EXPECT_FALSE(CompileInteractive(k, lines));
  EXPECT_EQ(lines, (Lines{"X = y;", " ~~ окно закрыто"}));
  EXPECT_EQ(Equations(k), (std::vector<Stored>{}));
}

}  // namespace
}  // namespace tq::testing
