// Functions of classes, charts and the project read in the environment's own scopes: compiled and
// checked without a scope factory, with the creation rule of a global class's locals, and the
// chart scope's derivatives answered by the equation section installed at start.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <tq/lang/derivative.h>
#include <tq/lang/experror.h>
#include <tq/lang/literal.h>
#include <tq/model/behav_varproc.h>
#include <tq/model/class_varproc.h>
#include <tq/model/prj_varproc.h>
#include <tq/model/project_database.h>
#include <tq/model/project_template.h>
#include <tq/translate/class_scopes.h>
#include <tq/translate/equation_section.h>

#include "support/fun_compiler_fixture.h"

namespace tq::testing {
namespace {

// Checks how a function or chart finds its names when no scope factory is given. The fixture
// builds a fresh project base holding a constant gc and three classes, each with a state x and a
// parameter p. The tests then ask for scopes directly, compile function text against a class or
// its chart and check the stored result, or query a chart scope about derivatives while a state is
// entered. Each test gets a base of its own, so what it adds or deletes does not reach the others.
class ClassFunction : public ::testing::Test {
 public:
  void SetUp() override {
    WriteProjectTemplate(path);
    db = std::make_unique<TTQP>();
    db->Open(path);
    Owned<TConstant> gc = MakeOwned<TConstant>(db.get());
    gc->SetNameText("gc");
    gc->SetTypeCode(1);
    gc->SetKindCode("AN    R");
    gc->SetInitOid(Literal("1"));
    gc->Insert();
    db->CNL()->Append(gc.get());
    // The global class comes first because the next line needs its id as the owner of the local
    // one.
    global = MakeClass("G", "CEGI", NullOid);
    local = MakeClass("L", "CELI", global);
    hybrid = MakeClass("H", "HEGI", NullOid);
  }
  // SetUp may have failed before the base was made or opened, hence both tests before closing.
  void TearDown() override {
    if (db && db->IsOpen()) db->CloseBase(false);
  }

  // Only the id outlives the call: the handle is released on return, so the literal must be
  // inserted first.
  TOID Literal(const std::string& text) {
    Owned<TLiteral> l = MakeOwned<TLiteral>(db.get());
    l->SetLiteral(integerET, text);
    l->Insert();
    return l->Oid();
  }
  // A class with a state x (no value) and a parameter p := 2, local to owner when one is given.
  TOID MakeClass(const std::string& name, const std::string& options, TOID owner) {
    Owned<TActiveDynObjectClass> cls = MakeOwned<TActiveDynObjectClass>(db.get());
    cls->SetNameText(name);
    cls->SetKindCode(options);
    cls->Owner()->SetTarget(owner);
    // The insert comes before the chart's owner is set, because that link is made from the class's
    // own Oid().
    cls->Insert();
    cls->Chart()->Owner()->SetTarget(cls->Oid());
    Owned<TState> x = MakeOwned<TState>(db.get());
    x->SetNameText("x");
    x->SetTypeCode(1);
    x->Insert();
    cls->SL()->Append(x.get());
    Owned<TParameter> p = MakeOwned<TParameter>(db.get());
    p->SetNameText("p");
    p->SetTypeCode(1);
    p->SetInitOid(Literal("2"));
    p->Insert();
    cls->PL()->Append(p.get());
    cls->Update();
    // An owned class is listed in its owner's LocalClasses, a class without an owner in the
    // project's class list; it goes into one of them, never both.
    if (OidIsAssigned(owner)) {
      Owned<TActiveDynObjectClass> up = FetchSchemaAs<TActiveDynObjectClass>(db.get(), owner);
      up->LocalClasses()->Append(cls.get());
    } else {
      db->CL()->Append(cls.get());
    }
    return cls->Oid();
  }
  // A new function of the class compiled from the text, without a scope factory.
  Owned<TideAlgFunction> Compiled(TActiveDynObjectClass* cls, const std::string& text, TBehav* behaviour = nullptr) {
    Owned<TideAlgFunction> f = MakeOwned<TideAlgFunction>(db.get());
    f->SetAttribute(static_cast<std::int32_t>(TFunction::NotCompiledMark));
    f->Insert();
    if (cls != nullptr) cls->Functions()->Append(f.get());
    TFunCompiler compiler(cls, f.get(), 0, behaviour);
    TStrings lines{text};
    std::string m;
    // Compile answers -1 for success. EXPECT is used because a fatal ASSERT cannot return from a
    // function with a result, so a failed compile is reported and the fetch still runs.
    EXPECT_EQ(compiler.Compile(lines, m), -1) << text << ": " << m;
    Owned<TideAlgFunction> stored = FetchSchemaAs<TideAlgFunction>(db.get(), f->Oid());
    stored->SetContext(cls, behaviour);
    return stored;
  }
  Owned<TtqADOClass> Class(TOID id) { return FetchSchemaAs<TtqADOClass>(db.get(), id); }

