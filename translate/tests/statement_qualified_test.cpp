// Statements whose target is a qualified name, in the environment's real class and chart scopes over a
// class with a component instance and a chart state: which forms may be assigned, what is stored,
// what the check says of the stored statement and how it is written back.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <tq/base/list.h>
#include <tq/base/strings_buffer.h>
#include <tq/lang/ambient.h>
#include <tq/lang/varref.h>
#include <tq/model/behav_varproc.h>
#include <tq/model/class_varproc.h>
#include <tq/model/project_database.h>
#include <tq/model/project_template.h>
#include <tq/model/statements.h>
#include <tq/model/var_def_proc.h>
#include <tq/testing/temp_dir.h>
#include <tq/translate/alg_stm_proc.h>

namespace tq::testing {
namespace {

class QualifiedTargets : public ::testing::Test {
 public:
  void SetUp() override {
    WriteProjectTemplate(path);
    db = std::make_unique<TTQP>();
    db->Open(path);
    // Amp: an input, an output, a parameter and a signal output with a parameter.
    const TOID amp = MakeClass("Amp", "CEGI");
    Declare(amp, TInput::StaticClass(), {"u : double;"});
    Declare(amp, TOutput::StaticClass(), {"y : double;", "sig : signal(p : double);"});
    Declare(amp, TParameter::StaticClass(), {"k : double := 1;"});
    // Act: the activity class of the chart state.
    const TOID act = MakeClass("Act", "CEGI");
    Declare(act, TState::StaticClass(), {"x : double;"});
    // Whole: a hybrid composite class with a state, an instance of Amp and a chart state S1.
    whole = MakeClass("Whole", "HCGI");
    Declare(whole, TState::StaticClass(), {"vol : double;"});
    Owned<TActiveDynObjectClass> w = FetchSchemaAs<TActiveDynObjectClass>(db.get(), whole);
    Owned<TDevInst> inst = MakeOwned<TDevInst>(db.get());
    inst->SetNameText("amp");
    inst->ClassRef()->SetTarget(amp);
    inst->Insert();
    w->Structure()->Instances()->Append(inst.get());
    Owned<TActiveDynObject> activity = MakeOwned<TActiveDynObject>(db.get());
    activity->ClassRef()->SetTarget(act);
    activity->Insert();
    Owned<TBChartNode> s1 = MakeOwned<TBChartNode>(db.get());
    s1->SetNameText("S1");
    s1->SetKindCode("O");
    s1->Activity()->SetTarget(activity->Oid());
    s1->Insert();
    state = s1->Oid();
    w->Chart()->NL()->Append(s1.get());
    w->Update();
    list = MakeOwned<d_List>(db.get());
    list->Insert();
  }
  void TearDown() override {
    list.reset();
    declaring.clear();
    if (db && db->IsOpen()) db->CloseBase(false);
  }

  TOID MakeClass(const std::string& name, const std::string& options) {
    Owned<TActiveDynObjectClass> cls = MakeOwned<TActiveDynObjectClass>(db.get());
    cls->SetNameText(name);
    cls->SetKindCode(options);
    cls->Insert();
    cls->Chart()->Owner()->SetTarget(cls->Oid());
    cls->Update();
    db->CL()->Append(cls.get());
    return cls->Oid();
  }
  void Declare(TOID cls, const ClassInfo& kind, const TStrings& lines) {
    std::unique_ptr<TideVarProc>& scope = declaring[cls];
    if (!scope) scope = std::make_unique<TideVarProc>(db.get());
    Owned<TActiveDynObjectClass> c = FetchSchemaAs<TActiveDynObjectClass>(db.get(), cls);
    for (TVariable* v : TVarDefProc::ParseDeclarations(*scope, kind, lines)) {
      if (&kind == &TParameter::StaticClass()) c->PL()->Append(v);
      if (&kind == &TInput::StaticClass()) c->IL()->Append(v);
      if (&kind == &TOutput::StaticClass()) c->OL()->Append(v);
      if (&kind == &TState::StaticClass()) c->SL()->Append(v);
      v->Update();
    }
  }
  Owned<TtqADOClass> Whole() { return FetchSchemaAs<TtqADOClass>(db.get(), whole); }

