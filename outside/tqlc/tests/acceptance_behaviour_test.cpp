// What the behaviour of a class becomes in the base, read through the model API: class functions,
// equation sections with comments, unknowns, initial values and overrides, actual values of
// derivatives, and charts with every node kind, activities, actions, triggers, guards, probabilistic
// branches, overrides, default names, layouts and the initial node.
#include "tqlc_fixture.h"

#include <filesystem>

#include <tq/base/memos.h>
#include <tq/lang/ambient.h>
#include <tq/lang/expression.h>
#include <tq/lang/varref.h>
#include <tq/model/behav_varproc.h>
#include <tq/model/chart.h>
#include <tq/model/class_varproc.h>
#include <tq/model/equations.h>
#include <tq/model/ide_var.h>
#include <tq/model/statements.h>
#include <tq/model/variables.h>
#include <tq/translate/alg_stm_proc.h>

namespace tq::tqlc::testing {
namespace {

// Helpers that turn stored objects into strings and vectors, so that the tests can compare a whole
// expression or action list with its text.
class Behaviour : public TqlcTest {
 protected:
  // The text of an expression in the current name context.
  std::string Text(TOID id) {
    // A null id gives "-" and an object that does not load gives "?", so a missing expression and
    // a broken reference look different in a failed comparison.
    if (OidIsNull(id)) return "-";
    Owned<TExpression> e = TExpression::LoadOwned(db.get(), id);
    return e ? e->AsText() : "?";
  }
  template <class T>
  std::vector<Owned<T>> All(d_List* list) {
    std::vector<Owned<T>> out;
    // The lists count from 1 and the vectors from 0: item 1 of a list is element 0 of the result.
    // Tests that use both kinds of index depend on this shift.
    for (std::int32_t p = 1; p <= list->Count(); ++p) out.push_back(At<T>(list, p));
    return out;
  }
  std::string Rendered(d_List* list) {
    TAlgStmProc proc;
    std::string out;
    // The lines are joined with nothing between them, so an action list is compared as one string.
    for (const std::string& line : proc.RenderList(list, 0)) out += line;
    return out;
  }
};

// Covers three ways of finding a function: f calls g, which is declared after it, and twice, which
// comes from the ancestor Base; u in the local class L calls f of the enclosing K.
TEST_F(Behaviour, ClassFunctionsSeeEachOtherAndTheirAncestorsAndEnclosingClasses) {
  ASSERT_BUILDS(R"(package p is
continuous class Base is
  function twice(in a: double) return double is
  begin
    return 2*a;
  end twice;
end Base;
continuous class K extends Base is
  parameter k: double := 3;
  function f(in a: double) return double is
  begin
    return g(a) + twice(k);
  end f;
  private function g(in a: double) return double is
    h: double;
  begin
    h := a*k;
    return h;
  end g;
  local continuous class L is
    function u return double is
    begin
      return f(1);
    end u;
  end L;
end K;
end p;
)");
  Owned<TActiveDynObjectClass> k = Class("K");
  std::vector<Owned<TFunction>> functions = All<TFunction>(k->Functions());
  ASSERT_EQ(functions.size(), 2u);
  EXPECT_EQ(functions[0]->NameText(), "f");
  // The codes are seven characters long. Of these two functions only g is private, and its code
  // differs by the R in the last place.
  EXPECT_EQ(functions[0]->KindCode(), "L      ");
  EXPECT_EQ(functions[0]->Body()->Count(), 1);
  EXPECT_EQ(functions[1]->KindCode(), "L     R");
  // The one local is h. The parameter a is not counted among the locals.
  EXPECT_EQ(functions[1]->Locals()->Count(), 1);
  EXPECT_EQ(functions[1]->Attribute(), 0);  // compiled
  // L is reached through K's list of local classes, and its only function has the single return
  // statement as its body.
  Owned<TActiveDynObjectClass> l = Get<TActiveDynObjectClass>(k->LocalClasses()->GetOIDAt(1));
  ASSERT_EQ(l->Functions()->Count(), 1);
  EXPECT_EQ(At<TFunction>(l->Functions(), 1)->Body()->Count(), 1);
}

TEST_F(Behaviour, EquationSectionsWithCommentsUnknownsAndInitialValues) {
  ASSERT_BUILDS(R"(package p is
continuous class Osc is
  parameter w: double := 2;
  x: double := 1;
  output y: double;
  equations {
    -- the motion
    x'' = -w*w*x; -- harmonic
    y = x;
    unknown x, y;
  };
  initial {
    x' = 0.5;
  };
end Osc;
continuous class Damped extends Osc is
  parameter d: double := 0.1;
end Damped;
continuous class Own extends Osc is
    pragma class(Own) equations override;
  equations {
    x'' = -x;
    y = 2*x;
    unknown x, y;
  };
end Own;
end p;
)");
  Owned<TActiveDynObjectClass> osc = Class("Osc");
  TEquationsSet& section = *osc->Equations();
  // Text needs a name context to write variables by name. The scope object is declared before the
  // guard that makes it current, so it is destroyed after it.
  TideClassVarProc scope(*Get<TtqADOClass>(osc->Oid()));
  VarProcessorScope current(&scope);
  std::vector<Owned<TEquation>> lines = All<TEquation>(section.EquationList());
  // The comment on a line of its own counts as a line, together with the two equations. The
  // "unknown" clause adds none.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]->Kind(), 'C');
  // The comment text is stored in the name, behind a "|". A comment on its own line gets an entry
  // of kind 'C', while one that ends an equation's line goes into that equation's name.
  EXPECT_EQ(lines[0]->NameText(), "|the motion");
  EXPECT_EQ(lines[1]->Kind(), 0);
  EXPECT_EQ(lines[1]->NameText(), "|harmonic");
  EXPECT_EQ(Text(lines[2]->LeftOid()) + "=" + Text(lines[2]->RightOid()), "y=x");
  // The chosen unknowns are stored; one initial value for the first derivative, the text's.
  ASSERT_EQ(section.Unknowns()->Count(), 2);
  // The first unknown is x, the first entry of the class's variable list, and is stored as a
  // reference to that same object.
  EXPECT_EQ(section.Unknowns()->GetOIDAt(1), osc->SL()->GetOIDAt(1));
  std::vector<Owned<TEquation>> initials = All<TEquation>(section.Initials());
  ASSERT_EQ(initials.size(), 1u);
  EXPECT_EQ(Text(initials[0]->LeftOid()), "x'");
  EXPECT_EQ(Text(initials[0]->RightOid()), "0.5");
  // A subclass without a section keeps a new class's: nothing compiled, nothing of its own.
  Owned<TActiveDynObjectClass> damped = Class("Damped");
  // Damped adds only a parameter, so neither Osc's three lines nor its initial value may appear in
  // it as copies.
  EXPECT_EQ(damped->Equations()->EquationList()->Count(), 0);
  EXPECT_EQ(damped->Equations()->Initials()->Count(), 0);
  // Own equations replacing the inherited ones: the bit, and a square system of its own lines.
  Owned<TActiveDynObjectClass> own = Class("Own");
  EXPECT_NE(own->Attribute() & 0x200, 0);
  EXPECT_EQ(own->Equations()->EquationList()->Count(), 2);
  // Its x' takes the inherited initial value: no own one is made.
  EXPECT_EQ(own->Equations()->Initials()->Count(), 0);
}

// A has x = 1 and B has x = 2 for the one unknown x, so both together are one equation too many.
// The same text is compiled twice: the first run lets B's equations replace A's, the second
// refuses them.
TEST_F(Behaviour, AHandWrittenSubclassWhoseOwnEquationsReplaceTheInheritedOnesCompilesWithAWarning) {
  const std::string text =
      "package p is\ncontinuous class A is\n  x: double;\n  equations {\n    x = 1;\n  };\nend A;\n"
      "continuous class B extends A is\n  equations {\n    x = 2;\n  };\nend B;\nend p;\n";
  const Outcome lenient = Compile(text);
  EXPECT_EQ(lenient.exitCode, 0);
  EXPECT_EQ(lenient.diagnostics,
            "t.tql:9:3: warning: Уравнения класса B заменяют унаследованные: вместе с ними система переопределена\n");
  Open();
  EXPECT_NE(Class("B")->Attribute() & 0x200, 0);
  // A text the environment wrote says so by its pragma: without it the system is wrong.
  const Outcome strict = Compile(text, true);
  EXPECT_EQ(strict.exitCode, 1);
  // The error is placed at 11:3, the brace that closes B's section, and not at its start as the
  // warning is.
  EXPECT_EQ(strict.diagnostics, "t.tql:11:3: error: Переопределенная система уравнений для неизвестных [x]\n");
}

// Spring starts with x' = 0 and the instance in Model gives x' the value 2. The actual value has
// to be tied to the derivative, which is an expression and not a declared parameter.
TEST_F(Behaviour, ActualValuesOfDerivativesSetTheirInitialValues) {
  ASSERT_BUILDS(R"(package p is
continuous class Spring is
  parameter k: double := 1;
  x: double := 0;
  equations {
    x'' = -k*x;
    unknown x;
  };
  initial {
    x' = 0;
  };
end Spring;
continuous class Model is
  static s: Spring(k=4, x'=2);
end Model;
static model: Model;
end p;
)",
                false);
  Owned<TActiveDynObjectClass> spring = Class("Spring");
  Owned<TDevInst> s = At<TDevInst>(Class("Model")->Structure()->Instances(), 1);
  ASSERT_EQ(s->ActualParams()->Count(), 2);
  // Actual values keep the order of the text: k=4 is the first, x'=2 the second.
  Owned<TAParameter> derivative = At<TAParameter>(s->ActualParams(), 2);
  TideClassVarProc scope(*Get<TtqADOClass>(ClassId("Model")));
  // The target is the left side of Spring's own initial-value equation, so the reference crosses
  // from the instance in Model to an object of the class Spring.
  VarProcessorScope current(&scope);
  // The derivative of the class's initial-value equation.
  EXPECT_EQ(derivative->Parameter()->GetTarget(), At<TEquation>(spring->Equations()->Initials(), 1)->LeftOid());
  // The value belongs to Model's text, which is why Model's name context is the current one.
  EXPECT_EQ(Text(derivative->ValueOid()), "2");
}

// One chart holds all the cases, and the checks below go by position: states and transitions are
// expected in the order in which the text declares them, whatever their kind.
TEST_F(Behaviour, ChartsWithEveryNodeKindTriggerAndAction) {
  ASSERT_BUILDS(R"(package p is
continuous class Fall is
  v: double := 0;
  equations {
    v' = -1;
    unknown v;
  };
end Fall;
hybrid class H is
  x: double := 0;
  go: signal;
  input s: signal (k: integer);
  bchart {
    initial state _InitState;
    state A do Fall(v=x)
      entry actions {x := 1;}
      exit  actions {x := 2;}
    ;
      pragma state(A) rectangle Top=10,Left=20,Height=30,Width=40;
      pragma state(A) name point X=1,Y=-2;
      pragma state(A) footnote rectangle Top=5,Left=6,Height=7,Width=8;
    switch state B;
    switch probabilistic state P;
    final state _FinalState;
    state _State_77;
    transition _InitTran from _InitState to A;
    transition T1 from A to B when x > 1 after 2 guard A.v < 0
      actions {x := 0;}
    ;
      pragma transition(T1) line [(1,2),(3,4)];
      pragma transition(T1) footnote rectangle Top=1,Left=2,Height=3,Width=4;
    transition T2 from A to _State_77 when go;
    transition T3 from A to B when s actions {x := s.k;};
    transition T4 from B to P [x > 0];
    transition T5 from B to _FinalState [else];
    transition T6 from P to A [0.25];
    inner transition T7 from A to A [x < 0];
    transition _Tran_12 from _State_77 to A;
  };
end H;
end p;
)");
  Owned<TActiveDynObjectClass> h = Class("H");
  TBehavChart& chart = *h->Chart();
  // Names as the chart names them.
  Owned<TtqADOClass> model = Get<TtqADOClass>(h->Oid());
  TideBehavVarProc scope(*model, &chart);
  VarProcessorScope current(&scope);
  std::vector<Owned<TBChartNode>> states = All<TBChartNode>(chart.NL());
  // The six states are also the targets of the indexes in the transition rows below, so adding a
  // state to the text in front of others shifts both tables.
  ASSERT_EQ(states.size(), 6u);
  // Names (default names stored empty) and kind letters.
  const std::vector<std::pair<std::string, std::string>> nodes = {{"", "I"},   {"A", "O"}, {"B", "S"},
                                                                  {"P", "SP"}, {"", "F"},  {"", "O"}};
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    EXPECT_EQ(states[i]->NameText(), nodes[i].first) << i;
    EXPECT_EQ(states[i]->KindCode(), nodes[i].second) << i;
    // No state here overrides another, so the attribute has none of the bits that the test of
    // overrides looks for.
    EXPECT_EQ(states[i]->Attribute(), 0) << i;
  }
  EXPECT_EQ(chart.InitialNode()->GetTarget(), states[0]->Oid());
  // The activity with its actual value, the actions, the layout.
  TBChartNode& a = *states[1];
  Owned<TtqActiveDynObject> activity = Get<TtqActiveDynObject>(a.Activity()->GetTarget());
  EXPECT_EQ(activity->ClassRef()->GetTarget(), ClassId("Fall"));
  EXPECT_EQ(activity->ActualParams()->Count(), 1);
  EXPECT_EQ(Rendered(a.EntryActions()), "x:=1;");
  EXPECT_EQ(Rendered(a.ExitActions()), "x:=2;");
  EXPECT_EQ(std::vector<int>({a.Layout()->X(), a.Layout()->Y(), a.Layout()->Height(), a.Layout()->Width(), a.X(), a.Y(),
                              a.Layout()->NoteLeft(), a.Layout()->NoteTop(), a.Layout()->NoteWidth(),
                              a.Layout()->NoteHeight()}),
            std::vector<int>({20, 10, 30, 40, 1, -2, 6, 5, 8, 7}));

