// The conversion of version-3 bases, as the project manager makes it: the kept test bases copied
// by the base copier into the empty base of the current version and converted; what each kind of
// version-3 element becomes; the class check of every converted class; and a conversion that fails
// leaving the base as it was.
#include <tq/base/kernel.h>
#include <tq/base/kinds.h>
#include <tq/lang/derivative.h>
#include <tq/lang/literal.h>
#include <tq/lang/varref.h>
#include <tq/model/chart.h>
#include <tq/model/ide_var.h>
#include <tq/model/project.h>
#include <tq/model/project_signature.h>
#include <tq/project/base_copier.h>
#include <tq/project/v3_converter.h>
#include <tq/testing/record_snapshot.h>
#include <tq/testing/v3_bases.h>

#include "v3_fixture.h"

namespace tq::testing {
namespace {

class V3Conversion : public V3Test {
 protected:
  // The kept base copied and converted; the converter's result.
  std::string Converted(const std::string& kept) {
    Project(kept);
    FreshCopy();
    const CopierResult copied = CopyOldBase(project, copy);
    EXPECT_EQ(copied.outcome, CopyOutcome::Done) << copied.message;
    TtqlBase& db = Open(copy);
    EXPECT_EQ(db.PrjH()->VersionMajor(), 3) << "the copier keeps the old header";
    return ConvertProjectV3ToV4(db);
  }
  std::vector<Owned<TBChartNode>> Nodes(TideADOClass& cls) {
    std::vector<Owned<TBChartNode>> out;
    for (TOID id : ElementIds(cls.Chart()->NL())) out.push_back(FetchSchemaAs<TBChartNode>(base.get(), id));
    return out;
  }
  // Each transition as "from->to kind".
  std::vector<std::string> Transitions(TideADOClass& cls) {
    std::vector<std::string> out;
    auto name = [&](TOID id) {
      Owned<TNamedObject> n = OwnedCast<TNamedObject>(base->LoadOwned(id));
      return n ? (n->NameText().empty() ? std::string("<initial>") : n->NameText()) : std::string("?");
    };
    for (TOID id : ElementIds(cls.Chart()->Transitions())) {
      Owned<TTransition> t = FetchSchemaAs<TTransition>(base.get(), id);
      out.push_back(name(t->FromNode()->GetTarget()) + "->" + name(t->ToNode()->GetTarget()) + " " +
                    t->KindCode().substr(0, 2));
    }
    return out;
  }
  // The class of the activity of a node; "" without one.
  std::string ActivityClass(TBChartNode& node) {
    if (OidIsNull(node.Activity()->GetTarget())) return "";
    Owned<TActiveDynObject> a = FetchSchemaAs<TActiveDynObject>(base.get(), node.Activity()->GetTarget());
    return Class(a->ClassRef()->GetTarget())->NameText();
  }
  std::vector<std::string> Kinds(d_List* list) {
    std::vector<std::string> out;
    for (TOID id : ElementIds(list)) out.push_back(FetchSchemaAs<TNamedObject>(base.get(), id)->KindCode());
    return out;
  }
};

TEST_F(V3Conversion, TheProjectBaseBecomesACurrentProject) {
  const std::string result = Converted("project.tqb");
  TideBase& db = *base;
  EXPECT_EQ(result, "plant") << "the model was promoted: the old name of its instance";
  EXPECT_EQ(db.PrjH()->VersionMajor(), 4);
  EXPECT_EQ(db.PrjH()->VersionMinor(), 0);

  // The model: Plant, promoted from the one instance of the old model class.
  const TOID modelId = db.PrjH()->ModelClass()->GetTarget();
  Owned<TideADOClass> model = Class(modelId);
  EXPECT_EQ(model->NameText(), "Model");
  EXPECT_EQ(db.FindClassOid("Model"), modelId);
  TDevInst* root = db.PrjH()->RootInstance();
  EXPECT_EQ(root->NameText(), "model");
  EXPECT_EQ(root->ClassRef()->GetTarget(), modelId);
  ASSERT_EQ(root->ActualParams()->Count(), 1) << "the instance's value for m moved to the model's instance";
  EXPECT_EQ(Names(db.CL()), (std::vector<std::string>{"Switch", "Heater"}));
  EXPECT_TRUE(OidIsNull(db.FindClassOid("Model0")));

  // Plant: hybrid, without superclass; its continuous function a local class "CELI".
  EXPECT_EQ(model->GetOptions(), "HEGI   ");
  EXPECT_TRUE(OidIsNull(model->Reference()->GetTarget()));
  EXPECT_EQ(Kinds(model->PL()), std::vector<std::string>{" P"});
  ASSERT_EQ(Names(model->LocalClasses()), std::vector<std::string>{"Motion"});
  Owned<TideADOClass> motion = Class(model->LocalClasses()->GetOIDAt(1));
  EXPECT_EQ(motion->KindCode().substr(0, 4), "CELI");
  EXPECT_EQ(motion->Owner()->GetTarget(), modelId);
  EXPECT_EQ(Names(motion->PL()), std::vector<std::string>{"k"});
  EXPECT_EQ(Names(motion->SL()), (std::vector<std::string>{"x", "v", "z", "u"}));
  EXPECT_EQ(Names(motion->Functions()), std::vector<std::string>{"twice"});
  // 'D': the derivative of its variable; 'F': the variable; 'A' without left side: 0. Every
  // variable of a 'D' or 'F' equation, and the function's own unknowns, are the system's unknowns.
  EXPECT_EQ(Equations(motion->Oid()), (TStrings{"  x' = v;", "  v' = -k*x;", "  z = 2*x;", "  0 = u-z;"}));
  EXPECT_EQ(Names(motion->Equations()->Unknowns()), (std::vector<std::string>{"x", "v", "z", "u"}));
  for (TOID id : ElementIds(motion->Equations()->EquationList())) {
    Owned<TEquation> e = FetchSchemaAs<TEquation>(base.get(), id);
    EXPECT_EQ(e->Kind(), 0);
    EXPECT_EQ(e->Owner()->GetTarget(), motion->Equations()->Oid());
  }
  Owned<TEquation> first = FetchSchemaAs<TEquation>(base.get(), motion->Equations()->EquationList()->GetOIDAt(1));
  Owned<TDerivative> derivative = OwnedCast<TDerivative>(base->LoadOwned(first->LeftOid()));
  ASSERT_TRUE(derivative);
  EXPECT_EQ(derivative->Order(), 1);
  Owned<TEquation> last = FetchSchemaAs<TEquation>(base.get(), motion->Equations()->EquationList()->GetOIDAt(4));
  EXPECT_TRUE(OwnedCast<TLiteral>(base->LoadOwned(last->LeftOid()))) << "the literal 0";
  EXPECT_EQ(Kinds(motion->SL()), (std::vector<std::string>{"IV", "IV", "IV", "IV"}));

  // Plant's chart: the states of its main chart, its own "Init" made after the root's and the
  // transition from the root's "Init" led from it, and a new initial node before that.
  std::vector<Owned<TBChartNode>> nodes = Nodes(*model);
  ASSERT_EQ(nodes.size(), 4u);
  EXPECT_EQ(nodes[0]->NameText(), "Run");
  EXPECT_EQ(ActivityClass(*nodes[0]), "Motion");
  EXPECT_TRUE(OidIsNull(nodes[0]->Behavior()->GetTarget()));
  EXPECT_EQ(nodes[1]->NameText(), "Stop");
  EXPECT_EQ(ActivityClass(*nodes[1]), "");
  EXPECT_EQ(nodes[2]->NameText(), "Init");
  EXPECT_EQ(nodes[2]->KindCode().substr(0, 1), "O");
  EXPECT_EQ(nodes[3]->KindCode().substr(0, 1), "I");
  EXPECT_EQ(model->Chart()->InitialNode()->GetTarget(), nodes[3]->Oid());
  EXPECT_EQ(nodes[3]->Layout()->Height(), 16);
  EXPECT_EQ(nodes[3]->Layout()->Width(), 16);
  // Chart position (0,0): the initial node stands at the old one's place moved by (-40, 3).
  EXPECT_EQ(nodes[3]->Layout()->X(), nodes[2]->Layout()->X() - 40);
  EXPECT_EQ(nodes[3]->Layout()->Y(), nodes[2]->Layout()->Y() + 3);
  EXPECT_EQ(Transitions(*model), (std::vector<std::string>{"Init->Run OU", "Run->Stop OT", "<initial>->Init IU"}));

  // Switch: its main chart was its own "Init" alone, whose activity was the chart "Mode": the
  // chart of Mode took its place.
  Owned<TideADOClass> sw = Named(db.CL(), "Switch");
  ASSERT_TRUE(sw);
  EXPECT_EQ(Names(sw->LocalClasses()), (std::vector<std::string>{"On", "Off"}));
  std::vector<Owned<TBChartNode>> swNodes = Nodes(*sw);
  ASSERT_EQ(swNodes.size(), 3u);
  EXPECT_EQ(swNodes[0]->NameText(), "Up");
  EXPECT_EQ(ActivityClass(*swNodes[0]), "On");
  EXPECT_EQ(swNodes[1]->NameText(), "Down");
  EXPECT_EQ(ActivityClass(*swNodes[1]), "Off");
  EXPECT_EQ(Transitions(*sw), (std::vector<std::string>{"Up->Down OT", "Down->Up OT", "<initial>->Up IU"}));
  // Mode's chart stood at (10,10): the offsets are its position less 8.
  EXPECT_EQ(swNodes[2]->Layout()->X(), swNodes[0]->Layout()->X() + 2);
  EXPECT_EQ(swNodes[2]->Layout()->Y(), swNodes[0]->Layout()->Y() + 2);

  // Heater: one state whose activity was continuous and elementary: a continuous class now, with
  // the activity's content pulled in; open, for its input.
  Owned<TideADOClass> heater = Named(db.CL(), "Heater");
  ASSERT_TRUE(heater);
  EXPECT_EQ(heater->GetOptions(), "CEGO   ");
  EXPECT_EQ(Names(heater->PL()), std::vector<std::string>{"r"});
  EXPECT_EQ(Names(heater->SL()), std::vector<std::string>{"T"});
  EXPECT_EQ(Kinds(heater->IL()), std::vector<std::string>{"EI"});
  EXPECT_EQ(Equations(heater->Oid()), TStrings{"  T' = -r*T;"});
  EXPECT_EQ(heater->LocalClasses()->Count(), 0);
  EXPECT_EQ(heater->Chart()->NL()->Count(), 0);

  // TL went into CCL, its class converted like the others; CCL is declared a list of named objects.
  EXPECT_EQ(db.TL()->Count(), 0);
  EXPECT_EQ(Names(db.CCL()), std::vector<std::string>{"LIB.Valve"});
  Owned<TideADOClass> valve = Class(db.CCL()->GetOIDAt(1));
  EXPECT_EQ(Names(valve->LocalClasses()), std::vector<std::string>{"Flow"});
  Owned<d_Object> found = Own(db.ExecOQL("select c from CCL.c where c.Name=\"LIB.Valve\";"));
  auto* hits = dynamic_cast<d_Collection*>(found.get());
  ASSERT_TRUE(hits);
  EXPECT_EQ(hits->Cardinality(), 1);
  // Nothing refers to the root any more: its references are gone.
  const TOID exol = db.Roots().Find("__EXOL");
  if (OidIsAssigned(exol)) {
    Owned<d_List> refs = MakeOwned<d_List>(&db);
    refs->SetOid(exol);
    refs->Load();
    EXPECT_EQ(refs->Count(), 0);
  }
  // No class of the old form is left.
  for (TOID id : kernel::ListTQBObjIds(db.Handle1(), db.Handle2())) {
    if ((db.GetKind(id) & 0x7F) != kinds::UserObject) continue;
    const std::uint8_t cls = db.GetClassIndex(id);
    EXPECT_TRUE(cls != TDevClass::kCode && cls != TBChart::kCode && cls != TCFunction::kCode) << OidToStr(id);
  }

  // Every class passes the class check, before and after the converted base is saved and opened
  // again.
  const std::vector<TOID> classes{modelId, sw->Oid(), heater->Oid(), valve->Oid()};
  for (TOID id : classes) EXPECT_EQ(CheckFindings(id), "") << Class(id)->NameText();
  db.CloseBase(true);
  TideBase& again = Open(copy);
  EXPECT_EQ(again.PrjH()->VersionMajor(), 4);
  for (TOID id : classes) EXPECT_EQ(CheckFindings(id), "") << Class(id)->NameText();
  // And the check of the whole project, the model as its test bench.
  TErrorList items;
  EXPECT_TRUE(again.CheckProject(items));
  EXPECT_TRUE(items.empty());
}

TEST_F(V3Conversion, AModelOfOneContinuousFunctionBecomesContinuous) {
  EXPECT_EQ(Converted("tank.tqb"), "") << "nothing to promote";
  TtqlBase& db = *base;
  Owned<TideADOClass> model = Class(db.PrjH()->ModelClass()->GetTarget());
  EXPECT_EQ(model->NameText(), "Model");
  EXPECT_TRUE(model->IsContinuous());
  EXPECT_EQ(model->Comment()->Lines().size(), 0u) << "the header has no name";
  EXPECT_EQ(model->Chart()->NL()->Count(), 0);
  EXPECT_EQ(Names(model->LocalClasses()), std::vector<std::string>{"Level"});
  EXPECT_EQ(Equations(model->LocalClasses()->GetOIDAt(1)), TStrings{"  h' = -a*h;"});
  EXPECT_EQ(db.PrjH()->RootInstance()->NameText(), "model");
  EXPECT_EQ(CheckFindings(model->Oid()), "");
}

TEST_F(V3Conversion, TheHeaderNameBecomesTheFirstCommentLineOfTheModel) {
  // A model class that keeps its place (nothing to promote), with a comment of its own.
  V3BaseWriter w(project, "Заголовок", Lib());
  Owned<TDevClass> m = w.NewClass("Old", false, nullptr);
  m->Comment()->Lines() = {"первая строка"};
  m->Update();
  w.SetModel(*m, "Model1");
  w.Save();
  FreshCopy();
  ASSERT_EQ(CopyOldBase(project, copy).outcome, CopyOutcome::Done);
  TtqlBase& db = Open(copy);
  ConvertProjectV3ToV4(db);
  Owned<TideADOClass> model = Class(db.PrjH()->ModelClass()->GetTarget());
  EXPECT_EQ(model->NameText(), "Model");
  EXPECT_EQ(model->Comment()->Lines(), (TtqStringList{"Заголовок", "первая строка"}));
}

TEST_F(V3Conversion, FunctionsAndChartsBecomeLocalClassesThatTheStatesInstantiate) {
  V3BaseWriter w(project, "", Lib());
  Owned<TDevClass> k = w.NewClass("K", false, &w.CL());
  Owned<TCFunction> f1 = w.AddContinuousFunction(*k, "F1");
  w.AddEquation(*f1, 'D', w.AddVariable<TState>(*f1->Variables(), "a", "0"), "", "1");
  Owned<TCFunction> f2 = w.AddContinuousFunction(*k, "F2");
  w.AddEquation(*f2, 'D', w.AddVariable<TState>(*f2->Variables(), "b", "1"), "", "-b");
  Owned<TBChart> ch = w.AddChart(*k, "Ch");
  Owned<TBChartNode> n1 = w.AddNode(*ch, "N1", 80, 40, f1->Oid());
  Owned<TBChartNode> n2 = w.AddNode(*ch, "N2", 160, 40, f2->Oid());
  w.AddTransition(*ch, n1->Oid(), n2->Oid(), "1");
  ch->SetInitialNodeOid(n1->Oid());
  ch->Update();
  Owned<TBChart> main = w.MainChart(*k);
  Owned<TBChartNode> m1 = w.AddNode(*main, "M1", 80, 40, f1->Oid());
  Owned<TBChartNode> m2 = w.AddNode(*main, "M2", 160, 40, ch->Oid());
  w.AddTransition(*main, m1->Oid(), m2->Oid());
  main->SetInitialNodeOid(m1->Oid());
  main->Update();
  w.Save();
  FreshCopy();
  ASSERT_EQ(CopyOldBase(project, copy).outcome, CopyOutcome::Done);
  TtqlBase& db = Open(copy);
  ConvertProjectV3ToV4(db);

  Owned<TideADOClass> cls = Named(db.CL(), "K");
  ASSERT_TRUE(cls);
  EXPECT_TRUE(cls->IsHybrid());
  EXPECT_EQ(Names(cls->LocalClasses()), (std::vector<std::string>{"F1", "F2", "Ch"}));
  std::vector<std::string> options;
  for (TOID id : ElementIds(cls->LocalClasses())) options.push_back(Class(id)->KindCode().substr(0, 4));
  EXPECT_EQ(options, (std::vector<std::string>{"CELI", "CELI", "HELI"}));
  std::vector<Owned<TBChartNode>> nodes = Nodes(*cls);
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(ActivityClass(*nodes[0]), "F1");
  EXPECT_EQ(ActivityClass(*nodes[1]), "Ch");
  EXPECT_EQ(Transitions(*cls), (std::vector<std::string>{"M1->M2 OU", "<initial>->M1 IU"}));
  Owned<TideADOClass> chart = Class(cls->LocalClasses()->GetOIDAt(3));
  std::vector<Owned<TBChartNode>> inner = Nodes(*chart);
  ASSERT_EQ(inner.size(), 3u) << "with the initial node every hybrid local class gets";
  EXPECT_EQ(ActivityClass(*inner[0]), "F1");
  EXPECT_EQ(ActivityClass(*inner[1]), "F2");
  EXPECT_EQ(Transitions(*chart), (std::vector<std::string>{"N1->N2 OT", "<initial>->N1 IU"}));
  EXPECT_EQ(CheckFindings(cls->Oid()), "");
}

TEST_F(V3Conversion, AChartWithoutInitialNodeGetsOneAtTheDefaultPlace) {
  FreshCopy();
  TtqlBase& db = Open(copy);
  Owned<TideADOClass> cls = TideADOClass::NewClass(&db);
  Owned<TBChartNode> state = MakeOwned<TBChartNode>(&db);
  state->SetNameText("S");
  state->SetKindCode("O");
  state->Insert();
  cls->Chart()->NL()->Append(state.get());
  cls->Chart()->SetReserved(7);
  v3v4Convertor convertor(db);
  convertor.AddInitialNode(*cls->Chart());
  Owned<TideADOClass> after = Class(cls->Oid());
  ASSERT_EQ(after->Chart()->NL()->Count(), 2);
  Owned<TBChartNode> initial = FetchSchemaAs<TBChartNode>(&db, after->Chart()->InitialNode()->GetTarget());
  EXPECT_EQ(initial->KindCode().substr(0, 1), "I");
  EXPECT_EQ(initial->Layout()->X(), 40);
  EXPECT_EQ(initial->Layout()->Y(), 20);
  EXPECT_EQ(initial->Layout()->Height(), 16);
  EXPECT_EQ(initial->Layout()->Width(), 16);
  EXPECT_EQ(after->Chart()->Transitions()->Count(), 0) << "no old initial node to lead to";
  EXPECT_EQ(after->Chart()->Reserved(), 0);
  // A chart whose initial node is one already: nothing.
  convertor.AddInitialNode(*after->Chart());
  EXPECT_EQ(Class(cls->Oid())->Chart()->NL()->Count(), 2);
}

TEST_F(V3Conversion, AFailedConversionLeavesTheBaseAsItWas) {
  struct Case {
    const char* name;
    std::function<void()> damage;  // on the copy, open in base
    bool withLibrary;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"the system library is not in reach: the superclass of Plant does not resolve", [] {}, false,
       "Суперкласс класса не найден: Plant"},
      {"an equation 'D' whose left side names no variable",
       [&] {
         for (TOID id : kernel::ListTQBObjIds(base->Handle1(), base->Handle2())) {
           if ((base->GetKind(id) & 0x7F) != kinds::UserObject || base->GetClassIndex(id) != TEquation::kCode) continue;
           Owned<TEquation> e = FetchSchemaAs<TEquation>(base.get(), id);
           if (e->Kind() != 'D') continue;
           e->SetLeftOid(base->PrjH()->Oid());
           e->Update();
           return;
         }
       },
       true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project("project.tqb");
    FreshCopy();
    ASSERT_EQ(CopyOldBase(project, copy).outcome, CopyOutcome::Done);
    TtqlBase& db = Open(copy, c.withLibrary);
    c.damage();
    const RecordSnapshot records = SnapshotRecords(db);
    try {
      ConvertProjectV3ToV4(db);
      ADD_FAILURE() << "converted";
    } catch (const std::exception& e) {
      if (!c.message.empty()) {
        EXPECT_EQ(std::string(e.what()), c.message);
      }
    }
    EXPECT_EQ(SnapshotRecords(db), records);
    EXPECT_EQ(db.Levels().Depth(), 0u);
    EXPECT_EQ(db.PrjH()->VersionMajor(), 3);
  }
}

}  // namespace
}  // namespace tq::testing