  TempDir dir{"tq-qualified"};
  std::string path = dir / "p.tqb";
  OwnElementsScope ownElements{true};
  LanguageScope language{"TQLKW", '"'};
  std::unique_ptr<TTQP> db;
  std::map<TOID, std::unique_ptr<TideVarProc>> declaring;
  TOID whole = NullOid, state = NullOid;
  Owned<d_List> list;
};

constexpr const char* kNotAssignable = "Этой переменной нельзя присвоить значение";

TEST_F(QualifiedTargets, EveryFormParsedCheckedAndWrittenBack) {
  struct Row {
    const char* text;
    bool chart;           // read in the chart scope with S1 entered, else in the class scope
    std::string message;  // empty: parses
    std::string written;  // the statement written back
  };
  const Row rows[] = {
      {"amp.u := vol;", false, "", "amp.u:=vol;"},
      {"amp.u := vol;", true, "", "amp.u:=vol;"},
      {"S1.x := 2;", true, "", "S1.x:=2;"},
      {"^amp.sig(vol);", false, "", "send amp.sig(vol);"},
      {"amp.y := 1;", false, kNotAssignable, ""},
      // A parameter of an instance is no compound name of the scope.
      {"amp.k := 1;", false, "Неопределенная переменная => \":=\"", ""},
      {"amp.sig := 1;", false, kNotAssignable, ""},
      {"amp.sig.p := 1;", true, kNotAssignable, ""},
      {"amp.zz := 1;", false, "Неопределенная переменная => \":=\"", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    Owned<TtqADOClass> cls = Whole();
    std::unique_ptr<TideClassVarProc> scope;
    Owned<TBChartNode> s1;
    if (r.chart) {
      auto chart = std::make_unique<TideBehavVarProc>(*cls, cls->Chart());
      s1 = FetchSchemaAs<TBChartNode>(db.get(), state);
      chart->EnterState(s1.get());
      scope = std::move(chart);
    } else {
      scope = std::make_unique<TideClassVarProc>(*cls);
    }
    TAlgStmProc proc(scope.get());
    const bool ok = proc.ParseText(list.get(), r.text);
    if (!r.message.empty()) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(proc.Message(), r.message);
      continue;
    }
    ASSERT_TRUE(ok) << proc.Message();
    ASSERT_EQ(list->Count(), 1);
    TErrorList items;
    EXPECT_TRUE(proc.CheckList(list.get(), items));
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(proc.RenderList(list.get(), 0), (TStmStringList{r.written}));
    // Read again in a scope of its own, the stored statement says the same.
    TideClassVarProc fresh(*cls);
    if (!r.chart) {
      TAlgStmProc other(&fresh);
      EXPECT_EQ(other.RenderList(list.get(), 0), (TStmStringList{r.written}));
    }
  }
}

// A stored qualified target that names an output of the instance (a base changed since the parse)
// fails the check with the assignment message.
TEST_F(QualifiedTargets, TheCheckRefusesAStoredTargetThatIsNoInput) {
  Owned<TtqADOClass> cls = Whole();
  TideClassVarProc scope(*cls);
  TAlgStmProc proc(&scope);
  ASSERT_TRUE(proc.ParseText(list.get(), "amp.u := vol;")) << proc.Message();
  Owned<TAssignStm> s = FetchSchemaAs<TAssignStm>(db.get(), list->GetOIDAt(1));
  ASSERT_TRUE(s);
  Owned<TExpression> target = TExpression::LoadOwned(db.get(), s->Target()->GetTarget());
  auto* q = dynamic_cast<TQuaVar*>(target.get());
  ASSERT_NE(q, nullptr);
  ASSERT_NE(q->Owner(), nullptr);
  ASSERT_NE(q->Member(), nullptr);
  EXPECT_EQ(q->Owner()->Class(), &TDevInst::StaticClass());
  TQuaVar* output = scope.FindCompoundNode({"amp", "y"});
  ASSERT_NE(output, nullptr);
  Owned<TQuaVar> changed = MakeOwned<TQuaVar>(db.get());
  changed->SetVars(q->Owner(), output->Member());
  changed->SetOid(q->Oid());
  changed->Update();
  TErrorList items;
  EXPECT_FALSE(proc.CheckList(list.get(), items));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]->Message(), kNotAssignable);
}

}  // namespace
}  // namespace tq::testing
