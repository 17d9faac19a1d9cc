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
  EXPECT_TRUE(prompts.Warnings().empty());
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
      {{"i = 1;"}, "Выражения в уравнениях должны иметь тип \"double\", \"vector\" или \"matrix\"", 6},
      {{"x = i' + 1;"}, "Переменная в производной должна тметь тип \"double\", \"vector\" или \"matrix\"", 11},
      {{"x = [1, 2];"}, "Несоответствие типов", 11},
      // Analysis failures stand at the end of the text. The stored unknown x counts as declared: no hint.
      {{"x = 1;", "x = 2;"}, "Переопределенная система уравнений для неизвестных [x]", 15},
      {{"x = 1;", "x = 2;", "y + z = 0;"}, "Система уравнений структурно вырождена.", 27},
  };
  const TOID k = MakeClass("K", {"x", "y", "z", "w"});
  Add<TParameter>(k, "p");
  Add<TState>(k, "i", /*integer*/ 2);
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

namespace tq::testing {
namespace {

class SectionUnknownsTest : public SectionTest {};

// The chooser is asked for the unknowns the rules cannot settle; the choice is stored and serves the
// next compile as declared unknowns, without a question.
TEST_F(SectionUnknownsTest, ChosenUnknownsAreStoredAndKeptForTheNextCompile) {
  const TOID k = MakeClass("K", {"x", "y"});
  prompts.pick = [](TtqExpList& free, TtqExpList& chosen) { MoveToChosen(free, chosen, "y"); };
  ASSERT_EQ(Compile(k, {"x + y = 0;"}), -1) << message;
  ASSERT_EQ(prompts.calls.size(), 1u);
  EXPECT_EQ(prompts.calls[0].free, (Lines{"x", "y"}));
  EXPECT_TRUE(prompts.calls[0].chosen.empty());
  EXPECT_EQ(prompts.calls[0].count, 1);
  EXPECT_EQ(UnknownNames(k), (Lines{"y"}));
  EXPECT_EQ(Section(k)->GetUnknownsText(), "y");

  SilentModeScope silent;
  EXPECT_EQ(Compile(k, {"x + y = 0;"}), -1) << message;
  EXPECT_EQ(prompts.calls.size(), 1u);
  EXPECT_EQ(UnknownNames(k), (Lines{"y"}));
}

// Declaring an unknown that is already in the list adds nothing: neither twice in one text nor
// again over the stored list.
TEST_F(SectionUnknownsTest, AnUnknownDeclaredAgainAddsNothing) {
  const TOID k = MakeClass("K", {"x", "y", "z"});
  SilentModeScope silent;
  ASSERT_EQ(Compile(k, {"x + y + z = 0;", "y = z;", "unknown x, z, x;"}), -1) << message;
  EXPECT_EQ(UnknownNames(k), (Lines{"x", "z"}));
  ASSERT_EQ(Compile(k, {"x + y + z = 0;", "y = z;", "unknown z;"}), -1) << message;
  EXPECT_EQ(UnknownNames(k), (Lines{"x", "z"}));
  // An empty declaration adds nothing either.
  ASSERT_EQ(Compile(k, {"x + y + z = 0;", "y = z;", "unknown ;"}), -1) << message;
  EXPECT_EQ(UnknownNames(k), (Lines{"x", "z"}));
}

TEST_F(SectionUnknownsTest, InheritedUnknownsCountButAreNotStoredAgain) {
  const TOID s = MakeClass("S", {"x", "y"});
  SilentModeScope silent;
  ASSERT_EQ(Compile(s, {"x + y = 0;", "unknown x;"}), -1) << message;
  const TOID k = MakeClass("K", {"z"}, s);
  // x (inherited) and z (the left side of a formula) are the two unknowns; only z is stored here.
  ASSERT_EQ(Compile(k, {"z = y;"}), -1) << message;
  EXPECT_EQ(UnknownNames(k), (Lines{"z"}));
  EXPECT_EQ(Section(k)->GetInheritedUnknownsText(), "x");
  EXPECT_EQ(Section(k)->GetUnknownsText(), "z");
  EXPECT_GE(Compile(k, {"z = y;", "unknown y;"}), 1);
  EXPECT_EQ(message, "Недоопределенная система уравнений для неизвестных [x,y,z]");
}

TEST_F(SectionUnknownsTest, SingularSystemHintsAtUnknownOnlyWhenNoneAreDeclared) {
  const TOID k = MakeClass("K", {"x", "y", "z"});
  EXPECT_GE(Compile(k, {"x = 1;", "x = 2;", "y + z = 0;"}), 1);
  EXPECT_EQ(message,
            "Система уравнений структурно вырождена. Попробуйте явно указть набор искомых переменных с помощью "
            "оператора UNKNOWN");
  EXPECT_GE(Compile(k, {"x = 1;", "x = 2;", "y + z = 0;", "unknown x, y, z;"}), 1);
  EXPECT_EQ(message, "Система уравнений структурно вырождена.");
}

// Silent mode: no chooser and no warning; the rules' failure is the message.
TEST_F(SectionUnknownsTest, SilentModeAsksNothingAndWarnsOfNothing) {
  const TOID k = MakeClass("K", {"x", "y"});
  {
    SilentModeScope silent;
    EXPECT_GE(Compile(k, {"x + y = 0;"}), 1);
    EXPECT_EQ(message, "Переопределенная система уравнений для неизвестных [x,y]");
    EXPECT_EQ(Compile(k, {"x' = y;", "x = 1;"}), -1) << message;
  }
  EXPECT_TRUE(prompts.calls.empty());
  EXPECT_TRUE(prompts.Warnings().empty());
  EXPECT_EQ(Compile(k, {"x' = y;", "x = 1;"}), -1) << message;
  EXPECT_EQ(prompts.Warnings(),
            (Lines{"Внимание!|Для решения этой системы уравнений требуется дифференцирование (1).\n\rЭто может "
                   "вызвать трудности у численного метода."}));
  // A chooser that declines leaves the system unchosen.
  prompts.confirm = false;
  const TOID fresh = MakeClass("F", {"x", "y"});
  EXPECT_GE(Compile(fresh, {"x + y = 0;"}), 1);
  EXPECT_EQ(message, "Переопределенная система уравнений для неизвестных [x,y]");
  EXPECT_EQ(prompts.calls.size(), 1u);
}

class SectionInheritanceTest : public SectionTest {};

TEST_F(SectionInheritanceTest, InheritedEquationsComeFirstUnlessOverridden) {
  const TOID s = MakeClass("S", {"a", "b"});
  SilentModeScope silent;
  ASSERT_EQ(Compile(s, {"a + b = 1;", "unknown a;"}), -1) << message;
  const TOID k = MakeClass("K", {"c"}, s);
  // Without the chooser the rules fail and name every variable in first-occurrence order: the
  // superclass's equation was added first.
  EXPECT_GE(Compile(k, {"c + b = 2;"}), 1);
  EXPECT_EQ(message, "Переопределенная система уравнений для неизвестных [a,b,c]");
  EXPECT_EQ(Compile(k, {"c + b = 2;", "unknown c;"}), -1) << message;
  EXPECT_EQ(Section(k)->GetFullText(), (Lines{"  a+b = 1;", "  c+b = 2;"}));
  EXPECT_EQ(Section(k)->GetInheritedText(), (Lines{"  a+b = 1;"}));
  EXPECT_EQ(db.FetchOwnedAs<TActiveDynObjectClass>(k)->Attribute() & 0x200, 0);

  // With the override only the own equation counts, and the class keeps the override.
  EXPECT_EQ(Compile(k, {"c = b;"}, /*overrideEquations=*/true), -1) << message;
  EXPECT_EQ(db.FetchOwnedAs<TActiveDynObjectClass>(k)->Attribute() & 0x200, 0x200);
  EXPECT_TRUE(Section(k)->EquationsOverride());
  EXPECT_EQ(Section(k)->GetFullText(), (Lines{"  c = b;"}));
  EXPECT_EQ(UnknownNames(k), (Lines{"c"}));
}

class SectionInitialsTest : public SectionTest {
 protected:
  void ParseInitials(TOID cls, const Lines& lines) {
    auto s = Section(cls);
    TStringArrayScaner scanner(soCyrillic | soComments);
    scanner.SetSource(lines);
    s->ParseInitialValues(scanner);
  }
};

// One initial value per intermediate derivative: a new one with value 0, an own one kept, an
// inherited one used as it is, and an own one no longer needed deleted.
TEST_F(SectionInitialsTest, OneInitialValuePerNeededDerivative) {
  const TOID k = MakeClass("K", {"x", "y"});
  ASSERT_EQ(Compile(k, {"x'' = -x;"}), -1) << message;
  EXPECT_EQ(Section(k)->GetInitialText(), (Lines{"x' = 0"}));
  const std::size_t records = Snapshot().size();
  ASSERT_EQ(Compile(k, {"x'' = -x;"}), -1) << message;
  EXPECT_EQ(Section(k)->GetInitialText(), (Lines{"x' = 0"}));
  EXPECT_EQ(Snapshot().size(), records);

  const TOID own = MakeClass("Own", {"x"});
  ParseInitials(own, {"x' = 5;"});
  const TOID kept = Section(own)->Section().Initials()->GetOIDAt(1);
  ASSERT_EQ(Compile(own, {"x'' = -x;"}), -1) << message;
  EXPECT_EQ(Section(own)->GetInitialText(), (Lines{"x' = 5"}));
  EXPECT_EQ(Section(own)->Section().Initials()->GetOIDAt(1), kept);
  // A first-order system needs none: the own value goes, with its trees.
  ASSERT_EQ(Compile(own, {"x' = -x;"}), -1) << message;
  EXPECT_TRUE(Section(own)->GetInitialText().empty());
  EXPECT_EQ(db.GetKind(kept), 0);

  // The subclass inherits x'' = -x and its initial value.
  const TOID sub = MakeClass("Sub", {"y"}, k);
  ASSERT_EQ(Compile(sub, {"y = x;"}), -1) << message;
  EXPECT_TRUE(Section(sub)->GetInitialText().empty());
  std::vector<TideContinuous::InitialEquation> applying = Section(sub)->GetInitialEquations();
  ASSERT_EQ(applying.size(), 1u);
  EXPECT_TRUE(applying[0].inherited);
  EXPECT_EQ(applying[0].equation->Oid(), Section(k)->Section().Initials()->GetOIDAt(1));
  // An own value replaces the inherited one and is kept by the next compile.
  ParseInitials(sub, {"x' = 2;"});
  ASSERT_EQ(Compile(sub, {"y = x;"}), -1) << message;
  EXPECT_EQ(Section(sub)->GetInitialText(), (Lines{"x' = 2"}));
  applying = Section(sub)->GetInitialEquations();
  ASSERT_EQ(applying.size(), 1u);
  EXPECT_FALSE(applying[0].inherited);
}

TEST_F(SectionInitialsTest, InitialValueLinesMustBeDerivativeEqualsValue) {
  const TOID k = MakeClass("K", {"x"});
  struct Case {
    Lines lines;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{{{"x = 5;"}, "Должна быть производная"},
                                         {{"x' ;"}, "Неверное выражение в правой части"},
                                         {{"x' = 5"}, "Должно быть \";\""}}) {
    SCOPED_TRACE(c.lines[0]);
    try {
      ParseInitials(k, c.lines);
      ADD_FAILURE() << "no error";
    } catch (const TideException& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

// The dialog model: OK only with exactly the wanted number chosen; without a move it closes as
// Cancel and writes nothing back.
TEST(FindUnknownsDialog, OkNeedsExactlyTheCountAndAChange) {
  TtqExpList free = {nullptr, nullptr, nullptr}, chosen;
  // Distinct stand-ins: the model only moves the entries.
  TExpression* a = reinterpret_cast<TExpression*>(0x10);
  TExpression* b = reinterpret_cast<TExpression*>(0x20);
  TExpression* c = reinterpret_cast<TExpression*>(0x30);
  free = {a, b, c};
  TdFindV dialog;
  dialog.SetLists(&free, &chosen, 2);
  EXPECT_EQ(dialog.Caption(), "Выберите 2 искомых переменных");
  EXPECT_FALSE(dialog.OkEnabled());
  EXPECT_EQ(dialog.Ok(), TdFindV::Result::Cancel);
  dialog.Add(0);
  EXPECT_FALSE(dialog.OkEnabled());
  dialog.Add(0);
  EXPECT_TRUE(dialog.OkEnabled());
  dialog.Add(0);
  EXPECT_FALSE(dialog.OkEnabled());
  dialog.Remove(0);
  dialog.Add(5);  // nothing selected there
  EXPECT_TRUE(dialog.OkEnabled());
  EXPECT_EQ(dialog.Cancel(), TdFindV::Result::Cancel);
  EXPECT_EQ(free, (TtqExpList{a, b, c}));
  EXPECT_EQ(dialog.Ok(), TdFindV::Result::Ok);
  EXPECT_EQ(chosen, (TtqExpList{b, c}));
  EXPECT_EQ(free, (TtqExpList{a}));

  TdFindV untouched;
  TtqExpList two = {a, b}, none;
  untouched.SetLists(&none, &two, 2);
  EXPECT_TRUE(untouched.OkEnabled());
  EXPECT_EQ(untouched.Ok(), TdFindV::Result::Cancel);
}

}  // namespace
}  // namespace tq::testing

namespace tq::testing {
namespace {

// A damaged base whose superclass chain loops back: the chain ends at the class met again.
TEST_F(SectionInheritanceTest, CyclicSuperclassChainEndsAtTheRepeatedClass) {
  const TOID a = MakeClass("A", {"x"});
  const TOID b = MakeClass("B", {"y"}, a);
  {
    Owned<TActiveDynObjectClass> ca = db.FetchOwnedAs<TActiveDynObjectClass>(a);
    ca->Reference()->SetTarget(b);
    ca->Update();
  }
  SilentModeScope silent;
  ASSERT_EQ(Compile(a, {"x = 1;"}), -1) << message;
  ASSERT_EQ(Compile(b, {"y = x;"}), -1) << message;
  EXPECT_EQ(Section(b)->GetFullText(), (Lines{"  x = 1;", "  y = x;"}));
  EXPECT_EQ(Section(a)->GetFullText(), (Lines{"  y = x;", "  x = 1;"}));
}

// Stored lines of the kinds that only older bases hold are rendered as they are kept.
TEST_F(SectionTest, StoredLinesRenderByKind) {
  const TOID k = MakeClass("K", {"x", "y"});
  ASSERT_EQ(Compile(k, {"x = y;"}), -1) << message;
  auto s = Section(k);
  Owned<TEquation> e = db.FetchOwnedAs<TEquation>(s->Section().EquationList()->GetOIDAt(1));
  std::unique_ptr<TVarProcessor> scope = scopes.MakeScope(s->Class());
  VarProcessorScope in(scope.get());
  // The stored unknown of "x = y;" is the variable x.
  const TOID xVar = Section(k)->Section().Unknowns()->GetOIDAt(1);
  struct Case {
    char kind;
    bool noLeft;
    std::string name, text, statement;
    bool variableLeft = false;
  };
  for (const Case& c : std::vector<Case>{{0, false, "", "x = y", "x = y;"},
                                         {'A', false, "", "x = y", "x = y;"},
                                         {'A', true, "", "0 = y", "0 = y;"},
                                         {0, true, "", "? = y", "? = y;"},
                                         {'D', false, "", "d( x )/dt = y", "d( x )/dt = y;"},
                                         {0, false, "|n", "x = y;  -- n", "x = y;  -- n"},
                                         {'C', true, "|only", "-- only", "-- only"},
                                         {'F', false, "", "x = y", "x = y;", true},
                                         {'D', false, "", "d( x )/dt = y", "d( x )/dt = y;", true},
                                         {'F', true, "", "? = y", "? = y;"}}) {
    SCOPED_TRACE(c.text);
    Owned<TEquation> copy = MakeOwned<TEquation>(&db);
    copy->SetKind(c.kind);
    copy->SetNameText(c.name);
    copy->SetLeftOid(c.noLeft ? NullOid : c.variableLeft ? xVar : e->LeftOid());
    copy->SetRightOid(e->RightOid());
    EXPECT_EQ(TideEquation(*copy).GetText(), c.text);
    EXPECT_EQ(TideEquation(*copy).GetStatementText(), c.statement);
  }
}

TEST_F(SectionTest, ClearEquationsDeletesTheLinesWithTheirTreesAndKeepsTheVariables) {
  const TOID k = MakeClass("K", {"x", "y"});
  ASSERT_EQ(Compile(k, {"x = y;", "-- c", "unknown x;"}), -1) << message;
  auto s = Section(k);
  Owned<TEquation> e = db.FetchOwnedAs<TEquation>(s->Section().EquationList()->GetOIDAt(1));
  const TOID left = e->LeftOid(), right = e->RightOid();
  const TOID x = s->Section().Unknowns()->GetOIDAt(1);
  s->ClearEquations();
  EXPECT_EQ(Section(k)->Section().EquationList()->Count(), 0);
  EXPECT_EQ(Section(k)->Section().Unknowns()->Count(), 0);
  EXPECT_EQ(db.GetKind(e->Oid()), 0);
  EXPECT_EQ(db.GetKind(left), 0);
  EXPECT_EQ(db.GetKind(right), 0);
  EXPECT_NE(db.GetKind(x), 0);
}

}  // namespace
}  // namespace tq::testing

namespace tq::testing {
namespace {

// An input of a component instance is determined by the enclosing class: a.u may be declared an
// unknown, is stored as a qualified name, and is recognised again at the next compile.
TEST_F(SectionUnknownsTest, InstanceInputIsAnUnknownOfTheEnclosingClass) {
  const TOID b = MakeClass("B", {});
  Add<TInput>(b, "u");
  Add<TOutput>(b, "v");
  const TOID k = MakeClass("K", {"x"});
  AddInstance(k, "a", b);
  SilentModeScope silent;
  // Three equations (one auxiliary): the alias, the declared a.u and the state x that the fallback
  // rules add; the instance's output a.v stays free.
  ASSERT_EQ(Compile(k, {"a.u + x = 1;", "x' = a.v;", "unknown a.u;"}), -1) << message;
  EXPECT_EQ(Section(k)->GetUnknownsText(), "a.u, x");
  // Declared again over the stored list, a.u is the same unknown: still two.
  ASSERT_EQ(Compile(k, {"a.u + x = 1;", "x' = a.v;", "unknown a.u;"}), -1) << message;
  EXPECT_EQ(Section(k)->Section().Unknowns()->Count(), 2);
  const std::string text = Section(k)->GetUnknownsText();
  EXPECT_TRUE(text == "a.u, x" || text == "x, a.u") << text;
  EXPECT_GE(Compile(k, {"x = 1;", "unknown a.w;"}), 1);
  EXPECT_EQ(message, "Неопределенный идентификатор: a.w\0a.w|"s);
}

}  // namespace
}  // namespace tq::testing
