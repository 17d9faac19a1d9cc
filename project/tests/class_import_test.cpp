// The class import between two real base files: values, functions, equations, local classes, charts
// and structures read again in the copy so that they name the copy's own elements; the classes a
// class builds on imported first; "$" names and reimports; failures that leave the project's records
// as they were and say why; the copies checked after the project was saved and opened again.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <tq/base/kernel_testing.h>
#include <tq/lang/varref.h>
#include <tq/model/class_varproc.h>
#include <tq/project/lib_dev_class.h>
#include <tq/project/recording_presenter.h>
#include <tq/translate/alg_stm_proc.h>

#include "import_fixture.h"

namespace tq::testing {
namespace {

TEST_F(ImportTest, AValueNamesTheCopyOfWhatItNamedAndAReimportCreatesNothing) {
  Owned<TideADOClass> k = NewClass(*lib, "K");
  Declare(*k, TParameter::StaticClass(), {"A : double := 1;", "B : double := A*2;"});
  d_Database& base = UseLibrary();
  Owned<TideADOClass> source = ClassNamed(base, "K");

  Owned<TideADOClass> copy = db->ImportClass(source.get(), &prompter);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->NameText(), "LIB.K");
  EXPECT_EQ(db->FindLibraryClassOid("LIB.K"), copy->Oid());
  EXPECT_EQ(db->CL()->Count(), 0) << "a library class goes into CCL only";
  EXPECT_TRUE(copy->Imported());
  EXPECT_TRUE(copy->IsLibraryClass());
  const TOID a = Named(copy->PL(), "A");
  ASSERT_TRUE(OidIsAssigned(a));
  Owned<TExpression> b = ValueOf(*db, Named(copy->PL(), "B"));
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->RefersTo(FetchSchemaAs<TVariable>(db.get(), a).get()));
  for (d_Object* target : Targets(*b)) EXPECT_EQ(target->Database(), db.get()) << "never an element of the library";

  const RecordSnapshot records = SnapshotRecords(*db);
  Owned<TideADOClass> again = db->ImportClass(source.get(), &prompter);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Oid(), copy->Oid());
  EXPECT_EQ(SnapshotRecords(*db), records) << "a reimport creates nothing";
  EXPECT_TRUE(prompter.boxes.empty());
  // A class of the project itself is its own answer.
  EXPECT_EQ(db->ImportClass(copy.get(), &prompter)->Oid(), copy->Oid());
}

