// Stored functions as the environment sees them: load, delete with what they own, the check, the
// source text, the variables they use, and calls in equations that see through function bodies.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <tq/lang/exp_processor.h>
#include <tq/model/project_database.h>
#include <tq/model/project_template.h>
#include <tq/translate/element_text.h>
#include <tq/translate/equations_set.h>

#include "support/fun_compiler_fixture.h"

namespace tq::testing {
namespace {

// Class scopes over stored variables and functions, each built anew from the base.
class StoredScopes : public IFunctionScopes {
 public:
  StoredScopes(d_Database* db, std::vector<TOID> vars, std::vector<TOID> functions)
      : db_(db), vars_(std::move(vars)), functions_(std::move(functions)) {}
  // The class and the behaviour play no part in the result. Objects are loaded again on each call,
  // so a type that a test rewrites in the base after compiling is the one a check sees.
  std::unique_ptr<TideVarProc> MakeScope(TActiveDynObjectClass& /*cls*/, TBehav* /*behaviour*/) override {
    ++made;
    auto scope = std::make_unique<TideVarProc>(db_);
    for (TOID id : vars_) scope->AddLocal(db_->LoadObject(id));
    for (TOID id : functions_) scope->AddFunction(db_->LoadObject(id));
    return scope;
  }
  // Counts the calls of MakeScope, so that a test can tell how many scopes one check asked for.
  int made = 0;

 private:
  // Borrowed, and just ids are kept beside it: the base must outlive this object, and a stored id
  // is looked up when a scope is made, not before.
  d_Database* db_;
  std::vector<TOID> vars_, functions_;
};

// Two scopes serve these tests. Texts are compiled against the fixture's own scope; Check and
// GetSourceText get a StoredScopes over the same variables, which reads them back from the base.
class AlgFunction : public FunCompilerFixture {
 public:
  void SetUp() override {
    FunCompilerFixture::SetUp();
    cls = MakeOwned<TActiveDynObjectClass>(db.get());
    cls->Insert();
  }
  // The reverse of SetUp: the class was made in the fixture's base, so it is let go before the
  // base fixture tears down.
  void TearDown() override {
    cls.reset();
    FunCompilerFixture::TearDown();
  }
  // Compiles the text into f with the test scope; fails the test when it does not compile.
  void CompileInto(TideAlgFunction& f, const std::string& text) {
    ScriptedCompiler compiler(nullptr, &f);
    compiler.SetVarProc(scope.get());
    TStrings l = Lines(text);
    std::string m;
    // Compile answers -1 for success. A failed ASSERT leaves just this helper, so the calling test
    // carries on with a function that was not compiled.
    ASSERT_EQ(compiler.Compile(l, m), -1) << text << ": " << m;
  }
  StoredScopes Scopes() {
    std::vector<TOID> vars;
    // The variables must already be stored, since they are passed by id. The function named other
    // is the one function these scopes know, so a checked or printed body can call no further one.
    for (TVariable* v : {x, y, z, k, c, g0}) vars.push_back(v->Oid());
    return StoredScopes(db.get(), vars, {other->Oid()});
  }

