// One equation worked on by a caller other than its section: it finds its class's scope itself (its
// text names the variables whatever context is current, or none), or works in the scope it is given;
// the section's public services for initial values, unknowns and deletion.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <tq/base/kernel_testing.h>
#include <tq/base/list.h>
#include <tq/lang/ambient.h>
#include <tq/lang/experror.h>
#include <tq/lang/scanner.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/project_database.h>
#include <tq/model/project_template.h>
#include <tq/testing/temp_dir.h>
#include <tq/translate/class_scopes.h>
#include <tq/translate/element_text.h>
#include <tq/translate/equation_section.h>

namespace tq::testing {
namespace {

// Builds a project base with one class, Osc, holding the states x and y and the parameter p, and
// then works on its equations through TideContinuous and TideEquation. Compile writes equations
// through a short-lived section, and the tests open further sections on the same class to read
// what was stored. All sections share one set of class scopes. The tests compare the context stack
// and the record count before and after a call, so a scope left current or a record left behind
// shows up even when the texts are right.
class EquationScope : public ::testing::Test {
 public:
  void SetUp() override {
    WriteProjectTemplate(path);
    db = std::make_unique<TTQP>();
    db->Open(path);
    Owned<TActiveDynObjectClass> c = MakeOwned<TActiveDynObjectClass>(db.get());
    c->SetNameText("Osc");
    c->SetKindCode("CEGI");
    c->Insert();
    // The owner link holds the class's id, so the class has to be inserted first.
    c->Equations()->Owner()->SetTarget(c->Oid());
    for (const char* name : {"x", "y"}) {
      Owned<TState> v = MakeOwned<TState>(db.get());
      v->SetNameText(name);
      v->SetTypeCode(1);
      v->Insert();
      c->SL()->Append(v.get());
    }
    Owned<TParameter> p = MakeOwned<TParameter>(db.get());
    p->SetNameText("p");
    p->SetTypeCode(1);
    p->Insert();
    c->PL()->Append(p.get());
    c->Update();
    db->CL()->Append(c.get());
    cls = c->Oid();
    // Taken once the class and its variables are stored but before any equation is, so it is the
    // count that a full deletion must return to.
    before = Records();
  }
  void TearDown() override {
    // If SetUp failed early, db can be null or not open.
    if (db && db->IsOpen()) db->CloseBase(false);
  }
  std::size_t Records() const { return kernel::testing::RecordIds(db->Handle1(), db->Handle2()).size(); }
  // Each call opens a new section, so a check made through it does not depend on the state of an
  // earlier section object.
  std::unique_ptr<TideContinuous> Section() { return std::make_unique<TideContinuous>(db.get(), cls, scopes); }
  void Compile(const TStrings& lines) {
    // In silent mode a compile neither opens the chooser of unknowns nor shows warnings, so no
    // prompts have to be supplied here.
    SilentModeScope silent;
    std::string message;
    // A successful compile returns -1; a failed one returns the position of the error in the text.
    ASSERT_EQ(Section()->CompileText(lines, message), -1) << message;
  }
  Owned<TEquation> EquationAt(d_List& list, std::int32_t at) { return db->FetchOwnedAs<TEquation>(list.GetOIDAt(at)); }