// A continuous library class under a superclass of the library, with functions that call each
// other, equations and a local class; imported, saved, closed and opened again, every copy passes the
// class check and the library file is as it was.
TEST_F(ImportTest, AContinuousClassArrivesWithItsSuperclassFunctionsEquationsAndLocalClass) {
  Owned<TideADOClass> base = NewClass(*lib, "Base");
  Declare(*base, TParameter::StaticClass(), {"k : double := 2;"});
  Owned<TideADOClass> osc = NewClass(*lib, "Osc", "CEGI", base->Oid());
  Declare(*osc, TParameter::StaticClass(), {"A : double := 1;", "B : double := A*2 + 1;"});
  Declare(*osc, TState::StaticClass(), {"x : double := 1;", "y : double;"});
  // f and g call each other: g is declared first, f written, then g's own body.
  const TOID g =
      AddFunction(*lib, osc.get(), "g", {"function g(in q: double) return double is begin return q; end g;"});
  AddFunction(
      *lib, osc.get(), "f",
      {"function f(in q: double) return double is begin if q > 1 then return g(q - 1); end if; return q; end f;"});
  Recompile(
      *lib, osc.get(), g,
      {"function g(in q: double) return double is begin if q > 1 then return f(q / 2); end if; return q; end g;"});
  Compile(*osc, {"x' = -k*f(x);", "y = 2*x*B;", "unknown x, y;"});
  // One nobody compiled yet: it has no text, and comes as it is.
  Owned<TideAlgFunction> later = MakeOwned<TideAlgFunction>(lib.get());
  later->SetNameText("later");
  later->SetAttribute(static_cast<std::int32_t>(TFunction::NotCompiledMark));
  later->Insert();
  osc->Functions()->Append(later.get());
  Owned<TideADOClass> local = AddLocalClass(*osc, "L");
  Declare(*local, TParameter::StaticClass(), {"p : double := 3;"});
  Declare(*local, TState::StaticClass(), {"z : double := 1;"});
  Compile(*local, {"z' = -p*z;", "unknown z;"});
  d_Database& from = UseLibrary();
  TideClassScopes scopes;
  const TStrings theirEquations = TideContinuous(&from, ClassNamed(from, "Osc")->Oid(), scopes).GetText();

  Owned<TideADOClass> copy = db->ImportClass(ClassNamed(from, "Osc").get(), &prompter);
  ASSERT_TRUE(copy) << (prompter.boxes.empty() ? "" : prompter.boxes[0].text);
  const TOID super = db->FindLibraryClassOid("LIB.Base");
  ASSERT_TRUE(OidIsAssigned(super)) << "the superclass comes first, into CCL";
  EXPECT_EQ(copy->Reference()->GetTarget(), super);
  EXPECT_EQ(db->CCL()->Count(), 2);
  EXPECT_EQ(TideContinuous(db.get(), copy->Oid(), scopes).GetText(), theirEquations);
  // The local class is a local class of the copy, not an element of the project's lists.
  ASSERT_EQ(copy->LocalClasses()->Count(), 1);
  Owned<TideADOClass> copiedLocal = FetchSchemaAs<TideADOClass>(db.get(), copy->LocalClasses()->GetOIDAt(1));
  EXPECT_EQ(copiedLocal->NameText(), "L");
  EXPECT_EQ(copiedLocal->Owner()->GetTarget(), copy->Oid());
  EXPECT_FALSE(copiedLocal->Imported()) << "a local class is no class asked for";
  EXPECT_EQ(db->CCL()->IndexOfOID(copiedLocal->Oid()), 0);
  EXPECT_TRUE(OidIsAssigned(Named(copy->Functions(), "f")));
  EXPECT_TRUE(OidIsAssigned(Named(copy->Functions(), "g")));
  EXPECT_TRUE(FetchSchemaAs<TFunction>(db.get(), Named(copy->Functions(), "later"))->IsNotCompiled());

  Reopen();
  ASSERT_EQ(db->CCL()->Count(), 2);
  ExpectAllPass(db->CCL());
  Owned<TideADOClass> reopened = FetchSchemaAs<TideADOClass>(db.get(), db->FindLibraryClassOid("LIB.Osc"));
  ASSERT_TRUE(reopened);
  EXPECT_TRUE(Passes(*db, reopened->LocalClasses()->GetOIDAt(1)));
  EXPECT_EQ(TideContinuous(db.get(), reopened->Oid(), scopes).GetText(), theirEquations);
}