  Owned<TActiveDynObjectClass> cls;
};

TEST_F(AlgFunction, LoadPadsTheKindLettersToSeven) {
  // Written through TFunction with one letter and read back as TideAlgFunction: L plus six spaces
  // makes the seven.
  Owned<TFunction> plain = MakeOwned<TFunction>(db.get());
  plain->SetKindCode("L");
  plain->Insert();
  Owned<TideAlgFunction> f = Stored(plain->Oid());
  EXPECT_EQ(f->KindCode(), "L      ");
}

TEST_F(AlgFunction, DeleteTakesEverythingItOwns) {
  // Both snapshots come before the function exists, so whatever is stored from here on has to be
  // gone again after Delete.
  const std::size_t records = RecordCount();
  std::set<TOID> start;
  for (TOID id : kernel::testing::RecordIds(db->Handle1(), db->Handle2())) start.insert(id);
  Owned<TideAlgFunction> f = NewFunction("g");
  CompileInto(*f,
              "function g(in a: double; in v: vector[2]) return vector[2] is l: double := a * 2; w: vector[2];\n"
              "begin other; w := v; if a > 0 then l := a; else l := -a; end if;\n"
              "for i in 1..2 loop exit when a > i; end loop; return w; end g;");
  // The short text replaces a body with locals, a branch and a loop, and the long one then
  // replaces it in turn. Records orphaned by either recompilation would still be there after
  // Delete and show in the final count.
  CompileInto(*f, "function g(in a: double) return double is begin return a; end g;");
  CompileInto(*f,
              "function g(in a: double; in v: vector[2]) return vector[2] is l: double := a * 2; w: vector[2];\n"
              "begin other; w := v; if a > 0 then l := a; else l := -a; end if;\n"
              "for i in 1..2 loop exit when a > i; end loop; return w; end g;");
  // Guards against an empty proof: the compiled function must have added more than ten records, or
  // the deletion below would show little.
  ASSERT_GT(RecordCount(), records + 10);
  f->Delete();
  // Names each leftover for the log. This loop finds just surplus records; the count after it also
  // notices a deletion that went too far, for example one that took the called function other
  // along.
  for (TOID id : kernel::testing::RecordIds(db->Handle1(), db->Handle2()))
    if (!start.count(id))
      ADD_FAILURE() << "left: " << id << " kind " << int(db->GetKind(id)) << " class " << int(db->GetClassIndex(id));
  EXPECT_EQ(RecordCount(), records);
}

TEST_F(AlgFunction, DeleteBodyKeepsTheFunction) {
  CompileInto(*fun, "procedure p(in a: double) is l: integer; begin x := a; other; end p;");
  fun->DeleteBody();
  // Read back from the base, so the emptied lists are proved stored and not merely cleared in
  // memory. The parameters go together with the locals and statements, while the name that
  // compilation gave stays.
  Owned<TideAlgFunction> f = Stored(fun->Oid());
  EXPECT_EQ(f->Params()->Count(), 0);
  EXPECT_EQ(f->Locals()->Count(), 0);
  EXPECT_EQ(f->Body()->Count(), 0);
  EXPECT_EQ(f->NameText(), "p");
}

// --- Check --------------------------------------------------------------------------------------------

TEST_F(AlgFunction, CheckPassesAndReportsNothing) {
  CompileInto(*fun,
              "function f(in a: double) return double is l: double := g0; begin l := a + l; return l + x; end f;");
  StoredScopes scopes = Scopes();
  // Context and scopes are set before Check, which needs them to resolve g0 and x. The scopes
  // object is a local of the test and is passed by address, so it has to live through the call.
  fun->SetContext(cls.get(), nullptr);
  fun->SetScopes(&scopes);
  TErrorList items;
  EXPECT_TRUE(fun->Check(items));
  EXPECT_TRUE(items.empty());
  // One scope serves both the local's initial value and the body.
  EXPECT_EQ(scopes.made, 1);
  // Check may change the current variable processor while it works, but has to put the default
  // back before it returns.
  EXPECT_EQ(TExpression::CurrentVarProcessor(), TExpression::DefaultVarProcessor());
}

TEST_F(AlgFunction, LocalWithMisfittingValueIsReportedAndTheBodyIsNotChecked) {
  CompileInto(*fun, "procedure p is l: double := 1; m: double; begin x := l; end p;");
  // The local's type changes to boolean and a state in the body becomes a boolean: both misfit now.
  Owned<TLVar> l = FetchSchemaAs<TLVar>(db.get(), fun->Locals()->GetOIDAt(1));
  l->SetTypeCode(5);
  l->Update();
  StoredScopes scopes = Scopes();
  fun->SetContext(cls.get(), nullptr);
  fun->SetScopes(&scopes);
  TErrorList items;
  EXPECT_FALSE(fun->Check(items));
  // One outer item stands for the function and one nested item for the local, each carrying the id
  // of its object as the code. The statement x := l reads the retyped local too, yet adds no item
  // of its own, which shows that the body was skipped. The local m has no initial value and is not
  // reported.
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]->Code(), static_cast<std::int32_t>(fun->Oid()));
  ASSERT_EQ(items[0]->Items().size(), 1u);
  EXPECT_EQ(items[0]->Items()[0]->Code(), static_cast<std::int32_t>(l->Oid()));
  EXPECT_EQ(items[0]->Items()[0]->Message(), "Значение переменной несовместимо с ее типом");
}