  // The order of the members matters: path is built from dir, and destruction runs backwards, so
  // db goes before the language and element scopes and before the directory holding its file.
  TempDir dir{"tq-clsfun"};
  std::string path = dir / "p.tqb";
  OwnElementsScope ownElements{true};
  LanguageScope language{"TQLKW", '"'};
  std::unique_ptr<TTQP> db;
  TOID global = NullOid, local = NullOid, hybrid = NullOid;
};

TEST_F(ClassFunction, EachContextIsReadInItsOwnScope) {
  Owned<TtqADOClass> g = Class(global), h = Class(hybrid);
  Owned<TActiveDynObjectClass> gone =
      FetchSchemaAs<TActiveDynObjectClass>(db.get(), MakeClass("Gone", "CEGI", NullOid));
  // A second handle is fetched while the class still exists; after the Delete below it stands for
  // a class whose stored object is gone.
  Owned<TActiveDynObjectClass> goneCopy = FetchSchemaAs<TActiveDynObjectClass>(db.get(), gone->Oid());
  gone->Delete();
  enum class Kind { Project, Class, Chart, Refused };
  struct Row {
    const char* what;
    TActiveDynObjectClass* cls;
    TBehav* behaviour;
    Kind kind;
  } rows[] = {
      {"no class", nullptr, nullptr, Kind::Project},
      {"a class", g.get(), nullptr, Kind::Class},
      {"a chart of a class", h.get(), h->Chart(), Kind::Chart},
      {"a class deleted since", goneCopy.get(), nullptr, Kind::Refused},
  };
  for (const Row& r : rows) {
    std::unique_ptr<TideVarProc> scope;
    try {
      scope = MakeFunctionScope(db.get(), r.cls, r.behaviour, nullptr);
    } catch (const TideException& e) {
      // Reaching the handler is right only for the Refused row, and the check after the try block
      // covers the reverse, a refusal that did not come.
      EXPECT_EQ(r.kind, Kind::Refused) << r.what;
      EXPECT_EQ(e.Message(), "Некорректный класс") << r.what;
      continue;
    }
    ASSERT_NE(scope, nullptr) << r.what;
    EXPECT_NE(r.kind, Kind::Refused) << r.what;
    EXPECT_EQ(dynamic_cast<TprjVarProc*>(scope.get()) != nullptr, r.kind == Kind::Project) << r.what;
    // A chart scope is also a class scope, so the chart row must pass this cast as well as the
    // narrower one below.
    EXPECT_EQ(dynamic_cast<TideClassVarProc*>(scope.get()) != nullptr, r.kind == Kind::Class || r.kind == Kind::Chart)
        << r.what;
    auto* chart = dynamic_cast<TideBehavVarProc*>(scope.get());
    EXPECT_EQ(chart != nullptr, r.kind == Kind::Chart) << r.what;
    if (chart != nullptr) {
      EXPECT_EQ(chart->Behaviour(), r.behaviour);
    }
    // Every scope knows the project's global constants.
    EXPECT_NE(scope->FindName("gc"), nullptr) << r.what;
  }
  // A factory, where one is given, makes the scope instead.
  class Plain : public IFunctionScopes {
   public:
    explicit Plain(d_Database* db) : db_(db) {}
    std::unique_ptr<TideVarProc> MakeScope(TActiveDynObjectClass&, TBehav*) override {
      return std::make_unique<TideVarProc>(db_);
    }
    d_Database* db_;
  } plain(db.get());
  std::unique_ptr<TideVarProc> made = MakeFunctionScope(db.get(), g.get(), nullptr, &plain);
  EXPECT_EQ(dynamic_cast<TideClassVarProc*>(made.get()), nullptr);
}

TEST_F(ClassFunction, FunctionsOfClassesAndChartsCompileAndCheckWithoutAFactory) {
  Owned<TtqADOClass> g = Class(global), h = Class(hybrid);
  // The sum draws on each level of names: a is the formal parameter, x and p belong to the class,
  // and gc to the project.
  const char* text = "function f(in a: double) return double is begin return a + x + p + gc; end f;";
  for (auto [cls, behaviour] : {std::pair<TtqADOClass*, TBehav*>{g.get(), nullptr}, {h.get(), h->Chart()}}) {
    // Each class has a function f of its own.
    Owned<TideAlgFunction> f = Compiled(cls, text, behaviour);
    TErrorList items;
    EXPECT_TRUE(f->Check(items)) << cls->NameText();
    EXPECT_TRUE(items.empty()) << cls->NameText();
    // The source is laid out anew rather than kept as typed: the one-line text comes back as four
    // lines, with the body indented and the blanks around + gone.
    EXPECT_EQ(f->GetSourceText(),
              (TStrings{"function f(in a: double) return double is", "begin", "  return a+x+p+gc;", "end f;"}));
  }
}

// In a global class a local's value must be known when an object is made; a local class's
// function is checked without that rule.
TEST_F(ClassFunction, LocalsOfAGlobalClassNeedAValueAtCreation) {
  Owned<TtqADOClass> g = Class(global), l = Class(local);
  const std::string undefined = "Выражение не определено на момент создания объекта";
  // An empty fault means the check must pass.
  struct Row {
    TtqADOClass* cls;
    const char* local;
    std::string fault;
  } rows[] = {
      {g.get(), "v: double := x;", undefined},
      {g.get(), "v: double := x + 1;", undefined},
      {l.get(), "v: double := x;", ""},
      {g.get(), "v: double := p * gc;", ""},
      {g.get(), "v: double := a * 2;", ""},  // a formal parameter has a value when the function runs
      {g.get(), "v: double;", ""},
  };
  int n = 0;
  for (const Row& r : rows) {
    // Several rows share the class g, so the functions are numbered f1, f2 and so on to keep their
    // names apart.
    const std::string name = "f" + std::to_string(++n);
    const std::string text =
        "function " + name + "(in a: double) return double is " + r.local + " begin return v; end " + name + ";";
    // Compiling succeeds for every row, the faulty ones included; the creation rule shows only in
    // the Check below.
    Owned<TideAlgFunction> f = Compiled(r.cls, text);
    TErrorList items;
    EXPECT_EQ(f->Check(items), r.fault.empty()) << r.local;
    if (r.fault.empty()) {
      EXPECT_TRUE(items.empty()) << r.local;
      continue;
    }
    ASSERT_EQ(items.size(), 1u) << r.local;
    ASSERT_EQ(items[0]->Items().size(), 1u) << r.local;
    // The fault sits one level down, inside the single outer item, and its code is the id of the
    // offending local, narrowed to 32 bits.
    EXPECT_EQ(items[0]->Items()[0]->Code(), static_cast<std::int32_t>(f->Locals()->GetOIDAt(1))) << r.local;
    EXPECT_EQ(items[0]->Items()[0]->Message(), r.fault) << r.local;
  }
}

// The chart scope asks the equation section of the state's continuous activity class, which the
// translation installs at start: no test installs it here.
TEST_F(ClassFunction, ChartScopeAsksTheInstalledEquationSections) {
  ASSERT_NE(DerivativeUnknownsSwitch::Get(), nullptr);
  const TOID k = MakeClass("K", "CEGI", NullOid);
  {
    Owned<TtqADOClass> cls = Class(k);
    TideClassScopes scopes;
    TideContinuous section(db.get(), k, scopes);
    SilentModeScope silent;
    std::string m;
    // The section gives a derivative to x and none to p, which decides the two answers at the end
    // of the test.
    ASSERT_EQ(section.CompileText({"x' = p;"}, m), -1) << m;
  }
  // The chain is built from the far end, since each link needs a stored id: the activity refers to
  // K, the state S1 to the activity, and the chart of the hybrid class then lists S1.
  Owned<TActiveDynObject> activity = MakeOwned<TActiveDynObject>(db.get());
  activity->ClassRef()->SetTarget(k);
  activity->Insert();
  Owned<TBChartNode> s1 = MakeOwned<TBChartNode>(db.get());
  s1->SetNameText("S1");
  s1->SetKindCode("O");
  s1->Activity()->SetTarget(activity->Oid());
  s1->Insert();
  Owned<TtqADOClass> h = Class(hybrid);
  h->Chart()->NL()->Append(s1.get());
  TideBehavVarProc scope(*h, h->Chart());
  // S1 must be the entered state while the questions are asked; LeaveState at the end pairs with
  // this call.
  scope.EnterState(s1.get());
  VarProcessorScope current(&scope);
  // Builds the first derivative of S1.name and folds the outcome into one string: allowed,
  // refused, or the text of the error raised. The derivative takes over the reference through
  // release().
  auto ask = [&](const char* name) {
    Owned<TVarRef> ref = MakeOwned<TVarRef>(db.get());
    ref->SetVar(scope.FindCompoundName({"S1", name}));
    Owned<TDerivative> d = MakeOwned<TDerivative>(db.get());
    d->SetVar(ref.release(), 1);
    try {
      return std::string(scope.IsDerivativeAllowed(d.get()) ? "allowed" : "refused");
    } catch (const TExpError& e) {
      return std::string(e.what());
    }
  };
  EXPECT_EQ(ask("x"), "allowed");
  // For p the scope raises an error naming the variable and the state instead of answering false,
  // so the message is compared and not "refused".
  EXPECT_EQ(ask("p"), "Производная S1.p' не определена в состоянии S1");
  scope.LeaveState();
}

}  // namespace
}  // namespace tq::testing