// A hybrid class whose state's activity is of a library class, with a guard on that activity's
// variable, an action and a transition triggered by the class's signal input.
class ChartImportTest : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    Owned<TideADOClass> act = NewClass(*lib, "Act");
    Declare(*act, TState::StaticClass(), {"v : double := 0;"});
    Compile(*act, {"v' = 1;", "unknown v;"});
    Owned<TideADOClass> hy = NewClass(*lib, "Hy", "HEGI");
    Declare(*hy, TInput::StaticClass(), {"sig : signal;"});
    Declare(*hy, TState::StaticClass(), {"n : double := 0;"});
    Owned<TBChartNode> s1 = Node(*hy, 2);
    Owned<TtqActiveDynObject> activity = TtqActiveDynObject::CreateForClass(act.get());
    // The activity sets the derivative of its class's state.
    TideClassVarProc actScope(*act);
    Owned<TAParameter> derivative = MakeOwned<TAParameter>(lib.get());
    derivative->Parameter()->SetTarget(Expr(*lib, &actScope, "v'"));
    derivative->SetValueOid(Expr(*lib, &actScope, "2"));
    derivative->Insert();
    activity->ActualParams()->Append(derivative.get());
    s1->Activity()->SetTarget(activity->Oid());
    s1->Update();
    Owned<TBChartNode> s2 = AddState(*hy, "S2", 160);
    TideBehavVarProc scope(*hy, hy->Chart());
    {
      Owned<TTransition> guarded = AddTransition(*hy, *s1, *s2);
      guarded->SetNameText("Up");
      scope.EnterState(s1.get());
      guarded->SetGuardOid(Expr(*lib, &scope, "S1.v > 1"));
      scope.LeaveState();
      guarded->Update();
    }
    {
      Owned<TTransition> triggered = AddTransition(*hy, *s2, *s1);
      triggered->SetNameText("Back");
      triggered->SetKindCode("OT  ");
      triggered->Signal()->SetTarget(Named(hy->IL(), "sig"));
      TAlgStmProc actions(&scope);
      ASSERT_TRUE(actions.ParseText(triggered->Actions(), "n := n + 1;")) << actions.Message();
      triggered->Update();
    }
    TAlgStmProc entry(&scope);
    ASSERT_TRUE(entry.ParseText(s2->EntryActions(), "n := 0;")) << entry.Message();
    // S2 runs a local class of Hy.
    Owned<TideADOClass> inner = AddLocalClass(*hy, "Sub");
    Owned<TtqActiveDynObject> local = TtqActiveDynObject::CreateForClass(inner.get());
    s2->Activity()->SetTarget(local->Oid());
    s2->Update();
  }
  // The text of a stored expression of the project in the scope.
  std::string Text(TVarProcessor& scope, TOID id) {
    VarProcessorScope current(&scope);
    return TExpression::LoadOwned(db.get(), id)->AsText();
  }
};

TEST_F(ChartImportTest, NodesTransitionsGuardsAndActionsNameTheCopysElements) {
  d_Database& from = UseLibrary();
  Owned<TideADOClass> copy = db->ImportClass(ClassNamed(from, "Hy").get(), &prompter);
  ASSERT_TRUE(copy) << (prompter.boxes.empty() ? "" : prompter.boxes[0].text);
  TBehavChart& chart = *copy->Chart();
  ASSERT_EQ(chart.NL()->Count(), 3);
  ASSERT_EQ(chart.Transitions()->Count(), 3);
  const std::vector<TOID> nodes = ElementIds(chart.NL());
  EXPECT_EQ(chart.InitialNode()->GetTarget(), nodes[0]);
  // The activity's class came first, as a library class.
  const TOID act = db->FindLibraryClassOid("LIB.Act");
  ASSERT_TRUE(OidIsAssigned(act));
  Owned<TBChartNode> s1 = Node(*copy, 2);
  Owned<TActiveDynObject> activity = FetchSchemaAs<TActiveDynObject>(db.get(), s1->Activity()->GetTarget());
  EXPECT_EQ(activity->ClassRef()->GetTarget(), act);
  // What the activity sets is the derivative of the copied class's state.
  ASSERT_EQ(activity->ActualParams()->Count(), 1);
  Owned<TAParameter> sets = FetchSchemaAs<TAParameter>(db.get(), activity->ActualParams()->GetOIDAt(1));
  Owned<TideADOClass> actCopy = FetchSchemaAs<TideADOClass>(db.get(), act);
  TideClassVarProc actScope(*actCopy);
  EXPECT_EQ(Text(actScope, sets->Parameter()->GetTarget()), "v'");
  Owned<TExpression> derivative = TExpression::LoadOwned(db.get(), sets->Parameter()->GetTarget());
  for (d_Object* target : Targets(*derivative)) EXPECT_EQ(target->Oid(), Named(actCopy->SL(), "v"));

  TideBehavVarProc scope(*copy, &chart);
  for (TOID id : ElementIds(chart.Transitions())) {
    Owned<TTransition> t = FetchSchemaAs<TTransition>(db.get(), id);
    SCOPED_TRACE(t->NameText());
    EXPECT_NE(std::find(nodes.begin(), nodes.end(), t->FromNode()->GetTarget()), nodes.end());
    EXPECT_NE(std::find(nodes.begin(), nodes.end(), t->ToNode()->GetTarget()), nodes.end());
    if (t->NameText() == "Up") {
      ASSERT_TRUE(OidIsAssigned(t->GuardOid()));
      EXPECT_EQ(Text(scope, t->GuardOid()), "S1.v>1");
      Owned<TExpression> guard = TExpression::LoadOwned(db.get(), t->GuardOid());
      for (d_Object* target : Targets(*guard)) EXPECT_EQ(target->Database(), db.get());
    }
    if (t->NameText() == "Back") {
      EXPECT_EQ(t->Signal()->GetTarget(), Named(copy->IL(), "sig"));
      EXPECT_EQ(t->Actions()->Count(), 1);
    }
  }
  Owned<TBChartNode> s2 = Node(*copy, 3);
  EXPECT_EQ(s2->EntryActions()->Count(), 1);
  // A local class's activity is of the copy's local class.
  ASSERT_EQ(copy->LocalClasses()->Count(), 1);
  EXPECT_EQ(FetchSchemaAs<TActiveDynObject>(db.get(), s2->Activity()->GetTarget())->ClassRef()->GetTarget(),
            copy->LocalClasses()->GetOIDAt(1));

  Reopen();
  ExpectAllPass(db->CCL());
}