TEST_F(AlgFunction, BodyFaultsBecomeNestedItems) {
  CompileInto(*fun, "procedure p is begin x := 1; y := 2; end p;");
  // y is a boolean now: its assignment no longer fits.
  Owned<TState> now = FetchSchemaAs<TState>(db.get(), y->Oid());
  now->SetTypeCode(5);
  now->Update();
  StoredScopes scopes = Scopes();
  fun->SetContext(cls.get(), nullptr);
  fun->SetScopes(&scopes);
  TErrorList items;
  EXPECT_FALSE(fun->Check(items));
  ASSERT_EQ(items.size(), 1u);
  ASSERT_EQ(items[0]->Items().size(), 1u);
  // List positions start at 1, so 2 is the statement y := 2. The code is the statement's id, not
  // that of y, and x := 1 before it adds nothing.
  EXPECT_EQ(items[0]->Items()[0]->Code(), static_cast<std::int32_t>(fun->Body()->GetOIDAt(2)));
}

TEST_F(AlgFunction, CheckWithoutAClassScopeIsAnItemNotAnException) {
  CompileInto(*fun, "procedure p is begin end p;");
  // The context class is gone: no scope can be built for it.
  Owned<TActiveDynObjectClass> copy = FetchSchemaAs<TActiveDynObjectClass>(db.get(), cls->Oid());
  // The copy was loaded before this deletion, so the context pointer stays valid while the record
  // behind its id is gone. No scopes object is set, which leaves the function to build its own
  // scope.
  cls->Delete();
  fun->SetContext(copy.get(), nullptr);
  TErrorList items;
  EXPECT_FALSE(fun->Check(items));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]->Message(), "Некорректный класс");
}

// --- Source text --------------------------------------------------------------------------------------

TEST_F(AlgFunction, NeverCompiledFunctionHasNoSource) {
  EXPECT_TRUE(fun->GetSourceText().empty());
  // Only the whole word marks it: another bit beside it is a compiled function's.
  fun->SetAttribute(static_cast<std::int32_t>(TFunction::NotCompiledMark | 0x1u));
  // An implementation that tested the mark with a bit mask instead of comparing the whole word
  // would return no text here.
  EXPECT_FALSE(fun->GetSourceText().empty());
}

TEST_F(AlgFunction, SourceOfAPrivateFunction) {
  CompileInto(*fun,
              "private function f(in x: double) return integer is\n-- note one\nl: integer := 2; -- local\n"
              "begin if x > 0 then return l; end if; return 1; end f;");
  Owned<TideAlgFunction> f = Stored(fun->Oid());
  StoredScopes scopes = Scopes();
  f->SetContext(cls.get(), nullptr);
  f->SetScopes(&scopes);
  const TStrings text = f->GetSourceText();
  // An ASSERT, because the lines below index the text directly. Six is the minimum: heading, note,
  // local, begin, one line of body and end.
  ASSERT_GE(text.size(), 6u);
  EXPECT_EQ(text[0], "private function f(in x: double) return integer is");
  EXPECT_EQ(text[1], "-- note one");
  EXPECT_EQ(text[2], "  l: integer := 2; -- local");
  EXPECT_EQ(text[3], "begin");
  EXPECT_EQ(text[4].substr(0, 2), "  ");
  EXPECT_EQ(text.back(), "end f;");
}

TEST_F(AlgFunction, SourceOfAnExternalProcedure) {
  CompileInto(*fun, "procedure ext(in a: double) is external \"m.dll\" name \"E\";");
  Owned<TideAlgFunction> f = Stored(fun->Oid());
  const TStrings text = f->GetSourceText();
  // An external procedure prints without begin and end, and its text is produced here with no
  // context or scopes set.
  EXPECT_EQ(text, (TStrings{"procedure ext(in a: double) is", "  external \"m.dll\" name \"E\";"}));
}

