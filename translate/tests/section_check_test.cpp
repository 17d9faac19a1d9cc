// The services of an equation section for the environment: the project check with its items and
// warnings, the solved listing, the question whether a derivative is solved, and the person's choice
// of unknowns.
#include <optional>
#include <string>

#include <tq/lang/derivative.h>
#include <tq/translate/check_mode.h>
#include <tq/translate/equations_set.h>

#include "section_fixture.h"
#include "support/win_templ_double.h"

namespace tq::testing {
namespace {

using namespace std::string_literals;

class SectionCheckTest : public SectionTest {
 protected:
  // Stores the equations as they stand, without compiling the system (a section whose classes changed
  // after its last compile).
  void StoreEquations(TOID cls, const Lines& lines) {
    auto s = Section(cls);
    std::unique_ptr<TVarProcessor> scope = scopes.MakeScope(s->Class());
    VarProcessorScope in(scope.get());
    for (const std::string& line : lines) {
      TStringScaner scanner(soCyrillic | soComments);
      scanner.SetText(line);
      Owned<TEquation> e = MakeOwned<TEquation>(&db);
      TideEquation(*e, scope.get()).Compile(scanner, s->Section());
    }
    s->Section().Update();
  }
  void SetTypeCode(TOID variable, std::uint16_t code) {
    Owned<TVariable> v = db.FetchOwnedAs<TVariable>(variable);
    v->SetTypeCode(code);
    v->Update();
  }
  void AppendUnknown(TOID cls, TOID object) {
    auto s = Section(cls);
    Owned<d_Object> o = Own(db.LoadObject(object));
    s->Section().Unknowns()->Append(o.get());
    s->Section().Update();
  }
  TOID SectionId(TOID cls) { return Section(cls)->Section().Oid(); }
  TOID EquationId(TOID cls, std::int32_t position) {
    return Section(cls)->Section().EquationList()->GetOIDAt(position);
  }