TEST_F(ChartImportTest, ASignalTheCopyDoesNotKnowFailsTheWholeImportAndSaysWhy) {
  // Bad's transition is triggered by the signal input of Hy, which Bad does not have.
  Owned<TideADOClass> hy = ClassNamed(*lib, "Hy");
  Owned<TideADOClass> bad = NewClass(*lib, "Bad", "HEGI");
  Owned<TTransition> t = FetchSchemaAs<TTransition>(lib.get(), bad->Chart()->Transitions()->GetOIDAt(1));
  t->SetKindCode("IT  ");
  t->Signal()->SetTarget(Named(hy->IL(), "sig"));
  t->Update();
  d_Database& from = UseLibrary();
  const RecordSnapshot records = SnapshotRecords(*db);
  const TTQP::RootIds roots = db->CurrentRootIds();

  EXPECT_FALSE(db->ImportClass(ClassNamed(from, "Bad").get(), &prompter));
  EXPECT_EQ(SnapshotRecords(*db), records);
  EXPECT_EQ(db->CurrentRootIds(), roots);
  EXPECT_EQ(db->CCL()->Count(), 0);
  EXPECT_EQ(db->Levels().Depth(), 0u);
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_EQ(prompter.boxes[0],
            (RecordingNotice::Box{"error", "Ошибка", "Класс Bad не импортирован: Undeclared variable sig"}));
}

// A composite class of three instances linked in a chain: two of a class of the library, one of a
// class the library itself imported from another package ("OTHER.Gain" in its CCL).
class StructureImportTest : public ImportTest {
 protected:
  Owned<TideADOClass> Gain(const std::string& name, bool listed = true) {
    Owned<TideADOClass> c = NewClass(*lib, name);
    if (!listed) {
      lib->CL()->RemoveOID(c->Oid());
      lib->CCL()->Append(c.get());
    }
    Declare(*c, TInput::StaticClass(), {"u : double;"});
    Declare(*c, TOutput::StaticClass(), {"y : double;"});
    Declare(*c, TParameter::StaticClass(), {"g : double := 1;"});
    Compile(*c, {"y = g*u;", "unknown y;"});
    return FetchSchemaAs<TideADOClass>(lib.get(), c->Oid());
  }
  // A value of the parameter g for the instance, parsed in the owner's scope.
  void SetG(TideADOClass& owner, TOID instance, TideADOClass& cls, const std::string& value) {
    Owned<TDevInst> i = FetchSchemaAs<TDevInst>(lib.get(), instance);
    TideClassVarProc scope(owner);
    Owned<TAParameter> a = MakeOwned<TAParameter>(lib.get());
    a->Parameter()->SetTarget(Named(cls.PL(), "g"));
    a->SetValueOid(Expr(*lib, &scope, value));
    a->Insert();
    i->ActualParams()->Append(a.get());
  }
  void SetUp() override {
    ImportTest::SetUp();
    Owned<TideADOClass> gain = Gain("Gain");
    Owned<TideADOClass> other = Gain("OTHER.Gain", false);
    Owned<TideADOClass> chain = NewClass(*lib, "Chain", "CCGI");
    Declare(*chain, TParameter::StaticClass(), {"k : double := 3;"});
    Declare(*chain, TInput::StaticClass(), {"xin : double;"});
    Declare(*chain, TOutput::StaticClass(), {"xout : double;"});
    const TOID u = Named(gain->IL(), "u"), y = Named(gain->OL(), "y");
    const TOID ou = Named(other->IL(), "u"), oy = Named(other->OL(), "y");
    const TOID g1 = Instance(*chain, "g1", *gain, {u, y});
    const TOID g2 = Instance(*chain, "g2", *gain, {u, y});
    const TOID g3 = Instance(*chain, "g3", *other, {ou, oy});
    SetG(*chain, g1, *gain, "2*k");
    SetG(*chain, g3, *other, "k");
    AddLink(*chain, g1, y, g2, u, "L1");
    AddLink(*chain, g2, y, g3, ou, "L2");
    chain = FetchSchemaAs<TideADOClass>(lib.get(), chain->Oid());
    Compile(*chain, {"g1.u = xin;", "xout = g3.y;", "unknown xout;"});
  }
};