  std::vector<Owned<TTransition>> t = All<TTransition>(chart.Transitions());
  ASSERT_EQ(t.size(), 9u);
  // One expected transition: from and to are indexes into states, and the last three fields are
  // expression texts, with "-" for none.
  struct Row {
    std::string name, kind;
    std::size_t from, to;
    std::string guard, when, after;
  };
  const std::vector<Row> rows = {
      {"", "IU  ", 0, 1, "-", "-", "-"},      {"T1", "OT  ", 1, 2, "A.v<0", "x>1", "2"},
      {"T2", "OT  ", 1, 5, "-", "-", "-"},    {"T3", "OT  ", 1, 2, "-", "-", "-"},
      {"T4", "SU G", 2, 3, "x>0", "-", "-"},  {"T5", "SE  ", 2, 4, "-", "-", "-"},
      {"T6", "SU P", 3, 1, "0.25", "-", "-"}, {"T7", "NU  ", 1, 1, "x<0", "-", "-"},
      {"", "OU  ", 5, 1, "-", "-", "-"},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t[i]->NameText(), rows[i].name);
    EXPECT_EQ(t[i]->KindCode(), rows[i].kind);
    EXPECT_EQ(t[i]->FromNode()->GetTarget(), states[rows[i].from]->Oid());
    EXPECT_EQ(t[i]->ToNode()->GetTarget(), states[rows[i].to]->Oid());
    // The guard of T1 names A.v, a variable of the activity in its source state, so it is written
    // with that state entered. The state is left again before the condition and the delay are
    // written.
    scope.EnterStateRef(t[i]->FromNode());
    EXPECT_EQ(Text(t[i]->GuardOid()), rows[i].guard);
    scope.LeaveState();
    EXPECT_EQ(Text(t[i]->WhenOid()), rows[i].when);
    EXPECT_EQ(Text(t[i]->AfterOid()), rows[i].after);
    EXPECT_EQ(t[i]->Attribute(), 0);
  }
  // Signals: a variable of the class is referred to, an instance's or class port's by itself.
  EXPECT_EQ(t[2]->Signal()->GetTarget(), h->SL()->GetOIDAt(2));
  EXPECT_EQ(t[3]->Signal()->GetTarget(), h->IL()->GetOIDAt(1));
  // T3 waits for s without listing parameters. Its action still reads s.k, and that adds nothing
  // to the list.
  EXPECT_EQ(t[3]->SignalParams()->Count(), 0);
  EXPECT_EQ(Rendered(t[3]->Actions()), "x:=s.k;");
  EXPECT_EQ(Rendered(t[1]->Actions()), "x:=0;");
  Owned<TtqbPolyline> line = MakeOwned<TtqbPolyline>(db.get());
  line->SetOid(t[1]->Layout()->PolylineOid());
  line->Load();
  EXPECT_EQ(line->PointCount(), 2);
  EXPECT_EQ(t[1]->Layout()->NoteTop(), 1);
  EXPECT_EQ(t[1]->Layout()->NoteWidth(), 4);
}