  // Comes before path, which is built from it, and before db: members are destroyed in reverse
  // order, so the directory outlives the database object whose file lies in it.
  TempDir dir{"tq-eqscope"};
  std::string path = dir / "p.tqb";
  OwnElementsScope ownElements{true};
  LanguageScope language{"TQLKW", '"'};
  std::unique_ptr<TTQP> db;
  TideClassScopes scopes;
  TOID cls = NullOid;
  std::size_t before = 0;
};

TEST_F(EquationScope, AnEquationShownWithNoScopeCurrentNamesItsVariables) {
  Compile({"x' = -x + p;", "y = 2*x;"});
  auto section = Section();
  ASSERT_EQ(section->Section().EquationList()->Count(), 2);
  // Only the language's default context is current, which knows no variable of the class.
  TVarProcessor* outside = TExpression::CurrentVarProcessor();
  const std::size_t depth = ContextStackSwitch::Depth();
  const TStrings lines = section->GetText();
  for (std::int32_t at = 1; at <= 2; ++at) {
    Owned<TEquation> e = EquationAt(*section->Section().EquationList(), at);
    const std::string shown = TTreeObj::GetElementText(e.get());
    // The section's line is the equation's text with two leading spaces and a semicolon: x' = -x+p
    // is listed as "  x' = -x+p;". List positions start at 1 and the lines at 0, hence at - 1.
    EXPECT_EQ("  " + shown + ";", lines[static_cast<std::size_t>(at - 1)]);
    EXPECT_EQ(shown.find("var("), std::string::npos) << shown;
    TideEquation equation(*e);
    EXPECT_EQ(equation.GetStatementText(), shown + ";");
    // Both ways of getting the text enter the class's scope on their own and must leave the stack
    // and the current context as they found them.
    EXPECT_EQ(ContextStackSwitch::Depth(), depth);
    EXPECT_EQ(TExpression::CurrentVarProcessor(), outside);
  }
  EXPECT_EQ(TTreeObj::GetElementText(EquationAt(*section->Section().EquationList(), 1).get()), "x' = -x+p");
}

TEST_F(EquationScope, AnEquationCompilesInItsOwnScopeOrInTheOneItIsGiven) {
  Compile({"x' = -x;"});
  auto section = Section();
  const TOID sectionId = section->Section().Oid();
  // Its own scope: the class's, found through the section.
  {
    Owned<TEquation> e = MakeOwned<TEquation>(db.get());
    // The new equation is not stored yet; this link alone leads it to its section and from there
    // to the class.
    e->Owner()->SetTarget(sectionId);
    TStringScaner scanner(soCyrillic | soComments);
    scanner.SetText("y = p*x;");
    TideEquation equation(*e);
    equation.Compile(scanner);
    EXPECT_EQ(ContextStackSwitch::Depth(), 0u);
    ASSERT_TRUE(OidIsAssigned(e->Oid()));
    // Compile has both stored the equation and appended it to the section's list, where it stands
    // second after x' = -x.
    auto again = Section();
    ASSERT_EQ(again->Section().EquationList()->Count(), 2);
    EXPECT_EQ(again->Section().EquationList()->GetOIDAt(2), e->Oid());
    EXPECT_EQ(equation.GetText(), "y = p*x");
  }
  // A scope given instead: one that knows no variable of the class refuses the names.
  {
    TideVarProc project(db.get());
    Owned<TEquation> e = MakeOwned<TEquation>(db.get());
    e->Owner()->SetTarget(sectionId);
    TStringScaner scanner(soCyrillic | soComments);
    scanner.SetText("y = p*x;");
    TideEquation equation(*e);
    // The owner link is the same as above, so the refusal that follows shows that a given scope is
    // used in place of the class's own.
    equation.SetVarProc(&project);
    // Counted before the failing compile, which must take back whatever it had written by the time
    // the name was refused.
    const std::size_t records = Records();
    EXPECT_ANY_THROW(equation.Compile(scanner));
    EXPECT_EQ(Records(), records) << "the level was dropped";
    EXPECT_EQ(ContextStackSwitch::Depth(), 0u);
  }
  // Scopes nest: the equation's scope stays current until the last LeaveScope.
  Owned<TEquation> first = EquationAt(*section->Section().EquationList(), 1);
  TideEquation equation(*first);
  TVarProcessor* outside = TExpression::CurrentVarProcessor();
  equation.EnsureScope();
  TVarProcessor* own = TExpression::CurrentVarProcessor();
  // Without this difference the later comparisons could not tell whether the scope was entered or
  // left.
  ASSERT_NE(own, outside);
  // A second entry needs a second LeaveScope: after the first one the equation's scope is still
  // current, and after the second the outside context is back.
  equation.EnsureScope();
  EXPECT_EQ(equation.GetText(), "x' = -x");
  equation.LeaveScope();
  EXPECT_EQ(TExpression::CurrentVarProcessor(), own);
  equation.LeaveScope();
  EXPECT_EQ(TExpression::CurrentVarProcessor(), outside);
}

TEST_F(EquationScope, InitialValuesAndUnknownsAsPublicServices) {
  Compile({"x'' = -x + p;"});
  auto section = Section();
  d_List& initials = *section->Section().Initials();
  // A second-order equation needs one initial value, for the intermediate derivative x', and the
  // compile adds it as 0.
  ASSERT_EQ(initials.Count(), 1);
  Owned<TEquation> initial = EquationAt(initials, 1);
  EXPECT_EQ(section->GetInitialEquationText(*initial), "x' = 0");
  EXPECT_EQ(section->GetInitialText(), (TStrings{"x' = 0"}));
  // Has a right side but no left one, so no derivative can be named; the text is then a question
  // mark and not an exception.
  Owned<TEquation> unreadable = MakeOwned<TEquation>(db.get());
  unreadable->SetRightOid(initial->RightOid());
  EXPECT_EQ(section->GetInitialEquationText(*unreadable), "?");
  EXPECT_EQ(ContextStackSwitch::Depth(), 0u);

  struct Row {
    const char* text;
    std::string refusal;  // empty: read
  };
  const Row rows[] = {
      {"y;", ""},
      {"p;", "Искомой переменной может быть только выход или переменная состояния: \"p\""},
      {"zz;", "Неопределенный идентификатор: zz"},
      {"y x;", "Недопустимая конструкция"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    auto s = Section();
    // Unknowns stored by the compile above would otherwise be listed together with the y that this
    // row declares.
    s->Section().Unknowns()->RemoveAllNodes();
    TStringScaner scanner(soCyrillic | soComments);
    scanner.SetText(r.text);
    // ParseUnknowns starts from the current lexeme, so the first one is read beforehand.
    scanner.GetLexem();
    try {
      s->ParseUnknowns(scanner);
      // Reached only when nothing was thrown, so a row that expects a refusal fails here.
      EXPECT_EQ(r.refusal, "");
      EXPECT_EQ(s->GetUnknownsText(), "y");
    } catch (const TunknIdException& e) {
      // The message for an undefined name can carry more after its readable part, so only the
      // expected beginning is compared; other refusals must match whole.
      EXPECT_EQ(e.Message().substr(0, r.refusal.size()), r.refusal);
    } catch (const TideException& e) {
      EXPECT_EQ(e.Message(), r.refusal);
    }
    EXPECT_EQ(ContextStackSwitch::Depth(), 0u);
  }
}

TEST_F(EquationScope, DeleteTakesEveryEquationAndInitialValueWithTheirTrees) {
  Compile({"-- a comment line", "x'' = -x + p;  -- trailing", "y = 2*x;"});
  auto section = Section();
  // Makes sure the compile added records, since otherwise the equal counts after Delete would
  // prove nothing.
  ASSERT_GT(Records(), before);
  ASSERT_EQ(section->Section().Initials()->Count(), 1);
  section->Delete();
  // The equal count covers the comment line, the equations, the initial value and their expression
  // trees together.
  EXPECT_EQ(Records(), before);
  auto again = Section();
  EXPECT_EQ(again->Section().EquationList()->Count(), 0);
  EXPECT_EQ(again->Section().Initials()->Count(), 0);
  EXPECT_EQ(again->Section().Unknowns()->Count(), 0);
  // The class's variables stay.
  EXPECT_EQ(again->Class().SL()->Count(), 2);
}

}  // namespace
}  // namespace tq::testing