TEST_F(StructureImportTest, InstancesAndLinksNameTheImportedClassesAndTheirPorts) {
  d_Database& from = UseLibrary();
  Owned<TideADOClass> copy = db->ImportClass(ClassNamed(from, "Chain").get(), &prompter);
  ASSERT_TRUE(copy) << (prompter.boxes.empty() ? "" : prompter.boxes[0].text);
  const TOID gain = db->FindLibraryClassOid("LIB.Gain");
  const TOID other = db->FindLibraryClassOid("OTHER.Gain");
  ASSERT_TRUE(OidIsAssigned(gain));
  ASSERT_TRUE(OidIsAssigned(other)) << "a library class of the library keeps its package's name";
  EXPECT_EQ(db->CCL()->Count(), 3);
  Owned<TideADOClass> gainCopy = FetchSchemaAs<TideADOClass>(db.get(), gain);
  Owned<TideADOClass> otherCopy = FetchSchemaAs<TideADOClass>(db.get(), other);

  const std::vector<TOID> instances = ElementIds(copy->Structure()->Instances());
  ASSERT_EQ(instances.size(), 3u);
  const std::vector<TOID> classes{gain, gain, other};
  for (std::size_t i = 0; i < instances.size(); ++i) {
    Owned<TDevInst> inst = FetchSchemaAs<TDevInst>(db.get(), instances[i]);
    SCOPED_TRACE(inst->NameText());
    EXPECT_EQ(inst->ClassRef()->GetTarget(), classes[i]);
    TideADOClass& cls = i < 2 ? *gainCopy : *otherCopy;
    ASSERT_EQ(inst->Ports()->Count(), 2);
    for (TOID port : ElementIds(inst->Ports())) {
      const TOID classPort = FetchSchemaAs<TItfInst>(db.get(), port)->ClassPort()->GetTarget();
      EXPECT_TRUE(classPort == Named(cls.IL(), "u") || classPort == Named(cls.OL(), "y"));
    }
  }
  // The actual values name the copy's parameter k.
  TideClassVarProc scope(*copy);
  VarProcessorScope current(&scope);
  Owned<TDevInst> g1 = FetchSchemaAs<TDevInst>(db.get(), instances[0]);
  Owned<TAParameter> a = FetchSchemaAs<TAParameter>(db.get(), g1->ActualParams()->GetOIDAt(1));
  EXPECT_EQ(a->Parameter()->GetTarget(), Named(gainCopy->PL(), "g"));
  Owned<TExpression> value = TExpression::LoadOwned(db.get(), a->ValueOid());
  EXPECT_EQ(value->AsText(), "2*k");
  for (d_Object* target : Targets(*value)) EXPECT_EQ(target->Oid(), Named(copy->PL(), "k"));

  const std::vector<TOID> links = ElementIds(copy->Structure()->Links());
  ASSERT_EQ(links.size(), 2u);
  struct End {
    TOID instanceA, portA, instanceB, portB;
  };
  const End expected[] = {{instances[0], Named(gainCopy->OL(), "y"), instances[1], Named(gainCopy->IL(), "u")},
                          {instances[1], Named(gainCopy->OL(), "y"), instances[2], Named(otherCopy->IL(), "u")}};
  for (std::size_t i = 0; i < links.size(); ++i) {
    Owned<TLink> l = FetchSchemaAs<TLink>(db.get(), links[i]);
    EXPECT_EQ(l->InstanceA()->GetTarget(), expected[i].instanceA);
    EXPECT_EQ(l->PortA()->GetTarget(), expected[i].portA);
    EXPECT_EQ(l->InstanceB()->GetTarget(), expected[i].instanceB);
    EXPECT_EQ(l->PortB()->GetTarget(), expected[i].portB);
  }

  Reopen();
  ExpectAllPass(db->CCL());
}

