// The cycle check of a project's global constants through the loop finder that the translation
// installs into the model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tq/lang/ambient.h>
#include <tq/lang/expression.h>
#include <tq/model/formula_cycle_finder.h>
#include <tq/model/prj_varproc.h>
#include <tq/model/project_database.h>
#include <tq/model/project_template.h>
#include <tq/translate/alg_stm_proc.h>

#include "loop_fixture.h"

namespace tq::testing {
namespace {

// Runs the checks on global constants against a real project file, made anew from the template for
// each test. Constants fills the project with named constants and their initial values, and the
// tests then ask TprjVarProc for a cycle, for a value or for the variables a function uses. The
// names must all be stored before any value is parsed, since a value may refer to a constant
// defined later or to itself.
class ConstantCyclesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteProjectTemplate(path);
    db = std::make_unique<TTQP>();
    db->Open(path);
  }
  void TearDown() override {
    // The guard lets TearDown run more than once: the table test calls it by hand for each row,
    // and the framework calls it again at the end.
    if (db && db->IsOpen()) db->CloseBase(false);
  }
  // Global constants named as given, then their initial values parsed in the project scope.
  void Constants(const std::vector<std::pair<std::string, std::string>>& defs) {
    // Kept in the order of defs, so ids[i] belongs to defs[i] in the second loop.
    std::vector<TOID> ids;
    for (const auto& [name, text] : defs) {
      Owned<TConstant> c = MakeOwned<TConstant>(db.get());
      c->SetNameText(name);
      c->SetTypeCode(1);
      c->Insert();
      db->CNL()->Append(c.get());
      ids.push_back(c->Oid());
    }
    TprjVarProc scope(db.get());
    for (std::size_t i = 0; i < defs.size(); ++i) {
      // An empty text leaves the constant without an initial value.
      if (defs[i].second.empty()) continue;
      std::string message;
      Owned<TExpression> root = Own(TExpression::ParseText(defs[i].second, db.get(), message, &scope));
      // A failed assertion leaves only this helper; the calling test goes on.
      ASSERT_TRUE(root) << defs[i].second << ": " << message;
      // The constant refers to its value by id, so a root that has none yet must be inserted
      // first.
      if (OidIsNull(root->Oid())) root->Insert();
      Owned<TConstant> c = FetchSchemaAs<TConstant>(db.get(), ids[i]);
      c->SetInitOid(root->Oid());
      c->Update();
    }
  }

  // Declared before path, which is built from it, and before db. Members are destroyed in reverse
  // order, so db goes before the directory does.
  TempDir dir{"tq-loop"};
  std::string path = dir / "project.tqb";
  OwnElementsScope ownElements{true};
  LanguageScope language{"TQLKW", '"'};
  std::unique_ptr<TTQP> db;
};

TEST_F(ConstantCyclesTest, TheInstalledFinderReportsTheCycleByName) {
  // The test installs nothing itself, so the finder has to be in place already.
  ASSERT_NE(InstalledFormulaCycleFinder(), nullptr);
  // The arrows run from a constant to the one that uses it. In the third row b uses a, c uses b
  // and a uses c, which gives a => b => c => a; x is used by c but lies on no cycle, so it is not
  // named. A constant that uses itself is given as its bare name.
  struct Row {
    std::vector<std::pair<std::string, std::string>> defs;
    bool cycle;
    const char* message;
  } rows[] = {
      {{{"a", "b"}, {"b", "a"}}, true, "Начальные присваивания содержат цикл: a => b => a"},
      {{{"a", "a + 1"}}, true, "Начальные присваивания содержат цикл: a"},
      {{{"x", "1"}, {"a", "c * 2"}, {"b", "a"}, {"c", "b + x"}},
       true,
       "Начальные присваивания содержат цикл: a => b => c => a"},
      {{{"a", "b + 1"}, {"b", "2"}, {"c", ""}}, false, ""},
      {{}, false, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.message);
    // The rows reuse the same names, so each needs an empty project. The one opened by the fixture
    // is closed first.
    TearDown();
    SetUp();
    Constants(r.defs);
    // A text that is not empty shows that the check clears the message when it finds no cycle.
    std::string message = "before";
    EXPECT_EQ(TprjVarProc::CheckConstantCycles(db.get(), message), r.cycle);
    EXPECT_EQ(message, r.message);
  }
}

