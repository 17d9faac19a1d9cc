// The whole-project check and the check of the classes the model uses: the order of the review
// items, constants (a cycle reported and never followed), functions up to the first failure, every
// class, the model only while nothing failed, failures raised on the way as project-wide items, the
// used-class set (each class once, ancestors and classes of local structures included, gone
// afterwards), and both checks over a real project file reopened.
#include <gtest/gtest.h>

#include <initializer_list>

#include <tq/base/strings_buffer.h>
#include <tq/lang/ambient.h>
#include <tq/model/class_varproc.h>
#include <tq/model/ide_base.h>
#include <tq/model/prj_varproc.h>
#include <tq/model/project.h>
#include <tq/model/var_def_proc.h>
#include <tq/project/check_driver.h>
#include <tq/project/recording_presenter.h>
#include <tq/project/tide_base.h>
#include <tq/testing/trees.h>
#include <tq/translate/class_scopes.h>
#include <tq/translate/equation_section.h>
#include <tq/translate/fun_compiler.h>

#include "declaring_fixture.h"

namespace tq::testing {
namespace {

std::string Id(TOID id) { return "[" + std::to_string(id) + "] "; }

// The lines of the items of a class whose constants have no value, as ItemTreeLines gives them.
std::vector<std::string> WithoutValue(TOID cls, std::initializer_list<TOID> constants) {
  std::vector<std::string> lines{Id(cls)};
  for (TOID c : constants) lines.push_back(">" + Id(c) + "Константа должна иметь значение");
  return lines;
}
std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class ProjectCheckTest : public DeclaringTest {
 protected:
  std::unique_ptr<TtqlBase> MakeBase() override { return std::make_unique<TideBase>(); }
  TideBase& Base() { return static_cast<TideBase&>(*db); }

  // Global constants declared in the project scope, appended to CNL.
  std::vector<TOID> DeclareGlobals(const TStrings& lines) {
    TprjVarProc scope(db.get());
    std::vector<TOID> ids;
    for (TVariable* v : TVarDefProc::ParseDeclarations(scope, TConstant::StaticClass(), lines)) {
      db->CNL()->Append(v);
      ids.push_back(v->Oid());
    }
    return ids;
  }
  // A global function compiled from the text.
  TOID AddFunction(const std::string& text) {
    Owned<TFunction> f = MakeOwned<TFunction>(db.get());
    f->Insert();
    db->FPL()->Append(f.get());
    TFunCompiler compiler(nullptr, f.get());
    TStrings lines{text};
    std::string message;
    EXPECT_EQ(compiler.Compile(lines, message), -1) << message;
    return f->Oid();
  }
  // A global procedure whose one local no longer fits its value: its check fails on that local.
  TOID AddFaultyFunction(const std::string& name, TOID* local = nullptr) {
    const TOID id = AddFunction("procedure " + name + " is l: double := 1; begin end " + name + ";");
    Owned<TFunction> f = FetchSchemaAs<TFunction>(db.get(), id);
    Owned<TLVar> l = FetchSchemaAs<TLVar>(db.get(), f->Locals()->GetOIDAt(1));
    l->SetTypeCode(5);
    l->Update();
    if (local != nullptr) *local = l->Oid();
    return id;
  }
  // A class whose constant has no value, the one fault it has; the constant's id in constant.
  Owned<TideADOClass> AddFaultyClass(const std::string& name, TOID* constant = nullptr, TOID super = NullOid) {
    Owned<TideADOClass> cls = AddClass(name, true, super);
    const TOID c = AddVar<TConstant>(*cls, "c", [](auto& k) { return k.CL(); });
    cls->Update();
    if (constant != nullptr) *constant = c;
    return cls;
  }
  // The model class named in the header, its root instance of it.
  Owned<TideADOClass> AddModel() {
    Owned<TideADOClass> model = AddClass("Model", false);
    TProject& header = *db->PrjH();
    header.ModelClass()->SetTarget(model->Oid());
    header.RootInstance()->ClassRef()->SetTarget(model->Oid());
    header.Update();
    return model;
  }
  void Save(TideADOClass& cls) { cls.Update(); }
  // Damage: the record at id is deleted while lists still name it.
  void DropRecord(TOID id) { ASSERT_TRUE(db->DeleteRecord(nullptr, id, db->GetKind(id), db->GetClassIndex(id))); }

  struct Run {
    bool ok;
    std::vector<std::string> items;
    std::vector<std::string> review;
  };
  // The check run through the driver, as the environment runs it.
  Run RunProjectCheck(bool usedOnly) {
    RecordingPresenter presenter;
    CheckPresenterScope installed(&presenter);
    const bool ok = RunCheck(
        [&](TErrorList& items) { return usedOnly ? Base().CheckUsedClasses(items) : Base().CheckProject(items); });
    EXPECT_EQ(Base().UsedClassSet(), nullptr);
    return {ok, presenter.ErrorLines(), presenter.ReviewItems()};
  }
};

TEST_F(ProjectCheckTest, AnEmptyProjectPassesWithoutAWindow) {
  RecordingPresenter presenter;
  CheckPresenterScope installed(&presenter);
  EXPECT_TRUE(RunCheck([&](TErrorList& items) { return Base().CheckProject(items); }));
  EXPECT_EQ(presenter.ReviewItems(), (std::vector<std::string>{"global constants", "global functions", "test bench"}));
  EXPECT_FALSE(presenter.errorsOpen);
}

TEST_F(ProjectCheckTest, ConstantsDefinedByEachOtherAreReportedAsACycleAndNotEvaluated) {
  struct Case {
    const char* name;
    TStrings declarations;
    std::vector<std::pair<int, int>> references;  // the value of the first becomes the second
    const char* loop;
  } cases[] = {
      {"two constants", {"a : double := 1;", "b : double := a;"}, {{0, 1}}, "a => b"},
      {"itself", {"a : double := 1;"}, {{0, 0}}, "a"},
      // The search starts at a and meets the loop of b and c further on.
      {"a loop further on", {"a : double := 1;", "b : double := 1;", "c : double := b;"}, {{0, 1}, {1, 2}}, "b => c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db->CNL()->RemoveAllNodes();
    const std::vector<TOID> ids = DeclareGlobals(c.declarations);
    for (auto [from, to] : c.references) SetValue(ids[from], ids[to]);
    TErrorList items;
    EXPECT_FALSE(Base().CheckProject(items));
    EXPECT_EQ(ItemTreeLines(items),
              (std::vector<std::string>{Id(NullOid) + "Определения глобальных констант содержат цикл: " + c.loop}));
  }
}

TEST_F(ProjectCheckTest, ConstantValuesAreCheckedAsAtCreation) {
  const std::vector<TOID> ids = DeclareGlobals({"k : double := 2;", "m : double := k * 3;"});
  TErrorList items;
  EXPECT_TRUE(Base().CheckProject(items));
  EXPECT_TRUE(items.empty());
  // A constant that has lost its value.
  Owned<TVariable> m = FetchSchemaAs<TVariable>(db.get(), ids[1]);
  m->SetInitOid(NullOid);
  m->Update();
  EXPECT_FALSE(Base().CheckProject(items));
  EXPECT_EQ(ItemTreeLines(items), (std::vector<std::string>{Id(ids[1]) + "Константа должна иметь значение"}));
}

TEST_F(ProjectCheckTest, FunctionsAreCheckedUpToTheFirstFailure) {
  AddFunction("function twice(in a: double) return double is begin return 2 * a; end twice;");
  TOID local = NullOid;
  const TOID first = AddFaultyFunction("p1", &local);
  AddFaultyFunction("p2");
  TErrorList items;
  EXPECT_FALSE(Base().CheckProject(items));
  EXPECT_EQ(ItemTreeLines(items), (std::vector<std::string>{
                                      Id(first),
                                      ">" + Id(local) + "Значение переменной несовместимо с ее типом",
                                  }));
}

TEST_F(ProjectCheckTest, AFailureAmongTheConstantsLeavesTheFunctionsUnchecked) {
  const std::vector<TOID> ids = DeclareGlobals({"k : double := 2;"});
  Owned<TVariable> k = FetchSchemaAs<TVariable>(db.get(), ids[0]);
  k->SetInitOid(NullOid);
  k->Update();
  AddFaultyFunction("p1");
  TErrorList items;
  EXPECT_FALSE(Base().CheckProject(items));
  EXPECT_EQ(ItemTreeLines(items), (std::vector<std::string>{Id(ids[0]) + "Константа должна иметь значение"}));
}

TEST_F(ProjectCheckTest, EveryClassIsCheckedAndTheModelOnlyWhileNothingFailed) {
  Owned<TideADOClass> model = AddModel();
  TOID ca = NullOid, cb = NullOid;
  Owned<TideADOClass> a = AddFaultyClass("A", &ca);
  AddClass("Clean");
  Owned<TideADOClass> b = AddFaultyClass("B", &cb);
  // The model itself is faulty too, but is not reached.
  AddVar<TConstant>(*model, "mc", [](auto& k) { return k.CL(); });
  Save(*model);
  const Run r = RunProjectCheck(false);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.review, (std::vector<std::string>{"global constants", "global functions", "class A", "class Clean",
                                                "class B", "test bench"}));
  EXPECT_EQ(r.items, Joined(WithoutValue(a->Oid(), {ca}), WithoutValue(b->Oid(), {cb})));
}

TEST_F(ProjectCheckTest, TheModelIsCheckedAsTheTestBenchWhenTheRestPasses) {
  Owned<TideADOClass> model = AddModel();
  AddClass("Clean");
  EXPECT_TRUE(RunProjectCheck(false).ok);
  const TOID mc = AddVar<TConstant>(*model, "mc", [](auto& k) { return k.CL(); });
  Save(*model);
  const Run r = RunProjectCheck(false);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.items, WithoutValue(model->Oid(), {mc}));
}

TEST_F(ProjectCheckTest, AFailureRaisedOnTheWayEndsTheCheckAsAProjectWideItem) {
  TOID ca = NullOid;
  Owned<TideADOClass> a = AddFaultyClass("A", &ca);
  // A damaged class list: an entry whose record is gone.
  DropRecord(AddClass("Gone")->Oid());
  AddFaultyClass("After");
  TErrorList items;
  EXPECT_FALSE(Base().CheckProject(items));
  const std::vector<std::string> lines = ItemTreeLines(items);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], Id(a->Oid()));
  EXPECT_EQ(lines[2].rfind(Id(NullOid), 0), 0u);
  EXPECT_GT(lines[2].size(), Id(NullOid).size()) << "the failure's message";
}