TEST_F(ImportTest, ADollarNameAsksForAProjectClassAndFindsOneOfThatName) {
  NewClass(*lib, "$X");
  NewClass(*lib, "$Y");
  d_Database& from = UseLibrary();
  Owned<TideADOClass> own = AddClass("X");
  const std::size_t classes = db->CL()->Count();

  Owned<TideADOClass> x = db->ImportClass(ClassNamed(from, "$X").get(), &prompter);
  ASSERT_TRUE(x);
  EXPECT_EQ(x->Oid(), own->Oid());
  EXPECT_EQ(prompter.boxes, (std::vector<RecordingNotice::Box>{{"warning", "Внимание !", "Класс X уже существует"}}));
  EXPECT_EQ(db->CL()->Count(), classes);

  Owned<TideADOClass> y = db->ImportClass(ClassNamed(from, "$Y").get(), &prompter);
  ASSERT_TRUE(y);
  EXPECT_EQ(y->NameText(), "Y");
  EXPECT_EQ(db->FindClassOid("Y"), y->Oid()) << "an ordinary class of the project";
  EXPECT_EQ(db->CCL()->Count(), 0);
  EXPECT_TRUE(y->Imported());
  EXPECT_FALSE(y->IsLibraryClass());
  // The library's classes keep their names, in memory too (its objects are shared there).
  EXPECT_EQ(FetchSchemaAs<TNamedObject>(&from, ClassNamed(from, "$Y")->Oid())->NameText(), "$Y");
  Owned<d_Object> shared = from.FetchOwned(ClassNamed(from, "$Y")->Oid());
  EXPECT_EQ(static_cast<TNamedObject&>(*shared).NameText(), "$Y");
}

