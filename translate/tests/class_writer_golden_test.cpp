// The written text of small classes, one fixture class per case: headers, declarations, charts,
// states, transitions, structures and links, equation sections, and every layout pragma.
#include <gtest/gtest.h>

#include "class_writer_fixture.h"

namespace tq::testing {
namespace {

TEST_F(WriterTest, HybridClassWithChartAndNoLayoutWriter) {
  const TOID c = NewClass("C", "HEGI");
  Var<TParameter>(c, "p", "0");
  const TOID init = State(c, "", "I ");
  const TOID s = State(c, "S");
  Transition(c, "", "IU", init, s);
  EXPECT_EQ(Write(c),
            "hybrid class C is\n"
            "  parameter p: double := 0;\n"
            "  bchart {\n"
            "    initial state _InitState;\n"
            "    state S;\n"
            "    transition _InitTran from _InitState to S;\n"
            "  };\n"
            "end C;\n");
}

// An empty list of unknowns does not drop the unknown line: the keyword and the semicolon stay,
// with a blank between them.
TEST_F(WriterTest, ContinuousClassWithNoUnknownsWritesAnEmptyUnknownLine) {
  const TOID k = NewClass("K", "CEGI");
  Var<TState>(k, "x", "0");
  // Compile returns -1 when it succeeds. It has to come before the unknowns are cleared, because
  // the equation it stores is what the test expects to find still written.
  ASSERT_EQ(Compile(k, {"x' = -x;"}), -1) << message;
  Change<TActiveDynObjectClass>(k, [](TActiveDynObjectClass& cls) { cls.Equations()->Unknowns()->Clear(); });
  EXPECT_EQ(Write(k),
            "continuous class K is\n"
            "  x: double := 0;\n"
            "  equations {\n"
            "    x' = -x;\n"
            "    unknown ;\n"
            "  };\n"
            "end K;\n");
}

// The first line of the text.
std::string Header(const std::string& text) { return text.substr(0, text.find('\n')); }

// The words follow the option letters by position. In "HEGI  R" the first letter gives hybrid and
// the seventh gives private; a P in seventh place gives public. A blank first letter is written as
// continuous. An L in third place gives local and displaces both private and public, as rows LP
// and LPub show.
TEST_F(WriterTest, HeaderWordsComeFromTheEffectiveOptions) {
  const TOID base = NewClass("Base", "HEGI");
  struct Row {
    const char* name;
    const char* options;  // nullptr: none of its own, the superclass's count
    bool extends;
    const char* replacement;
    const char* header;
  };
  const Row rows[] = {
      {"L", "CELI", false, "", "local continuous class L is"},
      {"P", "HEGI  R", true, "", "private hybrid class P extends Base is"},
      {"B", " EGI", false, "", "continuous class B is"},
      {"LP", "CELI  R", false, "", "local continuous class LP is"},
      {"Pub", "HEGI  P", false, "", "public hybrid class Pub is"},
      {"LPub", "CELI  P", false, "", "local continuous class LPub is"},
      {"D", nullptr, true, "", "hybrid class D extends Base is"},
      {"R", "CEGI", true, "Renamed", "continuous class R extends Renamed is"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // NewClass would store a kind code and set OwnOptionsBit. Row D calls MakeClass directly so
    // that the test gives it no options of its own, and its word hybrid then agrees with Base.
    TOID c = row.options ? NewClass(row.name, row.options, row.extends ? base : NullOid)
                         : MakeClass(row.name, {}, row.extends ? base : NullOid);
    // Only the first line is compared, since the bodies differ by kind. A non-empty replacement
    // makes Write go through TtqlADOClass and SetReplacementSuperName; the header then names
    // Renamed although the stored superclass is still Base.
    EXPECT_EQ(Header(Write(c, {}, nullptr, row.replacement)), row.header);
  }
}

// The comment lines of a class start in the first column, unlike the declarations and sections
// below them, which are indented by one level.
TEST_F(WriterTest, ClassCommentFollowsTheHeader) {
  const TOID c = NewClass("C", "CEGI");
  Comment(c, {"first", "second"});
  EXPECT_EQ(Write(c),
            "continuous class C is\n"
            "-- first\n"
            "-- second\n"
            "  equations {\n"
            "    unknown ;\n"
            "  };\n"
            "end C;\n");
}

// The variables are created as x, k, p, y, u but written by group: parameter, input, output,
// state, constant. A comment of one line stays behind its declaration. One of two lines moves
// below it, indented, and leaves a blank after the semicolon, which the expected text must keep.
TEST_F(WriterTest, DeclarationsInTheirOrderWithTheirComments) {
  const TOID c = NewClass("C", "CEGI");
  Var<TState>(c, "x", "", {"several", "lines"});
  Var<TConstant>(c, "k", "2", {"one line"});
  // The value "k" is parsed as soon as Var runs, so the constant k has to exist already, even
  // though it is written after p.
  Var<TParameter>(c, "p", "k");
  Var<TOutput>(c, "y");
  Var<TInput>(c, "u", "", {}, 2);
  EXPECT_EQ(Write(c),
            "continuous class C is\n"
            "  parameter p: double := k;\n"
            "  input u: integer;\n"
            "  output y: double;\n"
            "  x: double; \n"
            "    -- several\n"
            "    -- lines\n"
            "  constant k: double := 2; -- one line\n"
            "  equations {\n"
            "    unknown ;\n"
            "  };\n"
            "end C;\n");
}

// The chart of a hybrid class, without its class: the lines between "bchart {" and "};".
class WriterChartTest : public WriterTest {
 protected:
  // x, c and g are the names that the actions and guards of the tests refer to. Statements and
  // Expr parse under the scope of the class, so the variables must be stored before a test builds
  // its chart.
  void SetUp() override {
    WriterTest::SetUp();
    cls = NewClass("H", "HEGI");
    Var<TState>(cls, "x");
    Var<TState>(cls, "c");
    Var<TState>(cls, "g");
  }
  std::string Chart(WriterSettings settings = {}) {
    const std::string text = Write(cls, settings);
    // 11 is the length of the searched text: two blanks, "bchart", a blank, the brace and the line
    // end. The search from the back finds the brace that closes the chart, which is the last
    // section before the end line.
    const std::size_t from = text.find("  bchart {\n") + 11;
    return text.substr(from, text.rfind("  };\n") - from);
  }
  TOID cls = NullOid;
};

// States without a name are named by kind: plain and switch states get their object id as a
// suffix, which keeps several of them apart, while the final state gets a fixed name. The kind has
// two positions: S and F stand in the first, P in the second.
TEST_F(WriterChartTest, StatesByKindNameAndOverride) {
  const TOID plain = State(cls, "");
  const TOID sw = State(cls, "", "S ");
  State(cls, "", "F ");
  State(cls, "P", " P");
  const TOID over = State(cls, "O");
  // Bit 8 is the one under which ApplyOverrides takes the entry actions. For the written text it
  // is enough to put "override" before the state, even with no actions present.
  Change<TBChartNode>(over, [](TBChartNode& n) { n.SetAttribute(8); });
  EXPECT_EQ(Chart(), "    state _State_" + Id(plain) + ";\n" + "    switch state _Switchpoint_" + Id(sw) + ";\n" +
                         "    final state _FinalState;\n"
                         "    probabilistic state P;\n"
                         "    override state O;\n");
}

// A block with one statement stays on the line of its braces; two statements, or one with a
// trailing comment, are spread over lines. A state with action blocks gets its semicolon on a line
// of its own, while one with just an activity ends on the same line.
TEST_F(WriterChartTest, StateBodiesActivityAndActionBlocks) {
  const TOID b = NewClass("B", "CEGI");
  Var<TParameter>(b, "k");
  const TOID s = State(cls, "S");
  // The parameter k of B must exist by now, because the actual parameter is linked by looking that
  // name up in B. The activity's own name "a" does not show in the text; the class name B does.
  Change<TBChartNode>(s, [&](TBChartNode& n) { n.Activity()->SetTarget(Activity(cls, "a", b, {{"k", "1"}})); });
  const TOID one = State(cls, "One");
  // Statements fills the list of the node that Change holds open, and the Update at the end of
  // Change stores it.
  Change<TBChartNode>(one, [&](TBChartNode& n) { Statements(cls, n.EntryActions(), "x := 1;"); });
  const TOID two = State(cls, "Two");
  Change<TBChartNode>(two, [&](TBChartNode& n) { Statements(cls, n.EntryActions(), "x := 1; c := 2;"); });
  const TOID exit = State(cls, "Exit");
  Change<TBChartNode>(exit, [&](TBChartNode& n) { Statements(cls, n.ExitActions(), "x := 3;"); });
  const TOID both = State(cls, "Both");
  Change<TBChartNode>(both, [&](TBChartNode& n) {
    Statements(cls, n.EntryActions(), "x := 1;");
    Statements(cls, n.ExitActions(), "x := 2;");
  });
  // One line that ends in a comment: right after the brace the comment would take in the brace.
  const TOID noted = State(cls, "Noted");
  Change<TBChartNode>(noted, [&](TBChartNode& n) { Statements(cls, n.EntryActions(), "x := 1; -- set"); });
  EXPECT_EQ(Chart(),
            "    state S do B(k=1);\n"
            "    state One\n"
            "      entry actions {x:=1;}\n"
            "    ;\n"
            "    state Two\n"
            "      entry actions {\n"
            "        x:=1;\n"
            "        c:=2;\n"
            "      }\n"
            "    ;\n"
            "    state Exit\n"
            "      exit  actions {x:=3;}\n"
            "    ;\n"
            "    state Both\n"
            "      entry actions {x:=1;}\n"
            "      exit  actions {x:=2;}\n"
            "    ;\n"
            "    state Noted\n"
            "      entry actions {\n"
            "        x:=1; --set\n"
            "      }\n"
            "    ;\n");
}

// Kind letters and attributes decide the wording. An N in first place makes the source the target
// as well: In is stored from S to T but written from S to S, and Over has no target at all.
// Without the N, a missing target drops the "to" part, as Acts shows.
TEST_F(WriterChartTest, TransitionsByKindAndTrigger) {
  const TOID s = State(cls, "S");
  const TOID t = State(cls, "T");
  Transition(cls, "In", "NU", s, t);
  const TOID over = Transition(cls, "Over", "NU", s, NullOid);
  // Attribute 1 replaces the word "inner" by "override", although the kind is "NU" as for In.
  Change<TTransition>(over, [](TTransition& x) { x.SetAttribute(1); });
  Transition(cls, "Else", " E", s, t);
  const TOID guarded = Transition(cls, "G", " U", s, t);
  Change<TTransition>(guarded, [&](TTransition& x) { x.SetGuardOid(Expr(cls, "c")); });
  const TOID trig = Transition(cls, "Trig", " T", s, t);
  // All three trigger parts are set to fix their order: when, after, guard. With kind " T" the
  // guard follows the word "guard", whereas kind " U" puts it in square brackets.
  Change<TTransition>(trig, [&](TTransition& x) {
    x.SetWhenOid(Expr(cls, "c"));
    x.SetAfterOid(Expr(cls, "2"));
    x.SetGuardOid(Expr(cls, "g"));
  });
  const TOID act = Transition(cls, "", "  ", t, s);
  Change<TTransition>(act, [&](TTransition& x) { Statements(cls, x.Actions(), "x := 1;"); });
  const TOID acts = Transition(cls, "Acts", " U", t, NullOid);
  Change<TTransition>(acts, [&](TTransition& x) { Statements(cls, x.Actions(), "x := 1; c := 2;"); });
  EXPECT_EQ(Chart(),
            "    state S;\n"
            "    state T;\n"
            "    inner transition In from S to S;\n"
            "    override transition Over from S to S;\n"
            "    transition Else from S to T [else];\n"
            "    transition G from S to T [c];\n"
            "    transition Trig from S to T when c after 2 guard g;\n"
            "    transition _Tran_" +
                Id(act) + " from T to S\n" +
                "      actions {x:=1;}\n"
                "    ;\n"
                "    transition Acts from T\n"
                "      actions {\n"
                "        x:=1;\n"
                "        c:=2;\n"
                "      }\n"
                "    ;\n");
}

// The two initial equations share the left side x' and are both written, in list order; the writer
// neither merges nor sorts them.
TEST_F(WriterTest, InitialValuesFollowTheEquationsInABlockOfTheirOwn) {
  const TOID k = NewClass("K", "CEGI");
  Var<TState>(k, "x", "0");
  ASSERT_EQ(Compile(k, {"x' = -x;"}), -1) << message;
  Change<TActiveDynObjectClass>(k, [&](TActiveDynObjectClass& cls) {
    cls.Equations()->Unknowns()->Clear();
    for (const char* value : {"1", "2*x"}) {
      Owned<TEquation> e = MakeOwned<TEquation>(&db);
      e->SetLeftOid(Expr(k, "x'"));
      e->SetRightOid(Expr(k, value));
      // The equation is stored before it is appended, so that it has its object id when the list
      // takes it.
      e->Insert();
      cls.Equations()->Initials()->Append(e.get());
    }
  });
  EXPECT_EQ(Write(k),
            "continuous class K is\n"
            "  x: double := 0;\n"
            "  equations {\n"
            "    x' = -x;\n"
            "    unknown ;\n"
            "  };\n"
            "  initial {\n"
            "    x' = 1;\n"
            "    x' = 2*x;\n"
            "  };\n"
            "end K;\n");
}

// What a rebuild through the text needs besides the lines above: the override bits of the section
// (with or without layout pragmas), and the local classes of a class that is not hybrid, after its
// functions and before its equations.
TEST_F(WriterTest, SectionOverridesAndLocalClassesOfEveryClass) {
  const TOID base = NewClass("Base", "CEGI");
  const TOID k = NewClass("K", "CEGI", base);
  const TOID local = NewClass("Part", "CELI");
  Change<TActiveDynObjectClass>(k, [&](TActiveDynObjectClass& c) {
    // The new bits are joined to the present attribute because NewClass has set OwnOptionsBit
    // there; a plain assignment would lose it and with it the class's own options.
    c.SetAttribute(c.Attribute() | TideContinuous::EquationsOverrideBit | TideContinuous::UnknownsOverrideBit);
    c.LocalClasses()->Append(Get<TActiveDynObjectClass>(local).get());
  });
  Block(k, 1, 2, 3, 4);
  const std::string body =
      "    pragma class(K) equations override;\n"
      "    pragma class(K) unknowns override;\n"
      "  local continuous class Part is\n"
      "    equations {\n"
      "      unknown ;\n"
      "    };\n"
      "  end Part;\n"
      "  equations {\n"
      "    unknown ;\n"
      "  };\n"
      "end K;\n";
  EXPECT_EQ(Write(k), "continuous class K extends Base is\n" + body);
  EXPECT_EQ(
      Write(k, Pragmas()),
      "continuous class K extends Base is\n    pragma class(K) rectangle Top=1,Left=2,Height=3,Width=4;\n" + body);
  // Only the bits the class has.
  Change<TActiveDynObjectClass>(
      k, [&](TActiveDynObjectClass& c) { c.SetAttribute(c.Attribute() & ~TideContinuous::EquationsOverrideBit); });
  EXPECT_EQ(Header(Write(k).substr(Write(k).find('\n') + 1)), "    pragma class(K) unknowns override;");
}

// The class editor's forms: a state's body and a transition's label without the leading blank and
// without the extra level.
TEST_F(WriterChartTest, BodyAndDetailsWithoutIndent) {
  const TOID b = NewClass("B", "CEGI");
  const TOID s = State(cls, "S");
  Change<TBChartNode>(s, [&](TBChartNode& n) {
    n.Activity()->SetTarget(Activity(cls, "", b, {}));
    Statements(cls, n.EntryActions(), "x := 1;");
  });
  const TOID t = Transition(cls, "T", " U", s, s);
  Change<TTransition>(t, [&](TTransition& x) {
    x.SetGuardOid(Expr(cls, "c"));
    Statements(cls, x.Actions(), "x := 1; c := 2;");
  });
  std::unique_ptr<TVarProcessor> scope = scopes.MakeScope(*Get<TActiveDynObjectClass>(cls));
  // The two calls below take no ClassWriterContext, so the scope for the names is put in place
  // here. It has to last until both texts are written; being declared after scope, it is also
  // destroyed before it.
  VarProcessorScope in(scope.get());
  {
    TStringsTextWriter w;
    Get<TtqlBChartNode>(s)->WriteBody(w, false);
    // This form leaves out the closing semicolon of the state, and an activity without actual
    // parameters is written without parentheses.
    EXPECT_EQ(Joined(w.Lines()), "do B\nentry actions {x:=1;}\n");
  }
  {
    TStringsTextWriter w;
    WriteTransitionDetails(*Get<TTransition>(t), w, false);
    // The actions begin in the first column, with their statements one level in. As in the chart,
    // two statements are enough to spread the block over lines.
    EXPECT_EQ(Joined(w.Lines()), " [c]\nactions {\n  x:=1;\n  c:=2;\n}\n");
  }
}

// A chart scope that names variables its own way, to tell which scope wrote what.
class MarkedChartScope : public StoredClassScope {
 public:
  using StoredClassScope::StoredClassScope;
  // Changes only the name that is written; names are still looked up as StoredClassScope does, so
  // stored statements need no change to show the prefix.
  std::string GetCodeName(d_Object* o) override { return "chart_" + StoredClassScope::GetCodeName(o); }
};
// Hands out a marked scope for each request and notes the chart it was asked for, so a test can
// check both the names in the text and the requests made.
class MarkedChartScopes : public IChartScopes {
 public:
  explicit MarkedChartScopes(d_Database* db) : db_(db) {}
  std::unique_ptr<TVarProcessor> MakeChartScope(TActiveDynObjectClass& cls, TBehavChart& chart) override {
    charts.push_back(chart.Oid());
    return std::make_unique<MarkedChartScope>(db_, cls);
  }
  // One entry per call of MakeChartScope, in call order, so a repeated request would show up as a
  // second entry.
  std::vector<TOID> charts;

 private:
  // Not owned: the database is passed on to the scopes and must outlive them.
  d_Database* db_;
};

// The declarations keep the plain names x, c and g, while the entry actions and the guard carry
// the prefix. The chart scope therefore covers the chart and nothing before it.
TEST_F(WriterChartTest, TheChartIsWrittenUnderTheChartScopeWhenOneIsGiven) {
  const TOID s = State(cls, "S");
  Change<TBChartNode>(s, [&](TBChartNode& n) { Statements(cls, n.EntryActions(), "x := c;"); });
  const TOID t = Transition(cls, "T", " U", s, s);
  Change<TTransition>(t, [&](TTransition& x) { x.SetGuardOid(Expr(cls, "g")); });
  MarkedChartScopes chartScopes(&db);
  TStringsTextWriter writer;
  // Calls WriteClassText directly, because the context that Write builds has no place for chart
  // scopes.
  WriteClassText(&db, cls, writer, ClassWriterContext{&scopes, {}, nullptr, &chartScopes});
  EXPECT_EQ(Joined(writer.Lines()),
            "hybrid class H is\n"
            "  x: double;\n"
            "  c: double;\n"
            "  g: double;\n"
            "  bchart {\n"
            "    state S\n"
            "      entry actions {chart_x:=chart_c;}\n"
            "    ;\n"
            "    transition T from S to S [chart_g];\n"
            "  };\n"
            "end H;\n");
  // Compares the whole list: exactly one request, for the chart of this class.
  EXPECT_EQ(chartScopes.charts, std::vector<TOID>{Get<TActiveDynObjectClass>(cls)->Chart()->Oid()});
}

// The class editor's effective state of an inherited chart: the inherited state, then what the
// overriding state's attribute bits name. No stored object is made on the way.
TEST_F(WriterChartTest, OverridesTakeThePartsTheirBitsName) {
  const TOID b = NewClass("B", "CEGI");
  const TOID a1 = Activity(cls, "", b, {});
  const TOID a2 = Activity(cls, "", b, {});
  const TOID base = State(cls, "S");
  // The inherited state has no exit actions and sets no note width, so a value found there later
  // can only come from the overriding state.
  Change<TBChartNode>(base, [&](TBChartNode& n) {
    n.Activity()->SetTarget(a1);
    n.SetX(1);
    n.Layout()->SetHeight(10);
    Statements(cls, n.EntryActions(), "x := 1;");
  });
  Comment(base, {"inherited"});
  struct Row {
    std::int32_t bits;
    TOID activity;
    int x, height;
    std::int32_t entries;
    const char* comment;
  };
  const Row rows[] = {
      {0, a1, 1, 10, 1, "inherited"}, {1, a2, 1, 10, 1, "inherited"}, {2, a1, 1, 10, 1, "own"},
      {4, a1, 7, 20, 1, "inherited"}, {8, a1, 1, 10, 2, "inherited"}, {16, a1, 1, 10, 1, "inherited"},
      {31, a2, 7, 20, 2, "own"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bits);
    // Each row stores a new overriding state that differs from the inherited one in every tested
    // part; only the bits vary between rows.
    const TOID over = State(cls, "S");
    Change<TBChartNode>(over, [&](TBChartNode& n) {
      n.SetAttribute(row.bits);
      n.Activity()->SetTarget(a2);
      n.SetX(7);
      n.Layout()->SetHeight(20);
      n.Layout()->SetNoteWidth(5);
      Statements(cls, n.EntryActions(), "x := 1; c := 2;");
      Statements(cls, n.ExitActions(), "x := 3;");
    });
    Comment(over, {"own"});
    // Counted after the overriding state and its comment are stored, so that the check at the end
    // of the row covers just the work on the view.
    const std::size_t records = kernel::testing::RecordIds(db.Handle1(), db.Handle2()).size();
    Owned<TtqlBChartNode> view = MakeOwned<TtqlBChartNode>(&db);
    view->CopyFromNode(Get<TBChartNode>(base).get());
    ASSERT_NE(view->Instance(), nullptr);
    EXPECT_EQ(view->Instance()->Oid(), a1);
    view->ApplyOverrides(Get<TBChartNode>(over).get());
    // The view takes the identity of the overriding state even when no bit is set, though it is
    // never inserted itself.
    EXPECT_EQ(view->Oid(), over);
    EXPECT_EQ(view->Attribute(), row.bits);
    ASSERT_NE(view->Instance(), nullptr);
    EXPECT_EQ(view->Instance()->Oid(), row.activity);
    EXPECT_EQ(view->X(), row.x);
    EXPECT_EQ(view->Layout()->Height(), row.height);
    EXPECT_EQ(view->Layout()->NoteWidth(), 5);  // the footnote always
    // With bit 8 the count is 2, not 3: the two statements of the overriding state replace the
    // inherited one instead of being added to it.
    EXPECT_EQ(view->EntryActions()->Count(), row.entries);
    EXPECT_EQ(view->ExitActions()->Count(), row.bits & 16 ? 1 : 0);
    EXPECT_EQ(view->Comment()->Lines(), (Lines{row.comment}));
    EXPECT_EQ(kernel::testing::RecordIds(db.Handle1(), db.Handle2()).size(), records);
  }
  Owned<TtqlBChartNode> view = MakeOwned<TtqlBChartNode>(&db);
  // A null override is accepted and leaves a new view without an object id.
  view->ApplyOverrides(nullptr);
  EXPECT_EQ(view->Oid(), NullOid);
}

// A signal with a name is written by that name after "when". The actual parameter below is never
// linked to a parameter, so there is nothing to name and a question mark is written.
TEST_F(WriterChartTest, SignalTriggersByWhatTheSignalIs) {
  const TOID s = State(cls, "S");
  const TOID sig = Var<TState>(cls, "sig", "", {}, 11);
  Owned<TAParameter> unnamed = MakeOwned<TAParameter>(&db);
  unnamed->Insert();
  struct Row {
    TOID signal;
    const char* line;
  };
  const Row rows[] = {
      {sig, "    transition T from S to S when sig;\n"},
      {unnamed->Oid(), "    transition T from S to S when ?;\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    const TOID t = Transition(cls, "T", " T", s, s);
    Change<TTransition>(t, [&](TTransition& x) { x.Signal()->SetTarget(row.signal); });
    const std::string chart = Chart();
    EXPECT_NE(chart.find(row.line), std::string::npos) << chart;
    // Takes the transition out of the chart again, so the text of the next row holds only its own
    // T.
    Change<TActiveDynObjectClass>(cls, [&](TActiveDynObjectClass& c) { c.Chart()->Transitions()->RemoveOID(t); });
  }
}

// The environment's chart scope names the chart's states, actions and triggers as the class does.
TEST_F(WriterChartTest, TheEnvironmentsChartScopeNamesAsTheClassDoes) {
  const TOID b = NewClass("B", "CEGI");
  Var<TParameter>(b, "k");
  const TOID s = State(cls, "S");
  Change<TBChartNode>(s, [&](TBChartNode& n) {
    n.Activity()->SetTarget(Activity(cls, "a", b, {{"k", "c"}}));
    // The if statement brings in a nested statement and a condition, so names below the top level
    // of the actions are compared too.
    Statements(cls, n.EntryActions(), "x := c; if g > 0 then x := 2; end if;");
  });
  const TOID t = Transition(cls, "T", " T", s, s);
  Change<TTransition>(t, [&](TTransition& x) {
    x.SetWhenOid(Expr(cls, "x > c"));
    x.SetGuardOid(Expr(cls, "g"));
    Statements(cls, x.Actions(), "c := x;");
  });
  // The text written without a chart scope is the reference; the same class is then written with
  // one and must match it in full.
  const std::string plain = Write(cls);
  TideChartScopes chartScopes;
  TStringsTextWriter writer;
  WriteClassText(&db, cls, writer, ClassWriterContext{&scopes, {}, nullptr, &chartScopes});
  EXPECT_EQ(Joined(writer.Lines()), plain);
  // Equality alone would also hold if both texts named the activity wrongly, so one line is
  // checked against its literal form.
  EXPECT_NE(plain.find("    state S do B(k=c)\n"), std::string::npos) << plain;
}

}  // namespace
}  // namespace tq::testing