  // The items as lines: "E" or "W", what the code names ("section", "equation N" or the number) and
  // the text; nested items indented by two blanks.
  Lines Items(TOID cls, const TErrorList& list, int depth = 0) {
    Lines out;
    for (const auto& item : list) {
      std::string what = std::to_string(item->Code());
      if (static_cast<TOID>(item->Code()) == SectionId(cls)) what = "section";
      for (std::int32_t p = 1; p <= Section(cls)->Section().EquationList()->Count(); ++p)
        if (static_cast<TOID>(item->Code()) == EquationId(cls, p)) what = "equation " + std::to_string(p);
      const bool warning = dynamic_cast<const TWarningInfo*>(item.get()) != nullptr;
      out.push_back(std::string(static_cast<std::size_t>(depth) * 2, ' ') + (warning ? "W " : "E ") + what + ": " +
                    item->Message());
      for (std::string& l : Items(cls, item->Items(), depth + 1)) out.push_back(std::move(l));
    }
    return out;
  }
  // The check of the class's section: its result and its items.
  std::pair<bool, Lines> Check(TOID cls) {
    TErrorList list;
    const bool ok = Section(cls)->Check(list);
    return {ok, Items(cls, list)};
  }
};

TEST_F(SectionCheckTest, SoundSectionPassesWithoutItems) {
  const TOID k = MakeClass("K", {"x", "y"});
  ASSERT_EQ(Compile(k, {"x' = -x + y;", "-- a comment", "y = 2;"}), -1) << message;
  FullCheckModeScope full;
  EXPECT_EQ(Check(k), (std::pair<bool, Lines>{true, {}}));
  EXPECT_FALSE(TExpression::GetLoadCheck());
}

// The declared unknowns: a class's input, parameter or constant is refused, so is a reference to
// anything but a state or an output; an instance's input a.u is the enclosing class's unknown.
TEST_F(SectionCheckTest, UnknownKindsAreChecked) {
  const TOID b = MakeClass("B", {});
  Add<TInput>(b, "u");
  Add<TOutput>(b, "v");
  const TOID k = MakeClass("K", {"x"});
  const TOID in = Add<TInput>(k, "w");
  const TOID p = Add<TParameter>(k, "p");
  AddInstance(k, "a", b);
  SilentModeScope silent;
  ASSERT_EQ(Compile(k, {"a.u + x = 1;", "x' = a.v + w + p;", "unknown a.u;"}), -1) << message;
  EXPECT_EQ(Check(k), (std::pair<bool, Lines>{true, {}}));

  AppendUnknown(k, in);
  EXPECT_EQ(Check(k),
            (std::pair<bool, Lines>{false, {"E section: ", "  E section: Переменная w не может быть искомой"}}));

  ASSERT_EQ(Compile(k, {"x = p;"}), -1) << message;
  AppendUnknown(k, p);
  EXPECT_EQ(Check(k).second, (Lines{"E section: ", "  E section: Переменная p не может быть искомой"}));
}

// A stored reference in the unknown list stands for the variable it names: a state or an output
// passes (and counts as the same unknown as the state itself), anything else is refused by name.
TEST_F(SectionCheckTest, StoredReferenceNamesItsUnknown) {
  struct Case {
    bool input;
    Lines items;
  };
  for (const Case& c :
       {Case{false, {}}, Case{true, {"E section: ", "  E section: Переменная u не может быть искомой"}}}) {
    const TOID k = MakeClass(c.input ? "In" : "State", {"x", "y"});
    const TOID u = Add<TInput>(k, "u");
    SilentModeScope silent;
    ASSERT_EQ(Compile(k, {"x + y = u;", "y = 2*x;", "unknown x;"}), -1) << message;
    Owned<d_Object> target = Own(db.LoadObject(c.input ? u : Section(k)->Section().Unknowns()->GetOIDAt(1)));
    Owned<TVarRef> ref = MakeOwned<TVarRef>(&db);
    ref->SetVar(target.get());
    ref->Insert();
    AppendUnknown(k, ref->Oid());
    EXPECT_EQ(Check(k), (std::pair<bool, Lines>{!c.input, c.items}));
  }
}

// An element of the unknown list that is no variable, reference or qualified name is refused by its
// position.
TEST_F(SectionCheckTest, ForeignUnknownIsRefusedByPosition) {
  const TOID k = MakeClass("K", {"x"});
  ASSERT_EQ(Compile(k, {"x = 1;"}), -1) << message;
  AppendUnknown(k, EquationId(k, 1));
  EXPECT_EQ(Check(k), (std::pair<bool, Lines>{
                          false, {"E section: ", "  E section: Недопустимый вид искомой переменной номер 2"}}));
}

// Sides that are not real-valued (here after the variable turned integer) give a warning, and only
// while the full check runs; the check still passes.
TEST_F(SectionCheckTest, IntegerSidesWarnOnlyDuringTheFullCheck) {
  const TOID k = MakeClass("K", {"x"});
  const TOID i = Add<TState>(k, "i");
  const TOID j = Add<TState>(k, "j");
  ASSERT_EQ(Compile(k, {"i = 1;", "x = i;", "j = 2;"}), -1) << message;
  SetTypeCode(i, 2);
  EXPECT_EQ(Check(k), (std::pair<bool, Lines>{true, {}}));
  FullCheckModeScope full;
  const std::string warning = "  W section: Уравнения должны иметь тип DOUBLE, VECTOR или MATRIX";
  EXPECT_EQ(Check(k), (std::pair<bool, Lines>{true, {"E section: ", warning}}));
  // One warning per such equation.
  SetTypeCode(j, 2);
  EXPECT_EQ(Check(k), (std::pair<bool, Lines>{true, {"E section: ", warning, warning}}));
}

// Every faulty equation gets an item of its own, and the system is not analysed then; an equation's
// side that no longer loads is named.
TEST_F(SectionCheckTest, FaultyEquationsAreReportedOneByOne) {
  const TOID k = MakeClass("K", {"x", "y", "z"});
  const TOID i = Add<TState>(k, "i");
  ASSERT_EQ(Compile(k, {"x = i' + 1;", "y = 2;", "z = 3;", "i = 0;"}), -1) << message;
  SetTypeCode(i, 2);
  {
    Owned<TEquation> second = db.FetchOwnedAs<TEquation>(EquationId(k, 2));
    TExpression::DeleteStored(&db, second->RightOid());
    Owned<TEquation> third = db.FetchOwnedAs<TEquation>(EquationId(k, 3));
    third->SetLeftOid(NullOid);
    third->Update();
  }
  EXPECT_EQ(
      Check(k),
      (std::pair<bool, Lines>{
          false,
          {"E section: ",
           "  E equation 1: Переменная в производной должна тметь тип \"double\", \"vector\" или \"matrix\"",
           "  E equation 2: Неверное выражение в правой части", "  E equation 3: Неверное выражение в левой части"}}));
}

// A derivative of a variable that is not real-valued is refused wherever it stands: as the left side
// itself (whose type the side's own test gave), or on the right beside a sound derivative on the
// left; an equation after a refused one is judged by its own derivatives alone.
TEST_F(SectionCheckTest, DerivativeOfAnIntegerIsRefusedOnEitherSide) {
  const std::string refused =
      "  E equation 1: Переменная в производной должна тметь тип \"double\", \"vector\" или \"matrix\"";
  struct Case {
    Lines lines;
    bool integer;  // i is made an integer after the compile
    Lines items;
  };
  const Case cases[] = {
      {{"i' = -i + x;", "x = 2;"}, true, {"E section: ", refused}},
      {{"x' = -x + i';", "i = 2;"}, true, {"E section: ", refused}},
      {{"i' = -i + x;", "x = 2;"}, false, {}},
      {{"x' = -x + i';", "i = 2;"}, false, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const TOID k = MakeClass("K" + std::to_string(++n), {"x"});
    const TOID i = Add<TState>(k, "i");
    ASSERT_EQ(Compile(k, c.lines), -1) << message;
    if (c.integer) SetTypeCode(i, 2);
    EXPECT_EQ(Check(k), (std::pair<bool, Lines>{c.items.empty(), c.items})) << c.lines[0];
  }
}

// A line of the list that does not load as an equation (another element's record, a record that is
// gone) is passed over wherever it stands; the lines after it are read whole, and a fault of one is
// named by that line's own id. The solved listing passes over it alike.
TEST_F(SectionCheckTest, LinesThatDoNotLoadArePassedOver) {
  enum class Bad { OtherElement, Gone };
  struct Case {
    Bad bad;
    std::int32_t position;  // of the bad line in the list
    bool damaged;           // the right side of "z = 3;" deleted
  };
  const std::vector<Case> cases = {
      {Bad::OtherElement, 1, false}, {Bad::Gone, 2, false}, {Bad::OtherElement, 2, true},
      {Bad::Gone, 1, true},          {Bad::Gone, 4, true},  {Bad::OtherElement, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.bad)) + " at " + std::to_string(c.position));
    const TOID k = MakeClass("K" + std::to_string(&c - cases.data()), {"x", "y", "z"});
    const TOID p = Add<TParameter>(k, "p");
    ASSERT_EQ(Compile(k, {"x = p;", "y = 2;", "z = 3;"}), -1) << message;
    const std::optional<TStrings> solved = Section(k)->GetSolvedText();
    ASSERT_TRUE(solved.has_value());
    if (c.damaged) {
      Owned<TEquation> third = db.FetchOwnedAs<TEquation>(EquationId(k, 3));
      TExpression::DeleteStored(&db, third->RightOid());
    }
    Owned<d_Object> line;
    if (c.bad == Bad::OtherElement) {
      line = Own(db.LoadObject(p));
    } else {
      line = Own(MakeOwned<TEquation>(&db).release());
      line->Insert();
    }
    {
      auto s = Section(k);
      s->Section().EquationList()->InsertAtPos(line.get(), c.position);
      s->Section().Update();
    }
    if (c.bad == Bad::Gone) line->Delete();
    ASSERT_EQ(Section(k)->Section().EquationList()->Count(), 4);
    ASSERT_EQ(EquationId(k, c.position), line->Oid());
    // "z = 3;" stands third, or fourth behind the bad line.
    const Lines items = c.damaged ? Lines{"E section: ", "  E equation " + std::to_string(c.position <= 3 ? 4 : 3) +
                                                             ": Неверное выражение в правой части"}
                                  : Lines{};
    EXPECT_EQ(Check(k), (std::pair<bool, Lines>{!c.damaged, items}));
    // The solved listing reads the lines the same way.
    if (!c.damaged) {
      EXPECT_EQ(Section(k)->GetSolvedText(), solved);
    }
  }
}

// A singular system always carries the hint to declare unknowns in the check, declared ones or not.
TEST_F(SectionCheckTest, SingularSystemCarriesTheUnknownHint) {
  const TOID k = MakeClass("K", {"x", "y", "z"});
  StoreEquations(k, {"x = 1;", "x = 2;", "y + z = 0;"});
  const Lines expected = {"E section: ",
                          "  E section: Система уравнений структурно вырождена. Попробуйте явно указть набор искомых "
                          "переменных с помощью оператора UNKNOWN"};
  EXPECT_EQ(Check(k), (std::pair<bool, Lines>{false, expected}));
  for (const char* name : {"x", "y", "z"}) {
    auto s = Section(k);
    std::unique_ptr<TVarProcessor> scope = scopes.MakeScope(s->Class());
    AppendUnknown(k, scope->FindName(name)->Oid());
  }
  EXPECT_EQ(Check(k), (std::pair<bool, Lines>{false, expected}));
}

TEST_F(SectionCheckTest, InheritedEquationsJoinTheCheckedSystem) {
  const TOID s = MakeClass("S", {"a", "b"});
  {
    SilentModeScope silent;
    ASSERT_EQ(Compile(s, {"a + b = 1;", "unknown a;"}), -1) << message;
  }
  const TOID k = MakeClass("K", {"c"}, s);
  ASSERT_EQ(Compile(k, {"c + b = 2;", "unknown c;"}), -1) << message;
  // Without the inherited equation the two declared unknowns would have one equation only.
  EXPECT_EQ(Check(k), (std::pair<bool, Lines>{true, {}}));
  // With the override only the own equation counts.
  Lines own = {"c + b = 2;"};
  ASSERT_TRUE(Section(k)->CompileInteractive(own, true));
  StoreEquations(k, {"c = 3;", "c = 4;"});
  EXPECT_EQ(Check(k),
            (std::pair<bool, Lines>{
                false, {"E section: ", "  E section: Переопределенная система уравнений для неизвестных [c,b]"}}));
}

// --- The solved listing and the question about a derivative -------------------------------------

TEST_F(SectionCheckTest, SolvedTextWritesDerivativesWithD) {
  const TOID k = MakeClass("K", {"x"});
  ASSERT_EQ(Compile(k, {"x' = -x;"}), -1) << message;
  EXPECT_EQ(Section(k)->GetSolvedText(), (std::optional<Lines>{Lines{"x: d(x)/dt = x';", "x': x' = -x;"}}));
  EXPECT_TRUE(TExpression::GetDerivAsPrime());
  StoreEquations(k, {"x = 1;"});
  EXPECT_EQ(Section(k)->GetSolvedText(), std::nullopt);
  EXPECT_TRUE(TExpression::GetDerivAsPrime());
}

TEST_F(SectionCheckTest, DerivativeIsUnknownUnlessDifferentiated) {
  struct Case {
    Lines lines;
    bool solved;
  };
  const std::vector<Case> cases = {
      {{"x' = -x;"}, true},
      {{"x' = y;", "x = 1;"}, false},
      // The analysis fails: nothing is solved.
      {{"x' = y;", "y = 1;", "x = 2;"}, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines[0]);
    const TOID k = MakeClass("K" + std::to_string(++n), {"x", "y"});
    StoreEquations(k, c.lines);
    auto s = Section(k);
    std::unique_ptr<TVarProcessor> scope = scopes.MakeScope(s->Class());
    std::string error;
    Owned<TExpression> d = Own(TExpression::ParseText("x'", &db, error, scope.get()));
    ASSERT_TRUE(d) << error;
    EXPECT_EQ(s->IsDerivativeUnknown(dynamic_cast<TDerivative*>(d.get())), c.solved);
  }
}

// --- The choice of unknowns ----------------------------------------------------------------------

TEST_F(SectionCheckTest, ChosenUnknownsAreStored) {
  const TOID k = MakeClass("K", {"x", "y"});
  SilentModeScope silent;
  ASSERT_EQ(Compile(k, {"x + y = 0;", "unknown x;"}), -1) << message;
  const std::int32_t attribute = db.FetchOwnedAs<TActiveDynObjectClass>(k)->Attribute();
  db.SetDependence(true);
  RecordingWindow editor(&db, 21);
  editor.Attach(*Section(k)->Class().Equations());
  prompts.pick = [](TtqExpList& free, TtqExpList& chosen) {
    MoveToChosen(chosen, free, "x");
    MoveToChosen(free, chosen, "y");
  };
  EXPECT_TRUE(Section(k)->ChooseUnknowns());
  ASSERT_EQ(prompts.calls.size(), 1u);
  EXPECT_EQ(prompts.calls[0].free, (Lines{"y"}));
  EXPECT_EQ(prompts.calls[0].chosen, (Lines{"x"}));
  EXPECT_EQ(prompts.calls[0].count, 1);
  EXPECT_EQ(UnknownNames(k), (Lines{"y"}));
  EXPECT_EQ(editor.calls, (Lines{"undo step"}));
  EXPECT_EQ(db.FetchOwnedAs<TActiveDynObjectClass>(k)->Attribute(), attribute);
  EXPECT_FALSE(Section(k)->UnknownsOverride());

  // Declined: nothing changes.
  prompts.confirm = false;
  EXPECT_FALSE(Section(k)->ChooseUnknowns());
  EXPECT_EQ(UnknownNames(k), (Lines{"y"}));
  EXPECT_EQ(editor.calls, (Lines{"undo step"}));
}

TEST_F(SectionCheckTest, ChoiceInASubclassOverridesTheInheritedUnknowns) {
  const TOID s = MakeClass("S", {"a", "b"});
  SilentModeScope silent;
  ASSERT_EQ(Compile(s, {"a + b = 1;", "unknown a;"}), -1) << message;
  const TOID k = MakeClass("K", {"c"}, s);
  ASSERT_EQ(Compile(k, {"c + b = 2;", "unknown c;"}), -1) << message;
  prompts.pick = [](TtqExpList& free, TtqExpList& chosen) {
    MoveToChosen(chosen, free, "a");
    MoveToChosen(free, chosen, "b");
  };
  EXPECT_TRUE(Section(k)->ChooseUnknowns());
  ASSERT_EQ(prompts.calls.size(), 1u);
  EXPECT_EQ(prompts.calls[0].chosen, (Lines{"a", "c"}));
  EXPECT_EQ(prompts.calls[0].count, 2);
  EXPECT_EQ(UnknownNames(k), (Lines{"c", "b"}));
  EXPECT_EQ(db.FetchOwnedAs<TActiveDynObjectClass>(k)->Attribute() & 0x400, 0x400);
  EXPECT_TRUE(Section(k)->UnknownsOverride());
  EXPECT_EQ(Section(k)->GetInheritedUnknownsText(), "");
}

}  // namespace
}  // namespace tq::testing

namespace tq::testing {
namespace {

// As the environment runs it: one shared instance per stored object. The check and the listing give
// the same answers, and the class is as the compile left it.
TEST_F(SectionCheckTest, SharedInstancesGiveTheSameAnswers) {
  db.SetDependence(true);
  const TOID k = MakeClass("K", {"x", "y"});
  ASSERT_EQ(Compile(k, {"x' = -x + y;", "y = 2;", "unknown y;"}), -1) << message;
  FullCheckModeScope full;
  EXPECT_EQ(Check(k), (std::pair<bool, Lines>{true, {}}));
  EXPECT_EQ(Check(k), (std::pair<bool, Lines>{true, {}}));
  EXPECT_EQ(Section(k)->GetSolvedText(),
            (std::optional<Lines>{Lines{"x: d(x)/dt = x';", "x': x' = -x+y;", "y: y = 2;"}}));
  EXPECT_EQ(UnknownNames(k), (Lines{"x", "y"}));
  StoreEquations(k, {"y = 3;"});
  EXPECT_EQ(Check(k).first, false);
}

}  // namespace
}  // namespace tq::testing
