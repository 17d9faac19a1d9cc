// The kind conversions of a class: continuous to hybrid and back with its equations, local class
// and chart; a global activity class copied in and left as it was; name clashes; what must be
// refused (the base's records as they were each time); a composite class made a block diagram.
#include <algorithm>
#include <functional>

#include <tq/base/kernel_testing.h>
#include <tq/base/temp_level.h>
#include <tq/lang/ambient.h>
#include <tq/model/chart_services.h>
#include <tq/model/class_varproc.h>
#include <tq/model/element_ids.h>
#include <tq/model/ide_var.h>
#include <tq/model/statements.h>
#include <tq/project/lib_dev_class.h>
#include <tq/testing/record_snapshot.h>
#include <tq/testing/trees.h>
#include <tq/translate/alg_function.h>
#include <tq/translate/class_scopes.h>
#include <tq/translate/equation_section.h>
#include <tq/translate/fun_compiler.h>

#include "declaring_fixture.h"

namespace tq::testing {
namespace {

// Builds small classes in the fixture's database, converts them between continuous, hybrid and
// block diagram, and checks both the reloaded objects and the raw records. The helpers declare
// elements, compile equation or function text and read it back, so a test can compare a class's
// written equations before and after a conversion. Because helpers change records through
// separately loaded objects, tests load a class again by its id before they convert it or look at
// its lists. Refusals are judged by comparing snapshots of the whole database. All equation
// sections of one test share the same scopes member.
class ConversionTest : public DeclaringTest {
 protected:
  // The section of cls compiled from the lines; the message on failure.
  void Compile(TideADOClass& cls, const TStrings& lines) {
    // CompileText returns -1 when every line was accepted, so any other value fails with the
    // compiler's message. The ASSERT leaves only this helper; the calling test runs on.
    TideContinuous section(db.get(), cls.Oid(), sectionScopes);
    std::string message;
    ASSERT_EQ(section.CompileText(lines, message), -1) << message;
  }
  // The initial-value lines of the class at id.
  TStrings Initials(TOID id) {
    TideContinuous section(db.get(), id, sectionScopes);
    return section.GetInitialText();
  }
  // The own equation lines of the class at id as its section writes them.
  TStrings Equations(TOID id) {
    TideContinuous section(db.get(), id, sectionScopes);
    return section.GetText();
  }
  // Keeps the order of the list, so comparing the result with a vector checks positions as well as
  // names.
  std::vector<std::string> Names(d_List* list) {
    std::vector<std::string> out;
    for (TOID id : ElementIds(list)) out.push_back(FetchSchemaAs<TNamedObject>(db.get(), id)->NameText());
    return out;
  }
  // Nodes come in the order of the chart's list. In a chart made by NewClassWithChart index 0 is
  // the initial node and index 1 the state, which is why callers take Nodes(...)[1]. The objects
  // are loaded separately from the chart, so a change to one needs its own Update.
  std::vector<Owned<TBChartNode>> Nodes(TideADOClass& cls) {
    std::vector<Owned<TBChartNode>> out;
    for (TOID id : ElementIds(cls.Chart()->NL())) out.push_back(FetchSchemaAs<TBChartNode>(db.get(), id));
    return out;
  }
  // True when the class check finds nothing.
  bool Passes(TOID id) {
    // Both halves are needed: an item reported while Check still returns true counts as a failure
    // here.
    TErrorList items;
    return Load(id)->Check(items) && items.empty();
  }
  // A continuous class x' = -k*x, y = 2*x with parameter k and states x, y.
  Owned<TideADOClass> Oscillating(const std::string& name) {
    // The variables are declared before the text is compiled, since the lines name them. Of the
    // three lines only two are equations; the last fills the list of unknowns. The class is loaded
    // afresh at the end so that the caller sees what was stored.
    Owned<TideADOClass> c = AddClass(name);
    Declare(*c, TParameter::StaticClass(), {"k : double := 2;"});
    Declare(*c, TState::StaticClass(), {"x : double := 1;", "y : double;"});
    Compile(*c, {"x' = -k*x;", "y = 2*x;", "unknown x, y;"});
    return Load(c->Oid());
  }
  // A hybrid class: initial node, a state whose activity is of cls with the actual parameters given
  // as (parameter, integer value), and the transition between them.
  Owned<TideADOClass> HybridWith(const std::string& name, TideADOClass* cls,
                                 const std::vector<std::pair<TOID, int>>& actuals = {}) {
    // With a null cls the state keeps no activity, which gives the plainest hybrid class: two
    // nodes and one transition.
    Owned<TideADOClass> h = TideADOClass::NewClassWithChart(db.get(), true);
    h->SetNameText(name);
    h->Update();
    db->CL()->Append(h.get());
    if (cls != nullptr) {
      Owned<TtqActiveDynObject> activity = TtqActiveDynObject::CreateForClass(cls);
      for (auto [parameter, value] : actuals) {
        // The value is inserted before the actual parameter that holds its id, and the actual
        // parameter before it is appended to the activity's list.
        Owned<TExpression> v = Own(MakeInt(db.get(), value));
        v->Insert();
        Owned<TAParameter> a = MakeOwned<TAParameter>(db.get());
        a->Parameter()->SetTarget(parameter);
        a->SetValueOid(v->Oid());
        a->Insert();
        activity->ActualParams()->Append(a.get());
      }
      // Takes the state out of the temporary vector; the other node object is released at the end
      // of the statement, while its record stays in the database.
      Owned<TBChartNode> state = std::move(Nodes(*h)[1]);
      state->Activity()->SetTarget(activity->Oid());
      state->Update();
    }
    return Load(h->Oid());
  }
  // A function of cls compiled from its text (one line); its id.
  TOID AddFunction(TideADOClass& cls, const std::string& name, const std::string& text) {
    // The function is stored and listed in the class before the compiler gets it, marked as not
    // compiled until then. EXPECT is used because ASSERT cannot stand in a function that returns a
    // value.
    Owned<TideAlgFunction> f = MakeOwned<TideAlgFunction>(db.get());
    f->SetNameText(name);
    f->SetAttribute(static_cast<std::int32_t>(TFunction::NotCompiledMark));
    f->Insert();
    cls.Functions()->Append(f.get());
    TFunCompiler compiler(&cls, f.get());
    TStrings lines{text};
    std::string message;
    EXPECT_EQ(compiler.Compile(lines, message), -1) << message;
    return f->Oid();
  }
  std::string ValueText(TOID variable, TideADOClass& in) {
    Owned<TVariable> v = FetchSchemaAs<TVariable>(db.get(), variable);
    TideClassVarProc scope(in);
    VarProcessorScope current(&scope);
    Owned<TExpression> value = OwnedCast<TExpression>(db->LoadOwned(v->InitOid()));
    return value ? value->AsText() : "<none>";
  }
  // Gives the first element with that name, or NullOid when there is none, so a caller expecting
  // an element must not rely on a failure here.
  TOID IdOf(d_List* list, const std::string& name) {
    for (TOID id : ElementIds(list))
      if (FetchSchemaAs<TNamedObject>(db.get(), id)->NameText() == name) return id;
    return NullOid;
  }
  Owned<TideADOClass> LocalOf(TideADOClass& owner, const std::string& name) {
    Owned<TideADOClass> l = AddLocal(owner, name);
    return Load(l->Oid());
  }