// Derived overrides states and transitions in an order different from Base's, so a link made by
// position instead of by name would fail here. Go is overridden twice, which the compiler accepts.
TEST_F(Behaviour, OverridesReferToTheInheritedElementsAndNameTheirOwnParts) {
  ASSERT_BUILDS(R"(package p is
continuous class Act is
  a: double := 0;
end Act;
hybrid class Base is
  x: double := 0;
  bchart {
    initial state _InitState;
    state S;
    state U;
    transition _InitTran from _InitState to S;
    transition Go from S to U when x > 1;
  };
end Base;
hybrid class Derived extends Base is
  bchart {
    override state S do Act entry actions {x := 1;};
    override state U;
    override state _InitState;
      pragma state(_InitState) name point X=5,Y=5;
    override transition Go [x > 0];
    override transition _InitTran actions {x := 2;};
    override transition Go;
  };
end Derived;
end p;
)");
  Owned<TActiveDynObjectClass> base = Class("Base");
  Owned<TActiveDynObjectClass> derived = Class("Derived");
  std::vector<Owned<TBChartNode>> inherited = All<TBChartNode>(base->Chart()->NL());
  std::vector<Owned<TBChartNode>> states = All<TBChartNode>(derived->Chart()->NL());
  ASSERT_EQ(states.size(), 3u);
  // Each refers to the state it overrides and keeps its name (an unnamed one by its default name);
  // the bits name its own parts, a fresh override's layout when it names none.
  const std::vector<std::tuple<std::size_t, std::string, int>> nodes = {
      {1, "S", 1 | 8}, {2, "U", 4}, {0, "_InitState", 4}};
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    EXPECT_EQ(states[i]->Reference()->GetTarget(), inherited[std::get<0>(nodes[i])]->Oid()) << i;
    EXPECT_EQ(states[i]->NameText(), std::get<1>(nodes[i])) << i;
    EXPECT_EQ(states[i]->Attribute(), std::get<2>(nodes[i])) << i;
    // The kind is left empty in an override, even for the initial state; it is not copied from the
    // inherited node.
    EXPECT_EQ(states[i]->KindCode(), "") << i;
  }
  // The overriding initial node is not the chart's initial node: the inherited one is.
  EXPECT_EQ(derived->Chart()->InitialNode()->GetTarget(), NullOid);
  std::vector<Owned<TTransition>> base_t = All<TTransition>(base->Chart()->Transitions());
  std::vector<Owned<TTransition>> t = All<TTransition>(derived->Chart()->Transitions());
  ASSERT_EQ(t.size(), 3u);
  // Base declares _InitTran first and Go second, so Go is element 1 of its transitions.
  EXPECT_EQ(t[0]->Reference()->GetTarget(), base_t[1]->Oid());
  // The attribute tells which part is the override's own: 64 for the guard here, 128 for the
  // actions of the next one, and 4, the layout, for the last, which names nothing.
  EXPECT_EQ(t[0]->Attribute(), 64);
  EXPECT_EQ(t[0]->KindCode(), "OU  ");
  // The text of an override does not repeat from and to, and the source node stays null instead of
  // pointing at Base's S.
  EXPECT_EQ(t[0]->FromNode()->GetTarget(), NullOid);
  TideClassVarProc scope(*Get<TtqADOClass>(derived->Oid()));
  VarProcessorScope current(&scope);
  EXPECT_EQ(Text(t[0]->GuardOid()), "x>0");
  EXPECT_EQ(t[1]->Reference()->GetTarget(), base_t[0]->Oid());
  EXPECT_EQ(t[1]->NameText(), "_InitTran");
  EXPECT_EQ(t[1]->Attribute(), 128);
  EXPECT_EQ(t[2]->Attribute(), 4);
}