// Initial-value ids that name no expression (a class, a record deleted since) make no cycle.
TEST_F(ConstantCyclesTest, InitialValueIdsThatNameNoExpression) {
  Constants({{"a", "b"}, {"b", "1"}, {"c", ""}, {"d", ""}});
  Owned<TActiveDynObjectClass> k = MakeOwned<TActiveDynObjectClass>(db.get());
  k->SetNameText("K");
  k->Insert();
  std::string message;
  Owned<TExpression> gone = Own(TExpression::ParseText("1", db.get(), message, nullptr));
  if (OidIsNull(gone->Oid())) gone->Insert();
  // The id is taken before the record is deleted and then given to d, as an id with nothing behind
  // it.
  const TOID goneId = gone->Oid();
  TExpression::DeleteStored(db.get(), goneId);
  // Positions start at 1, so 3 is c and 4 is d, the two constants left without a value above.
  for (auto [position, init] : {std::pair<std::int32_t, TOID>{3, k->Oid()}, {4, goneId}}) {
    Owned<TConstant> c = FetchSchemaAs<TConstant>(db.get(), db->CNL()->GetOIDAt(position));
    c->SetInitOid(init);
    c->Update();
  }
  EXPECT_FALSE(TprjVarProc::CheckConstantCycles(db.get(), message));
  EXPECT_EQ(message, "");
}

// The values of the constants on a cycle are not known, and asking for them ends.
TEST_F(ConstantCyclesTest, ConstantsOnACycleHaveNoValue) {
  Constants({{"a", "b"}, {"b", "a"}, {"c", "2"}});
  TprjVarProc scope(db.get());
  EXPECT_EQ(scope.EvaluateText("a"), nullptr);
  // A cycle elsewhere in the project does not spoil other constants: c is 2, so the result is 6.
  EXPECT_EQ(scope.EvaluateToText("c * 3"), "6");
  std::string message;
  EXPECT_TRUE(TprjVarProc::CheckConstantCycles(db.get(), message));
}

// A function's variables: the locals' initial values first, then the body, each variable once.
TEST_F(ConstantCyclesTest, FunctionVariablesThroughTheInstalledCollector) {
  Constants({{"g", ""}, {"h", ""}, {"unused", ""}});
  Owned<TFunction> f = MakeOwned<TFunction>(db.get());
  f->SetNameText("f");
  f->SetResultType(0);
  f->Insert();
  db->FPL()->Append(f.get());
  TprjVarProc scope(db.get());
  Owned<TLVar> local = MakeOwned<TLVar>(db.get());
  local->SetNameText("l");
  local->SetTypeCode(1);
  local->Insert();
  {
    std::string message;
    Owned<TExpression> init = Own(TExpression::ParseText("g * 2", db.get(), message, &scope));
    ASSERT_TRUE(init) << message;
    if (OidIsNull(init->Oid())) init->Insert();
    local->SetInitOid(init->Oid());
    local->Update();
  }
  f->Locals()->Append(local.get());
  {
    // Makes l known while the body is parsed. The scope ends with this block, before the variables
    // are collected.
    LocalNameScope inBody(&scope, FetchSchemaAs<TLVar>(db.get(), local->Oid()).release());
    TAlgStmProc proc(&scope);
    ASSERT_TRUE(proc.ParseText(f->Body(), "l := h + g;")) << proc.Message();
  }
  // The statements were parsed into f's own Body, so f is stored again before the scope looks it
  // up by name.
  f->Update();
  TtqExpList list;
  scope.CollectFunctionVars(scope.FindFunction("f"), list);
  std::vector<std::string> names;
  for (TExpression* e : list) {
    auto* ref = dynamic_cast<TVarRef*>(e);
    ASSERT_NE(ref, nullptr);
    names.push_back(NameOf(ref->Target()));
  }
  // g from the local's value, then h from the body; g again and the assigned local add nothing.
  EXPECT_EQ(names, (std::vector<std::string>{"g", "h"}));
}

}  // namespace
}  // namespace tq::testing