// A transition of a subclass's chart from a state of the inherited chart: the end is the node of
// that name in the imported superclass, never the library's node.
TEST_F(ImportTest, ATransitionFromAnInheritedStateEndsAtTheImportedSuperclasssNode) {
  Owned<TideADOClass> p = NewClass(*lib, "P", "HEGI");
  Owned<TideADOClass> q = NewClass(*lib, "Q", "CEGI", p->Oid());
  q->SetKindCode("HEGI");
  q->Update();
  Owned<TBChartNode> s2 = AddState(*q, "S2", 160);
  Owned<TBChartNode> inherited = Node(*p, 2);
  ASSERT_EQ(inherited->NameText(), "S1");
  AddTransition(*q, *inherited, *s2);
  // O's own S1 overrides the inherited one.
  Owned<TideADOClass> o = NewClass(*lib, "O", "CEGI", p->Oid());
  o->SetKindCode("HEGI");
  o->Update();
  Owned<TBChartNode> overriding = AddState(*o, "S1", 80);
  overriding->Reference()->SetTarget(inherited->Oid());
  overriding->Update();
  // R's transition leaves a state of a class R does not derive from: it cannot be re-bound.
  Owned<TideADOClass> r = NewClass(*lib, "R", "CEGI", p->Oid());
  r->SetKindCode("HEGI");
  r->Update();
  Owned<TideADOClass> stranger = NewClass(*lib, "Stranger", "HEGI");
  Owned<TBChartNode> away = AddState(*stranger, "S9", 160);
  Owned<TBChartNode> s3 = AddState(*r, "S3", 160);
  AddTransition(*r, *away, *s3);
  d_Database& from = UseLibrary();

  Owned<TideADOClass> copy = db->ImportClass(ClassNamed(from, "Q").get(), &prompter);
  ASSERT_TRUE(copy) << (prompter.boxes.empty() ? "" : prompter.boxes[0].text);
  Owned<TideADOClass> super = FetchSchemaAs<TideADOClass>(db.get(), db->FindLibraryClassOid("LIB.P"));
  ASSERT_TRUE(super);
  ASSERT_EQ(copy->Chart()->Transitions()->Count(), 1);
  Owned<TTransition> t = FetchSchemaAs<TTransition>(db.get(), copy->Chart()->Transitions()->GetOIDAt(1));
  EXPECT_EQ(t->FromNode()->GetTarget(), Named(super->Chart()->NL(), "S1"));
  EXPECT_EQ(t->ToNode()->GetTarget(), Named(copy->Chart()->NL(), "S2"));
  Owned<TideADOClass> oCopy = db->ImportClass(ClassNamed(from, "O").get(), &prompter);
  ASSERT_TRUE(oCopy);
  Owned<TBChartNode> own = FetchSchemaAs<TBChartNode>(db.get(), Named(oCopy->Chart()->NL(), "S1"));
  EXPECT_EQ(own->Reference()->GetTarget(), Named(super->Chart()->NL(), "S1"))
      << "an override of the copied superclass's";

  const RecordSnapshot records = SnapshotRecords(*db);
  EXPECT_FALSE(db->ImportClass(ClassNamed(from, "R").get(), &prompter));
  EXPECT_EQ(SnapshotRecords(*db), records);
  ASSERT_FALSE(prompter.boxes.empty());
  EXPECT_EQ(prompter.boxes.back().text, "Класс R не импортирован: Состояние перехода не найдено: S9");
}