// H has no superclass at all, so neither override finds anything to refer to. Each gives a
// warning, and the build goes on with the element as H's own.
TEST_F(Behaviour, AnOverrideWhoseInheritedElementIsGoneBecomesOwnAfterASuperclassChange) {
  const std::string text =
      "package p is\nhybrid class H is\n  bchart {\n    override state Gone;\n"
      "    override transition Away from Gone to Gone;\n  };\nend H;\nend p;\n";
  const Outcome run = Compile(text, true, true);
  ASSERT_EQ(run.exitCode, 0) << run.diagnostics;
  EXPECT_EQ(
      run.diagnostics,
      "t.tql:4:5: warning: Наследуемый элемент Gone не найден\nt.tql:5:5: warning: Наследуемый элемент Away не найден\n");
  Open();
  Owned<TBChartNode> state = At<TBChartNode>(Class("H")->Chart()->NL(), 1);
  EXPECT_EQ(state->NameText(), "Gone");
  // The state now has the kind "O" of an ordinary state, where a true override leaves it empty,
  // and attribute 0 with no override bits.
  EXPECT_EQ(state->KindCode(), "O");
  EXPECT_EQ(state->Attribute(), 0);
  Owned<TTransition> t = At<TTransition>(Class("H")->Chart()->Transitions(), 1);
  EXPECT_EQ(t->NameText(), "Away");
  EXPECT_EQ(t->Attribute(), 0);
  EXPECT_EQ(t->Reference()->GetTarget(), NullOid);
  // The transition's source is the state Gone just made in H: as an own transition it needs real
  // ends.
  EXPECT_EQ(t->FromNode()->GetTarget(), state->Oid());
}

TEST_F(Behaviour, TheClassChecksFindingsAreWarnings) {
  // Initial values that need each other read one by one; the class check finds their cycle. The
  // base is written, the finding kept in the diagnostics file.
  const Outcome run =
      Compile("package p is\ncontinuous class A is\n  x: double := y;\n  y: double := x;\nend A;\nend p;\n", true);
  EXPECT_EQ(run.exitCode, 0);
  // Checked first because the search for "error" below would also succeed on empty diagnostics.
  ASSERT_NE(run.diagnostics, "");
  EXPECT_EQ(run.diagnostics.find("error"), std::string::npos) << run.diagnostics;
  // Both files stand beside the text: the base with the suffix .tqb and the diagnostics with .err.
  // A warning must not keep the base from being written.
  EXPECT_TRUE(std::filesystem::exists(textFile + ".tqb"));
  EXPECT_NE(tq::testing::TempDir::Read(textFile + ".err").find(": warning: "), std::string::npos);
}

}  // namespace
}  // namespace tq::tqlc::testing