  // A state of the chart: "S" at (80,80) of 20x40.
  Owned<TBChartNode> AppendChartNodeForTest(TBehavChart& chart) {
    Owned<TBChartNode> n = MakeOwned<TBChartNode>(db.get());
    n->SetNameText("S");
    n->SetKindCode("O");
    n->Insert();
    chart.NL()->Append(n.get());
    return n;
  }
  // List positions count from 1, as GetOIDAt(1) for the first element shows, so a result above 0
  // means the id is in the list.
  bool Listed(d_List* list, TOID id) { return list->IndexOfOID(id) > 0; }

  TideClassScopes sectionScopes;
  // A member, so that it lasts for the whole test body: the expected texts write derivatives with
  // primes, such as x''.
  DerivAsPrimeScope primes{true};
};

TEST_F(ConversionTest, ContinuousToHybridAndBackKeepsTheEquations) {
  Owned<TideADOClass> c = Oscillating("Osc");
  // Taken before any conversion, these lines are the reference for the local class on the way out
  // and for the class itself on the way back.
  const TStrings equations = Equations(c->Oid());
  ASSERT_EQ(equations.size(), 2u);
  // Counted once the class is complete, so that the final comparison covers just the two
  // conversions.
  const std::size_t before = Records();

  ASSERT_TRUE(c->ConvertToHybrid());
  Owned<TideADOClass> h = Load(c->Oid());
  EXPECT_TRUE(h->IsHybrid());
  EXPECT_EQ(h->Equations()->EquationList()->Count(), 0);
  EXPECT_EQ(h->Equations()->Unknowns()->Count(), 0);
  ASSERT_EQ(h->LocalClasses()->Count(), 1);
  Owned<TideADOClass> local = Load(h->LocalClasses()->GetOIDAt(1));
  EXPECT_EQ(local->NameText(), "Локальный_класс_1");
  // Only the first four letters of the kind code are compared; what follows them is left open.
  EXPECT_EQ(local->KindCode().substr(0, 4), "CELI");
  EXPECT_EQ(local->Owner()->GetTarget(), h->Oid());
  EXPECT_EQ(Equations(local->Oid()), equations) << "the same lines, still naming the class's variables";
  EXPECT_EQ(Names(local->Equations()->Unknowns()), (std::vector<std::string>{"x", "y"}));

  std::vector<Owned<TBChartNode>> nodes = Nodes(*h);
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(h->Chart()->InitialNode()->GetTarget(), nodes[0]->Oid());
  // Gathers name, kind, layout and label position into one value, so that a single comparison
  // covers a node. Height comes before width, in the initializers below as well.
  struct Box {
    std::string name, kind;
    int left, top, height, width, labelX, labelY;
    bool operator==(const Box&) const = default;
  };
  auto box = [](TBChartNode& n) {
    return Box{n.NameText(),         n.KindCode(),        n.Layout()->X(), n.Layout()->Y(),
               n.Layout()->Height(), n.Layout()->Width(), n.X(),           n.Y()};
  };
  // The initial node starts at 20 and is 20 wide, so it ends at 40; the state starts at 80 and is
  // 40 wide. Both have top 80 and height 20, which puts them in one row with a gap of 40.
  EXPECT_EQ(box(*nodes[0]), (Box{"", "I", 20, 80, 20, 20, 0, 0}));
  EXPECT_EQ(box(*nodes[1]), (Box{"S1", "O", 80, 80, 20, 40, 0, -15}));
  Owned<TtqActiveDynObject> activity = FetchSchemaAs<TtqActiveDynObject>(db.get(), nodes[1]->Activity()->GetTarget());
  EXPECT_EQ(activity->ClassRef()->GetTarget(), local->Oid());
  ASSERT_EQ(h->Chart()->Transitions()->Count(), 1);
  Owned<TTransition> t = FetchSchemaAs<TTransition>(db.get(), h->Chart()->Transitions()->GetOIDAt(1));
  EXPECT_EQ(t->FromNode()->GetTarget(), nodes[0]->Oid());
  EXPECT_EQ(t->ToNode()->GetTarget(), nodes[1]->Oid());
  EXPECT_TRUE(Passes(h->Oid()));

  ASSERT_TRUE(h->CanConvertToContinuous());
  // The set holds the ids of classes used as superclasses. With the class's own id in it the
  // answer is no; the next line passes a set with a different id and gets yes, so it is membership
  // that decides, not a set that isn't empty.
  EXPECT_FALSE(h->CanConvertToContinuous(std::set<TOID>{h->Oid()})) << "a class named as superclass";
  EXPECT_TRUE(h->CanConvertToContinuous(std::set<TOID>{c->Oid() + 1000}));
  ASSERT_TRUE(h->ConvertToContinuous());
  Owned<TideADOClass> back = Load(c->Oid());
  EXPECT_TRUE(back->IsContinuous());
  EXPECT_EQ(Equations(back->Oid()), equations);
  EXPECT_EQ(Names(back->Equations()->Unknowns()), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(back->Chart()->NL()->Count(), 0);
  EXPECT_EQ(back->Chart()->Transitions()->Count(), 0);
  EXPECT_EQ(back->LocalClasses()->Count(), 0);
  // The lists hold exactly the names declared at the start: the equations are bound to the class's
  // own variables again and no renamed duplicates have appeared.
  EXPECT_EQ(Names(back->PL()), (std::vector<std::string>{"k"}));
  EXPECT_EQ(Names(back->SL()), (std::vector<std::string>{"x", "y"}));
  EXPECT_FALSE(Stored(local->Oid()));
  EXPECT_FALSE(Stored(activity->Oid()));
  EXPECT_TRUE(Passes(back->Oid()));
  EXPECT_EQ(Records(), before) << "the round trip leaves no record behind";
}

TEST_F(ConversionTest, AContinuousClassWithoutEquationsGetsTheChartAlone) {
  Owned<TideADOClass> c = AddClass("Empty");
  ASSERT_TRUE(c->ConvertToHybrid());
  Owned<TideADOClass> h = Load(c->Oid());
  EXPECT_TRUE(h->IsHybrid());
  EXPECT_EQ(h->LocalClasses()->Count(), 0);
  std::vector<Owned<TBChartNode>> nodes = Nodes(*h);
  ASSERT_EQ(nodes.size(), 2u);
  // With no equations to move, no local class is made and the state is left without an activity.
  EXPECT_TRUE(OidIsNull(nodes[1]->Activity()->GetTarget()));
  EXPECT_EQ(h->Chart()->Transitions()->Count(), 1);
  EXPECT_TRUE(Passes(h->Oid()));
  // Back again: the state had no activity, and the chart still goes.
  ASSERT_TRUE(h->ConvertToContinuous());
  EXPECT_EQ(Load(c->Oid())->Chart()->NL()->Count(), 0);
  EXPECT_EQ(Load(c->Oid())->Chart()->Transitions()->Count(), 0);
}

TEST_F(ConversionTest, AClassUnderTheRootBecomesHybridButNotContinuousAgain) {
  db->SetSearchFolders(std::filesystem::path(TQ_LIBRARY_BASE).parent_path().string());
  const TOID root = db->FindRootClassOid();
  ASSERT_TRUE(OidIsAssigned(root));
  // The third argument names the superclass, here the root class found in the library base.
  Owned<TideADOClass> c = AddClass("Under", true, root);
  EXPECT_TRUE(c->DerivesFromRoot());
  ASSERT_TRUE(c->ConvertToHybrid());
  Owned<TideADOClass> h = Load(c->Oid());
  EXPECT_TRUE(h->IsHybrid());
  EXPECT_EQ(h->Reference()->GetTarget(), root) << "the superclass stays";
  // Taken after the successful conversion to hybrid, so it isolates the refusal. Both the question
  // and the attempt run before the next snapshot, so neither may write anything.
  const RecordSnapshot records = SnapshotRecords(*db);
  EXPECT_FALSE(h->CanConvertToContinuous());
  EXPECT_FALSE(h->ConvertToContinuous());
  EXPECT_EQ(SnapshotRecords(*db), records);
}

TEST_F(ConversionTest, RefusalsLeaveEveryRecordAsItWas) {
  enum To { Continuous, Hybrid, BlockDiagram };
  // The build function runs only when the loop reaches its case. All cases build in the same
  // database and earlier classes remain there, so the class names differ from case to case.
  struct Case {
    const char* name;
    To to;
    std::function<Owned<TideADOClass>()> build;
  };
  const std::vector<Case> cases = {
      {"a hybrid class that another class names as its superclass", Continuous,
       [&] {
         Owned<TideADOClass> h = HybridWith("Base", nullptr);
         // The returned object is dropped at once; the stored class, which names h as its
         // superclass, is what causes the refusal.
         AddClass("Derived", true, h->Oid());
         return h;
       }},
      {"a state with entry actions", Continuous,
       [&] {
         Owned<TideADOClass> h = HybridWith("Entry", nullptr);
         Owned<TBChartNode> state = std::move(Nodes(*h)[1]);
         Owned<TComment> stm = MakeOwned<TComment>(db.get());
         // One statement in the list is enough for a refusal; the case needs no action with an
         // effect.
         stm->Insert();
         state->EntryActions()->Append(stm.get());
         return h;
       }},
      {"a transition with a guard", Continuous,
       [&] {
         Owned<TideADOClass> h = HybridWith("Guarded", nullptr);
         Owned<TTransition> t = FetchSchemaAs<TTransition>(db.get(), h->Chart()->Transitions()->GetOIDAt(1));
         // Even a guard that is the literal true prevents the conversion, so it is the presence of
         // a guard that counts, not its value.
         Owned<TExpression> guard = Own(MakeLiteral(db.get(), booleanET, "true"));
         guard->Insert();
         t->SetGuardOid(guard->Oid());
         t->Update();
         return h;
       }},
      {"a second transition", Continuous,
       [&] {
         Owned<TideADOClass> h = HybridWith("Twice", nullptr);
         std::vector<Owned<TBChartNode>> nodes = Nodes(*h);
         // Runs from the state back to the initial node, beside the transition the chart already
         // has, which makes two.
         chartServices().NewModelTransition(*h->Chart(), *nodes[1], *nodes[0]);
         return h;
       }},
      {"an activity class that is hybrid", Continuous,
       [&] {
         Owned<TideADOClass> inner = TideADOClass::NewClassWithChart(db.get(), true);
         return HybridWith("OfHybrid", inner.get());
       }},
      {"an activity class with an input, which has no place in the converted class", Continuous,
       [&] {
         Owned<TideADOClass> h = HybridWith("WithInput", nullptr);
         Owned<TideADOClass> local = LocalOf(*h, "Act");
         AddInput(*local, "u");
         Owned<TtqActiveDynObject> activity = TtqActiveDynObject::CreateForClass(local.get());
         Owned<TBChartNode> state = std::move(Nodes(*h)[1]);
         state->Activity()->SetTarget(activity->Oid());
         state->Update();
         return h;
       }},
      {"an activity class with a local class of its own", Continuous,
       [&] {
         Owned<TideADOClass> global = AddClass("Outer");
         AddLocal(*global, "Inner");
         // Loaded again so that the class includes its new local class. The temporary lives until
         // the whole call has finished, so the raw pointer stays valid inside HybridWith.
         return HybridWith("WithLocal", Load(global->Oid()).get());
       }},
      {"an activity class whose superclass is not the root", Continuous,
       [&] {
         Owned<TideADOClass> top = AddClass("Top");
         Owned<TideADOClass> sub = AddClass("Sub", true, top->Oid());
         return HybridWith("OfSub", sub.get());
       }},
      {"an activity whose actual parameter sets no parameter of its class", Continuous,
       [&] {
         Owned<TideADOClass> other = AddClass("Other");
         // The parameter belongs to Other while the activity is of Act2, so its id matches nothing
         // in the activity class's parameter list.
         const TOID foreign = AddParam(*other, "p");
         Owned<TideADOClass> act = AddClass("Act2");
         return HybridWith("Foreign", act.get(), {{foreign, 1}});
       }},
      {"a continuous class made continuous", Continuous, [&] { return AddClass("Already"); }},
      {"a hybrid class made hybrid", Hybrid, [&] { return HybridWith("AlreadyH", nullptr); }},
      {"a class whose superclass is not the root made hybrid", Hybrid,
       [&] {
         Owned<TideADOClass> top = AddClass("Top2");
         return AddClass("Sub2", true, top->Oid());
       }},
      {"a hybrid class with two states made a block diagram", BlockDiagram,
       [&] {
         Owned<TideADOClass> h = HybridWith("Two", nullptr);
         // The class is made composite first, so that the refusal comes from the chart's contents
         // and not from the class being elementary, which is a case of its own below.
         h->SetComposite(true);
         h->Update();
         return h;
       }},
      {"a continuous composite class with equations made a block diagram", BlockDiagram,
       [&] {
         Owned<TideADOClass> c = Oscillating("Eq");
         c->SetComposite(true);
         c->Update();
         return c;
       }},
      {"an elementary class made a block diagram", BlockDiagram, [&] { return AddClass("Plain"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Owned<TideADOClass> cls = c.build();
    // The builders change nodes, lists and activities through other objects, so the conversion
    // starts from a freshly read class. The snapshot follows, once everything is built.
    cls = Load(cls->Oid());
    const RecordSnapshot records = SnapshotRecords(*db);
    const std::string options = cls->GetOptions();
    // Starts as true, so a case whose conversion was never called would fail the check below.
    bool converted = true;
    switch (c.to) {
      case Continuous: converted = cls->ConvertToContinuous(); break;
      case Hybrid: converted = cls->ConvertToHybrid(); break;
      case BlockDiagram: converted = cls->ConvertToBlockDiagram(); break;
    }
    EXPECT_FALSE(converted);
    EXPECT_EQ(SnapshotRecords(*db), records);
    // Covers the object in memory as well as the records: a refused conversion must not leave
    // changed options behind. The depth check after it requires that no temporary level stays
    // open.
    EXPECT_EQ(cls->GetOptions(), options);
    EXPECT_EQ(db->Levels().Depth(), 0u);
  }
}

TEST_F(ConversionTest, AGlobalActivityClassIsCopiedInAndStaysAsItWas) {
  Owned<TideADOClass> g = AddClass("G");
  Declare(*g, TParameter::StaticClass(), {"p : double := 1;"});
  Declare(*g, TState::StaticClass(), {"x : double := 0;"});
  AddFunction(*g, "twice", "function twice(in a: double) return double is begin return 2*a; end twice;");
  // Of the second order: the section keeps an initial value for x'.
  Compile(*g, {"x'' = -p*twice(x);", "unknown x;"});
  g = Load(g->Oid());
  ASSERT_EQ(Equations(g->Oid()), TStrings{"  x'' = -p*twice(x);"});
  // A second-order equation needs two starting values. The one for x is in its declaration, so a
  // single entry for x' is left to the section.
  ASSERT_EQ(g->Equations()->Initials()->Count(), 1);
  // The records of G: the class, its lists' elements and its equation lines.
  std::vector<TOID> ofG{g->Oid(),
                        g->PL()->Oid(),
                        g->SL()->Oid(),
                        g->Functions()->Oid(),
                        g->Equations()->Oid(),
                        g->Equations()->EquationList()->Oid()};
  for (d_List* list : {g->PL(), g->SL(), g->Functions(), g->Equations()->EquationList(), g->Equations()->Unknowns(),
                       g->Equations()->Initials()})
    for (TOID id : ElementIds(list)) ofG.push_back(id);
  const RecordSnapshot before = SnapshotRecords(*db);

  // The hybrid class has a parameter p and a function twice of its own: the copies arrive renamed.
  Owned<TideADOClass> h = HybridWith("H", g.get(), {{g->PL()->GetOIDAt(1), 5}});
  Declare(*h, TParameter::StaticClass(), {"p : double := 7;"});
  AddFunction(*h, "twice", "function twice(in a: double) return double is begin return a + a; end twice;");
  h = Load(h->Oid());
  ASSERT_TRUE(h->CanConvertToContinuous());
  ASSERT_TRUE(h->ConvertToContinuous());

  h = Load(h->Oid());
  EXPECT_TRUE(h->IsContinuous());
  // A name already taken gets the activity class's name and an underscore in front: p becomes G_p
  // and twice becomes G_twice. The state x meets no namesake in H and keeps its name.
  EXPECT_EQ(Names(h->PL()), (std::vector<std::string>{"p", "G_p"}));
  EXPECT_EQ(Names(h->SL()), (std::vector<std::string>{"x"}));
  EXPECT_EQ(Names(h->Functions()), (std::vector<std::string>{"twice", "G_twice"}));
  EXPECT_EQ(Equations(h->Oid()), TStrings{"  x'' = -G_p*G_twice(x);"}) << "bound to the moved copies";
  EXPECT_EQ(Initials(h->Oid()), Initials(g->Oid())) << "the initial values came along";
  EXPECT_EQ(h->Equations()->Initials()->Count(), 1);
  EXPECT_EQ(ValueText(IdOf(h->PL(), "G_p"), *h), "5") << "the actual parameter's value";
  EXPECT_EQ(ValueText(IdOf(h->PL(), "p"), *h), "7");
  for (TOID id : ElementIds(h->PL())) EXPECT_EQ(std::count(ofG.begin(), ofG.end(), id), 0) << "a copy, not G's own";
  EXPECT_TRUE(Passes(h->Oid()));

  const RecordSnapshot after = SnapshotRecords(*db);
  for (TOID id : ofG) {
    // Checked before at(), which would throw for a missing id. The comparison goes record by
    // record, since the database as a whole has changed with H.
    ASSERT_TRUE(after.count(id)) << id;
    EXPECT_EQ(after.at(id), before.at(id)) << "G's record " << id << " is as it was";
  }
  EXPECT_EQ(Equations(g->Oid()), TStrings{"  x'' = -p*twice(x);"});
  EXPECT_TRUE(Passes(g->Oid()));
  // No library copy is left behind, listed or not.
  for (TOID id : kernel::ListTQBObjIds(db->Handle1(), db->Handle2())) {
    if ((db->GetKind(id) & 0x7F) != kinds::UserObject) continue;
    const ClassInfo* cls = db->ClassOfOid(id);
    if (cls == nullptr || !cls->InheritsFrom(&TActiveDynObjectClass::StaticClass())) continue;
    EXPECT_TRUE(id == g->Oid() || id == h->Oid()) << "class " << FetchSchemaAs<TNamedObject>(db.get(), id)->NameText();
  }
}

TEST_F(ConversionTest, ALocalActivityMovesItsConstantsAndNamesStayFree) {
  Owned<TideADOClass> h = HybridWith("H", nullptr);
  // Both z and L_z are taken beforehand. The local state z clashes, its first substitute L_z
  // clashes too, and so it arrives as L_z_2.
  Declare(*h, TState::StaticClass(), {"z : double;", "L_z : double;"});
  Owned<TideADOClass> l = LocalOf(*h, "L");
  Declare(*l, TParameter::StaticClass(), {"k : double := 3;"});
  Declare(*l, TConstant::StaticClass(), {"c : double := 4;"});
  Declare(*l, TState::StaticClass(), {"z : double := 1;"});
  Compile(*l, {"z' = -k*c*z;", "unknown z;"});
  Owned<TtqActiveDynObject> activity = TtqActiveDynObject::CreateForClass(l.get());
  Owned<TBChartNode> state = std::move(Nodes(*h)[1]);
  state->Activity()->SetTarget(activity->Oid());
  state->Update();

  h = Load(h->Oid());
  ASSERT_TRUE(h->ConvertToContinuous());
  h = Load(h->Oid());
  EXPECT_EQ(Names(h->SL()), (std::vector<std::string>{"z", "L_z", "L_z_2"})) << "L_z is taken too";
  EXPECT_EQ(Names(h->PL()), (std::vector<std::string>{"k"}));
  EXPECT_EQ(Names(h->CL()), (std::vector<std::string>{"c"})) << "the constant the equation uses stays";
  EXPECT_EQ(Equations(h->Oid()), TStrings{"  L_z_2' = -k*c*L_z_2;"});
  EXPECT_EQ(h->LocalClasses()->Count(), 0);
  // Unlike a global activity class, the local one is used up by the conversion: its record goes,
  // and so does the activity's.
  EXPECT_FALSE(Stored(l->Oid()));
  EXPECT_FALSE(Stored(activity->Oid()));
}

TEST_F(ConversionTest, ABlockDiagramKeepsTheLocalClassesInstancesUse) {
  for (bool used : {false, true}) {
    SCOPED_TRACE(used ? "used by an instance" : "used by nothing");
    Owned<TideADOClass> h = TideADOClass::NewClassWithChart(db.get(), true);
    h->SetNameText(used ? "Used" : "Unused");
    h->SetComposite(true);
    h->Update();
    db->CL()->Append(h.get());
    // One state, with an inner transition, whose activity is a local class.
    std::vector<Owned<TBChartNode>> nodes = Nodes(*h);
    // The chart that comes with the class has two nodes, and such a chart is refused for a block
    // diagram, so it is emptied and given a single state.
    chartServices().DeleteContents(*h->Chart());
    Owned<TBChartNode> only = AppendChartNodeForTest(*h->Chart());
    chartServices().NewModelTransition(*h->Chart(), *only, *only);
    Owned<TideADOClass> l = LocalOf(*h, "Act");
    Owned<TtqActiveDynObject> activity = TtqActiveDynObject::CreateForClass(l.get());
    only->Activity()->SetTarget(activity->Oid());
    only->Update();
    // The only difference between the two passes: an instance of the local class must keep that
    // class alive, although the activity that also used it is deleted in both.
    if (used) AddInstance(*h, "i", l->Oid());
    h = Load(h->Oid());
    ASSERT_TRUE(h->CanConvertToBlockDiagram());
    ASSERT_TRUE(h->ConvertToBlockDiagram());
    h = Load(h->Oid());
    EXPECT_TRUE(h->IsBlockDiagram());
    EXPECT_EQ(h->Chart()->NL()->Count(), 0);
    EXPECT_EQ(h->Chart()->Transitions()->Count(), 0) << "no transition is left between deleted nodes";
    EXPECT_FALSE(Stored(activity->Oid()));
    EXPECT_EQ(Stored(l->Oid()), used);
    EXPECT_EQ(h->LocalClasses()->Count(), used ? 1 : 0);
  }
  // A continuous composite class without equations only changes its letter.
  Owned<TideADOClass> c = AddClass("Plain");
  c->SetComposite(true);
  c->Update();
  ASSERT_TRUE(c->ConvertToBlockDiagram());
  EXPECT_TRUE(Load(c->Oid())->IsBlockDiagram());
}

TEST_F(ConversionTest, ALibraryCopyIsBoundToItsOwnElements) {
  Owned<TideADOClass> a = AddClass("A");
  Declare(*a, TConstant::StaticClass(), {"n : integer := 2;"});
  Declare(*a, TParameter::StaticClass(), {"b : double := n*2;", "m : integer := 3;"});
  Declare(*a, TState::StaticClass(), {"x : double := 1;", "v : vector[n];"});
  // A size given by an expression (as an older base or another writer may keep it): w is sized by m.
  const TOID w = Declare(*a, TState::StaticClass(), {"w : vector[2];"})[0];
  {
    Owned<TVariable> wv = FetchSchemaAs<TVariable>(db.get(), w);
    Owned<TVariable> m = FetchSchemaAs<TVariable>(db.get(), IdOf(a->PL(), "m"));
    // The old type record is deleted before the variable gets its new one, as nothing would refer
    // to it afterwards. The new type is inserted before its id is stored in w.
    db->DeleteObjectById(wv->TypeDefOid());
    TypeDefPtr sized = MakeTypeDef(db.get(), vectorET, 0, 1);
    sized->SetRowsExpr(MakeRef(db.get(), m.get()));
    sized->Insert();
    wv->SetTypeDefOid(sized->Oid());
    wv->Update();
  }
  AddFunction(*a, "f", "function f(in q: double) return double is begin return q*b; end f;");
  // The lengths fit the declared sizes: v has two entries for n = 2, and w has three for m = 3.
  Compile(*a, {"x' = -f(x);", "v = [x; 2*x];", "w = [x; x; x];", "unknown x, v, w;"});
  a = Load(a->Oid());
  const TStrings text = Equations(a->Oid());
  ASSERT_EQ(text.size(), 3u);
  const std::size_t classes = db->CL()->Count();

  Owned<TLibDevClass> copy = a->MakeLibraryCopy();
  EXPECT_EQ(copy->NameText(), "A");
  EXPECT_EQ(db->CL()->Count(), classes) << "listed nowhere";
  EXPECT_EQ(Equations(copy->Oid()), text);
  // The copy's b is computed from the copy's n, and its v is sized by it.
  Owned<TVariable> b = FetchSchemaAs<TVariable>(db.get(), IdOf(copy->PL(), "b"));
  Owned<TExpression> value = OwnedCast<TExpression>(db->LoadOwned(b->InitOid()));
  Owned<TVariable> ownN = FetchSchemaAs<TVariable>(db.get(), IdOf(copy->CL(), "n"));
  Owned<TVariable> theirN = FetchSchemaAs<TVariable>(db.get(), IdOf(a->CL(), "n"));
  // Equal text cannot show which n is meant, as both classes have one of that name. RefersTo tells
  // them apart, so the copy must refer to its own n and not to the one in A.
  EXPECT_TRUE(value->RefersTo(ownN.get()));
  EXPECT_FALSE(value->RefersTo(theirN.get()));
  Owned<TVariable> v = FetchSchemaAs<TVariable>(db.get(), IdOf(copy->SL(), "v"));
  EXPECT_EQ(TideVarProc::LoadTypeDef(db.get(), v->TypeDefOid())->Rows(), 2);
  Owned<TVariable> copyW = FetchSchemaAs<TVariable>(db.get(), IdOf(copy->SL(), "w"));
  TypeDefPtr size = TideVarProc::LoadTypeDef(db.get(), copyW->TypeDefOid());
  ASSERT_TRUE(size);
  // A negative row count stands for a size given by an expression and holds that expression's id
  // negated: a count of -57 would mean the expression with id 57. By contrast v above has the
  // plain count 2.
  ASSERT_LT(size->Rows(), 0);
  Owned<TExpression> rows = OwnedCast<TExpression>(db->LoadOwned(static_cast<TOID>(-size->Rows())));
  ASSERT_TRUE(rows);
  EXPECT_TRUE(rows->RefersTo(FetchSchemaAs<TVariable>(db.get(), IdOf(copy->PL(), "m")).get()));
  EXPECT_FALSE(rows->RefersTo(FetchSchemaAs<TVariable>(db.get(), IdOf(a->PL(), "m")).get()));
  for (TOID id : ElementIds(copy->Equations()->Unknowns()))
    EXPECT_TRUE(Listed(copy->SL(), id)) << "the declared unknowns are the copy's states";
  EXPECT_TRUE(Passes(copy->Oid()));
  EXPECT_EQ(Equations(a->Oid()), text);

  // A hybrid class's copy takes its chart: nodes and transition of its own, the initial node among them.
  Owned<TideADOClass> hybrid = HybridWith("Hy", nullptr);
  Owned<TLibDevClass> chartCopy = hybrid->MakeLibraryCopy();
  ASSERT_EQ(chartCopy->Chart()->NL()->Count(), 2);
  ASSERT_EQ(chartCopy->Chart()->Transitions()->Count(), 1);
  EXPECT_EQ(chartCopy->Chart()->InitialNode()->GetTarget(), chartCopy->Chart()->NL()->GetOIDAt(1));
  EXPECT_FALSE(Listed(hybrid->Chart()->NL(), chartCopy->Chart()->NL()->GetOIDAt(1)));
}

// Chart services whose transitions cannot be made: a conversion fails after it has written most
// of what it writes.
struct FailingTransitions : MinimalChartServices {
  // Throws whatever the arguments are; the other services are inherited. The exception must end
  // inside ConvertToHybrid, which is expected to return false.
  Owned<TTransition> NewModelTransition(TBehavChart&, TBChartNode&, TBChartNode&) override {
    throw TideException("no transition");
  }
};

TEST_F(ConversionTest, AFailureMidwayDropsEverythingTheConversionDid) {
  Owned<TideADOClass> c = Oscillating("Osc");
  const RecordSnapshot records = SnapshotRecords(*db);
  FailingTransitions failing;
  {
    // Replaces the chart services for this block only. The failing object is declared outside it
    // and so outlives the switch.
    SwitchScope<ChartServicesSwitch> services(&failing);
    EXPECT_FALSE(c->ConvertToHybrid());
  }
  // Deliberately the same object and not a newly loaded one: after the failure it must again show
  // the continuous class with its two equations.
  EXPECT_TRUE(c->IsContinuous()) << "the object is read again";
  EXPECT_EQ(c->Equations()->EquationList()->Count(), 2);
  EXPECT_EQ(SnapshotRecords(*db), records);
  EXPECT_EQ(db->Levels().Depth(), 0u);
}

}  // namespace
}  // namespace tq::testing