TEST_F(AlgFunction, SourceCompilesBackToTheSameSource) {
  // The texts together cover the three parameter modes, vector elements, notes, for, while and
  // case, exit, and an external body without a name part.
  const char* texts[] = {
      "function f(in a: double; out b: integer; in out m: vector[3]) return double is\n-- c1\n"
      "l1: double := a * 2; -- about\ncnt: integer;\n"
      "begin\nb := 1;\nfor i in 1..3 loop m[i] := l1 + i; exit when i > cnt; end loop;\n"
      "case b of when 1 => l1 := a; when others => l1 := 0; end case;\nreturn l1 + x;\nend f;",
      "public procedure p is begin while k < 10 loop k := k + 1; end loop; end p;",
      "procedure e is external \"lib.dll\";",
  };
  for (const char* text : texts) {
    CompileInto(*fun, text);
    // The first printed form is the reference, not the input, because printing changes the layout.
    // Compiling that form and printing again must give the same lines, so the printed form is a
    // fixed point.
    const TStrings first = Stored(fun->Oid())->GetSourceText();
    std::string joined;
    for (const std::string& line : first) joined += line + "\n";
    ASSERT_FALSE(joined.empty()) << text;
    // Drops the newline after the last line; the ASSERT above keeps pop_back away from an empty
    // string.
    joined.pop_back();
    CompileInto(*fun, joined);
    EXPECT_EQ(Stored(fun->Oid())->GetSourceText(), first) << joined;
  }
}

// --- Variables used ----------------------------------------------------------------------------------

TEST_F(AlgFunction, CollectVarsSeesThroughCallsAndLeavesOutTheFunctionsOwnNames) {
  // h uses z and calls itself; g's local uses g0, its body x and k, and it calls h.
  Owned<TideAlgFunction> h = NewFunction("h");
  // A stub comes first: h must be in the scope before a text that calls h can compile. The second
  // compilation then stores the recursive body under the same id.
  CompileInto(*h, "function h(in a: double) return double is begin return a; end h;");
  scope->AddFunction(Stored(h->Oid()).release());
  CompileInto(
      *h,
      "function h(in a: double) return double is begin if a > 0 then return h(a - 1) + z; end if; return a; end h;");
  CompileInto(*fun,
              "procedure g(in p1: double) is l: double := g0; begin\n"
              "for i in 1..2 loop x := k + l + i + h(p1); end loop; end g;");
  std::vector<std::string> names;
  for (Owned<d_Object>& v : TideAlgFunction::CollectVars(fun.get()))
    names.push_back(dynamic_cast<TNamedObject*>(v.get())->NameText());
  // Assigned targets are not read: x is left out as the loop finder leaves it out.
  EXPECT_EQ(names, (std::vector<std::string>{"g0", "k", "z"}));
}

TEST_F(AlgFunction, CollectVarsEndsOnMutualRecursion) {
  Owned<TideAlgFunction> m2 = NewFunction("m2");
  CompileInto(*fun, "function m1(in a: double) return double is begin return a; end m1;");
  scope->AddFunction(Stored(fun->Oid()).release());
  CompileInto(*m2, "function m2(in a: double) return double is begin return m1(a) + y; end m2;");
  scope->AddFunction(Stored(m2->Oid()).release());
  // Closes the circle: m1 was compiled as a stub so that m2 could call it, and now m1 calls m2.
  CompileInto(*fun, "function m1(in a: double) return double is begin return m2(a) * x; end m1;");
  std::vector<std::string> names;
  for (Owned<d_Object>& v : TideAlgFunction::CollectVars(fun.get()))
    names.push_back(dynamic_cast<TNamedObject*>(v.get())->NameText());
  // In m2(a) * x the call comes first, so m2's body gives y. Its call back to m1 is not entered
  // again, and x follows once.
  EXPECT_EQ(names, (std::vector<std::string>{"y", "x"}));
}