// Imports that cannot be made leave the project's records and roots as they were and say why.
TEST_F(ImportTest, FailuresLeaveTheProjectAsItWasAndSayWhy) {
  Owned<TideADOClass> gone = NewClass(*lib, "Gone");
  NewClass(*lib, "Orphan", "CEGI", gone->Oid());
  lib->CL()->RemoveOID(gone->Oid());
  lib->DeleteObjectById(gone->Oid());
  Owned<TideADOClass> a = NewClass(*lib, "A");
  Owned<TideADOClass> b = NewClass(*lib, "B", "CEGI", a->Oid());
  a->Reference()->SetTarget(b->Oid());
  a->Update();
  // A chain one deeper than imports may nest.
  TOID below = NullOid;
  for (std::size_t i = 0; i <= TLibDevClass::MaxNesting; ++i)
    below = NewClass(*lib, "D" + std::to_string(i), "CEGI", below)->Oid();
  d_Database& from = UseLibrary();
  const RecordSnapshot records = SnapshotRecords(*db);
  const TTQP::RootIds roots = db->CurrentRootIds();
  struct Case {
    const char* cls;
    std::string box;
  };
  const Case cases[] = {
      {"Orphan", "Класс Orphan не импортирован: Указанного суперкласса не существует: Orphan"},
      {"A", "Класс A не импортирован: Класс импортируется внутри самого себя: A"},
      {"D64", "Класс D64 не импортирован: Слишком глубокая вложенность импортируемых классов"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    prompter.boxes.clear();
    EXPECT_FALSE(db->ImportClass(ClassNamed(from, c.cls).get(), &prompter));
    EXPECT_EQ(prompter.boxes, (std::vector<RecordingNotice::Box>{{"error", "Ошибка", c.box}}));
    EXPECT_EQ(SnapshotRecords(*db), records);
    EXPECT_EQ(db->CurrentRootIds(), roots);
    EXPECT_EQ(db->Levels().Depth(), 0u);
  }
  // Without a prompter a failure is silent.
  EXPECT_FALSE(db->ImportClass(ClassNamed(from, "Orphan").get(), nullptr));
}

// Each import opens two levels of the base inside the one of the class that needs it: a chain of
// superclasses nests them far deeper than eight, and dropping them all gives back every root.
TEST_F(ImportTest, NestedImportsNestTemporaryLevelsWithoutLimit) {
  TOID below = NullOid;
  for (int i = 0; i < 12; ++i) below = NewClass(*lib, "C" + std::to_string(i), "CEGI", below)->Oid();
  d_Database& from = UseLibrary();
  const TTQP::RootIds roots = db->CurrentRootIds();
  db->Levels().Open();
  Owned<TideADOClass> top = db->ImportClass(ClassNamed(from, "C11").get(), &prompter);
  ASSERT_TRUE(top);
  EXPECT_EQ(db->CCL()->Count(), 12);
  Owned<TideADOClass> cls = FetchSchemaAs<TideADOClass>(db.get(), top->Oid());
  for (int i = 11; i > 0; --i) {
    EXPECT_EQ(cls->NameText(), "LIB.C" + std::to_string(i));
    cls = FetchSchemaAs<TideADOClass>(db.get(), cls->Reference()->GetTarget());
  }
  EXPECT_EQ(cls->NameText(), "LIB.C0");
  db->Levels().Drop();
  EXPECT_EQ(db->CurrentRootIds(), roots);
  EXPECT_EQ(db->CCL()->Count(), 0);
}

// A value that names a global constant of the library is qualified with its package's name: it
// reads only where the package is connected, and then names the imported constant.
TEST_F(ImportTest, AGlobalOfTheLibraryIsNamedByItsPackageAndReadWhereThePackageIsConnected) {
  ClassUsingGlobal(*lib);
  d_Database& from = UseLibrary();
  const RecordSnapshot records = SnapshotRecords(*db);

  EXPECT_FALSE(db->ImportClass(ClassNamed(from, "UsesC").get(), &prompter));
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_EQ(prompter.boxes[0].text.rfind("Класс UsesC не импортирован: ", 0), 0u) << prompter.boxes[0].text;
  EXPECT_EQ(SnapshotRecords(*db), records);

  // The package connected: its specifications imported, and its entry in the library list.
  db->Levels().Open();
  ASSERT_TRUE(db->ImportPackageSpecs(static_cast<TtqlBase&>(from)));
  Owned<d_ChStr> entry = MakeOwned<d_ChStr>(db.get());
  entry->SetValue("LIB|01.01.2024 10:00");
  entry->Insert();
  db->LL()->Append(entry.get());
  db->Levels().Save();
  Owned<TideADOClass> copy = db->ImportClass(ClassNamed(from, "UsesC").get(), &prompter);
  ASSERT_TRUE(copy) << prompter.boxes.back().text;
  Owned<TExpression> value = ValueOf(*db, Named(copy->PL(), "p"));
  ASSERT_TRUE(value);
  const std::vector<d_Object*> targets = Targets(*value);
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0]->Oid(), db->FindLibraryConstantOid("LIB.c"));
}

// The root class of the system library is the one class of its library: a class under it keeps
// referring to it there, as the project's own classes do, instead of bringing a copy of it along.
TEST_F(ImportTest, AClassUnderTheRootClassRefersToTheRootInItsLibrary) {
  const std::string system = std::filesystem::path(TQ_LIBRARY_BASE).parent_path().string();
  lib->SetSearchFolders(system + ";");
  NewClass(*lib, "Dev", "CEGI", lib->FindRootClassOid());
  // The library opened from the project reaches the system library through the project's folders.
  db->SetSearchFolders(dir.path() + ";" + system + ";");
  d_Database& from = UseLibrary();
  Owned<TideADOClass> copy = db->ImportClass(ClassNamed(from, "Dev").get(), &prompter);
  ASSERT_TRUE(copy) << (prompter.boxes.empty() ? "" : prompter.boxes[0].text);
  EXPECT_EQ(db->CCL()->Count(), 1) << "no copy of the root class";
  EXPECT_EQ(copy->Reference()->GetTarget(), db->FindRootClassOid());
  Owned<TideADOClass> super = IdeSuperclass(*copy);
  ASSERT_TRUE(super);
  EXPECT_EQ(super->NameText(), "CDevice");
  EXPECT_EQ(super->Database()->BaseName(), "DUVUVO");
  EXPECT_TRUE(Passes(*db, copy->Oid()));
}

}  // namespace
}  // namespace tq::testing