// The model uses A twice, A uses B and has a local class using E, B derives from S: the build's
// check covers A, B, S and E once each and leaves out C, which nothing uses.
class UsedClassesTest : public ProjectCheckTest {
 protected:
  void SetUp() override {
    ProjectCheckTest::SetUp();
    model = AddModel();
    s = AddFaultyClass("S", &cs);
    a = AddClass("A");
    b = AddClass("B", true, s->Oid());
    c = AddFaultyClass("C");
    e = AddFaultyClass("E", &ce);
    AddInstance(*model, "a1", a->Oid());
    AddInstance(*model, "a2", a->Oid());
    Save(*model);
    AddInstance(*a, "b1", b->Oid());
    Owned<TideADOClass> local = AddLocal(*a, "L");
    AddInstance(*local, "e1", e->Oid());
    local->Update();
    Save(*a);
  }
  Owned<TideADOClass> model, s, a, b, c, e;
  TOID cs = NullOid, ce = NullOid;
};

TEST_F(UsedClassesTest, TheBuildChecksEveryUsedClassOnceWithItsAncestors) {
  const Run r = RunProjectCheck(true);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.review, (std::vector<std::string>{"global constants", "global functions", "class S", "class A", "class B",
                                                "class E", "test bench"}));
  EXPECT_EQ(r.items, Joined(WithoutValue(s->Oid(), {cs}), WithoutValue(e->Oid(), {ce})));
  // The whole-project check reports C as well.
  const Run all = RunProjectCheck(false);
  EXPECT_EQ(all.review.size(), 8u);
  EXPECT_EQ(all.items.size(), 6u);
}