TEST_F(AlgFunction, EquationsSeeThroughFunctionBodies) {
  Owned<TideAlgFunction> h = NewFunction("h");
  CompileInto(*h, "function h(in a: double) return double is l: double := 1; begin return a * z + l; end h;");
  scope->AddFunction(Stored(h->Oid()).release());
  // Makes the scope current for the parser, so that names in the equation texts resolve; it has to
  // stay in place while parse is used.
  VarProcessorScope current(scope.get());
  TtqEquationsSet set(db.get());
  auto parse = [&](const std::string& text) {
    TStringScaner sc(soCyrillic | soComments);
    sc.SetText(text);
    TExpProcessor parser(db.get());
    Owned<TExpression> root = parser.ParseOwned(sc, 0);
    EXPECT_TRUE(root) << parser.Message();
    return root;
  };
  // Square only when the call stands for z too: 0 = h(x) is the equation that settles z.
  set.AddEquation(parse("0"), parse("h(x)"));
  set.AddEquation(parse("x"), parse("1"));
  set.AddEquation(parse("y"), parse("2"));
  // With h opened up, the first equation reads 0 = x * z + 1, so three equations meet three
  // unknowns. Were z missed, three equations would face just x and y.
  EXPECT_TRUE(set.Analyse()) << set.Message();
  std::vector<std::string> names;
  for (TExpression* e : set.Variables()) names.push_back(e->AsText());
  // Sorted because the order of the unknowns is not what is tested; the function's own a and l
  // must not appear among them.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"x", "y", "z"}));
}

// --- The project scope --------------------------------------------------------------------------------

class ProjectFunction : public ::testing::Test {
 public:
  void SetUp() override {
    WriteProjectTemplate(path);
    db = std::make_unique<TTQP>();
    db->Open(path);
    Owned<TConstant> g = MakeOwned<TConstant>(db.get());
    g->SetNameText("gc");
    g->SetTypeCode(1);
    g->SetKindCode("AN    R");
    g->Insert();
    db->CNL()->Append(g.get());
    Owned<TFunction> twice = MakeOwned<TFunction>(db.get());
    twice->Insert();
    db->FPL()->Append(twice.get());
    {
      TFunCompiler compiler(nullptr, twice.get());
      TStrings text{"function twice(in a: double) return double is begin return 2 * a; end twice;"};
      std::string m;
      // A fatal failure in SetUp skips the test body but still runs TearDown, with fun not yet
      // made.
      ASSERT_EQ(compiler.Compile(text, m), -1) << m;
    }
    fun = MakeOwned<TideAlgFunction>(db.get());
    fun->SetAttribute(static_cast<std::int32_t>(TFunction::NotCompiledMark));
    fun->Insert();
    db->FPL()->Append(fun.get());
  }
  void TearDown() override {
    fun.reset();
    // Checked because SetUp may have stopped before the base was open. The function is let go
    // first, while its base is still open.
    if (db && db->IsOpen()) db->CloseBase(false);
  }

  // Member order matters: path is built from dir, and destruction runs backwards, so fun and db go
  // before the directory that holds the file.
  TempDir dir{"tq-prjfun"};
  std::string path = dir / "p.tqb";
  OwnElementsScope ownElements{true};
  LanguageScope language{"TQLKW", '"'};
  std::unique_ptr<TTQP> db;
  Owned<TideAlgFunction> fun;
};

TEST_F(ProjectFunction, CompiledInTheProjectScope) {
  TFunCompiler compiler(nullptr, fun.get());
  TStrings text{"function f(in a: double) return double is begin return twice(a) + gc; end f;"};
  std::string m;
  ASSERT_EQ(compiler.Compile(text, m), -1) << m;
  // A new object with nothing but the id set, so the text below comes from stored records. The
  // names twice and gc are printed without SetContext or SetScopes.
  Owned<TideAlgFunction> f = MakeOwned<TideAlgFunction>(db.get());
  f->SetOid(fun->Oid());
  f->Load();
  EXPECT_EQ(f->GetSourceText(),
            (TStrings{"function f(in a: double) return double is", "begin", "  return twice(a)+gc;", "end f;"}));
}

TEST_F(ProjectFunction, NameOfAGlobalConstantIsHidden) {
  TFunCompiler compiler(nullptr, fun.get());
  TStrings text{"function gc return double is begin return 1; end gc;"};
  std::string m;
  // The result is the position of the clashing name counted from 1: "function " takes nine
  // characters, so gc starts at 10.
  EXPECT_EQ(compiler.Compile(text, m), 10);
  EXPECT_EQ(m, "Этот идентификатор скрывает \"" + TTreeObj::GetElementText(db->CNL()->GetObjectAt(1).get()) +
                   "\". Используйте TQL-представление");
}

}  // namespace
}  // namespace tq::testing