TEST_F(UsedClassesTest, ClassesThatUseEachOtherAreMetOnce) {
  AddInstance(*b, "back", a->Oid());
  Save(*b);
  const Run r = RunProjectCheck(true);
  EXPECT_EQ(r.review, (std::vector<std::string>{"global constants", "global functions", "class S", "class A", "class B",
                                                "class E", "test bench"}));
}

TEST_F(UsedClassesTest, TheSetIsGoneAlsoWhenTheCheckRaises) {
  // An entry of the model's structure whose record is gone: the walk cannot read it.
  DropRecord(AddInstance(*model, "gone", a->Oid()));
  Save(*model);
  TErrorList items;
  EXPECT_THROW(Base().CheckUsedClasses(items), Exception);
  EXPECT_EQ(Base().UsedClassSet(), nullptr);
  EXPECT_TRUE(Base().IsClassUsed(*c));
}

TEST_F(UsedClassesTest, WithoutAModelNoClassIsUsed) {
  db->PrjH()->ModelClass()->SetTarget(NullOid);
  db->PrjH()->Update();
  const Run r = RunProjectCheck(true);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.review, (std::vector<std::string>{"global constants", "global functions", "test bench"}));
}

// A project made through the public interfaces, saved, reopened and checked both ways.
TEST_F(ProjectCheckTest, BothChecksOverAReopenedProjectFile) {
  DerivAsPrimeScope primes{true};
  DeclareGlobals({"k : double := 2;", "m : double := k * 3;"});
  AddFunction("function scale(in x: double) return double is begin return x * m; end scale;");
  Owned<TideADOClass> model = AddModel();
  Owned<TideADOClass> a = AddClass("A");
  scopes[{db.get(), a->Oid()}] = std::make_unique<TideClassVarProc>(*a);
  Declare(*a, TParameter::StaticClass(), {"p : double := m;"});
  Declare(*a, TState::StaticClass(), {"x : double := p;"});
  a->Update();
  {
    TideClassScopes scopes;
    TideContinuous section(db.get(), a->Oid(), scopes);
    std::string message;
    ASSERT_EQ(section.CompileText({"x' = -x + scale(p);"}, message), -1) << message;
  }
  Owned<TideADOClass> b = AddClass("B");
  scopes[{db.get(), b->Oid()}] = std::make_unique<TideClassVarProc>(*b);
  Declare(*b, TParameter::StaticClass(), {"q : double := k;"});
  b->Update();
  TOID cb = NullOid;
  Owned<TideADOClass> unused = AddFaultyClass("Unused", &cb);
  AddInstance(*model, "a1", a->Oid());
  AddInstance(*model, "a2", a->Oid());
  Save(*model);
  Owned<TideADOClass> fresh = Load(a->Oid());
  AddInstance(*fresh, "b1", b->Oid());
  fresh->SetComposite(true);
  Save(*fresh);
  const std::vector<std::string> whole = WithoutValue(unused->Oid(), {cb});

  const Run before = RunProjectCheck(false);
  EXPECT_FALSE(before.ok);
  EXPECT_EQ(before.items, whole);
  EXPECT_TRUE(RunProjectCheck(true).ok);

  model.reset();
  a.reset();
  b.reset();
  unused.reset();
  fresh.reset();
  scopes.clear();
  db->CloseBase(true);
  db = MakeBase();
  db->Open(path);

  const Run all = RunProjectCheck(false);
  EXPECT_FALSE(all.ok);
  EXPECT_EQ(all.items, whole);
  EXPECT_EQ(all.review, (std::vector<std::string>{"global constants", "global functions", "class A", "class B",
                                                  "class Unused", "test bench"}));
  const Run used = RunProjectCheck(true);
  EXPECT_TRUE(used.ok);
  EXPECT_TRUE(used.items.empty());
  EXPECT_EQ(used.review,
            (std::vector<std::string>{"global constants", "global functions", "class A", "class B", "test bench"}));
}

}  // namespace
}  // namespace tq::testing
