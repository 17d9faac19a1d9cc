// The project scope over external references: a constant of a library base reached from the
// project through a reference gives its type, code name and value; a reference that does not
// resolve gives none of them and raises nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <tq/base/database.h>
#include <tq/base/external_query.h>
#include <tq/base/memos.h>
#include <tq/base/notice.h>
#include <tq/lang/value.h>

#include "library_base_fixture.h"
#include "prj_scope_fixture.h"

namespace tq::testing {
namespace {

class PrjScopeExternal : public WithLibraryBase<PrjScopeTest> {
 protected:
  void SetUp() override {
    CopyLibraryTemplate();
    {
      TTQP lib;
      lib.Open(libPath);
      lib.PrjH()->Name()->SetValue("Lib");
      lib.PrjH()->Update();
      Owned<TConstant> c = MakeOwned<TConstant>(&lib);
      c->SetNameText("libc");
      c->SetTypeCode(2);
      c->Insert();
      std::string message;
      Owned<TExpression> init = Own(TExpression::ParseText("7", &lib, message, nullptr));
      ASSERT_TRUE(init) << message;
      if (OidIsNull(init->Oid())) init->Insert();
      c->SetInitOid(init->Oid());
      c->Update();
      lib.CNL()->Append(c.get());
      ASSERT_TRUE(lib.Roots().Add("LibC", c->Oid()));
      lib.CloseBase(true);
    }
    PrjScopeTest::SetUp();
    OpenWithLibrary();
    ext = db->Externals().MakeRef("LIB", NullOid, "LibC");
    ASSERT_TRUE(OidIsAssigned(ext));
  }
  // A loaded external reference object of the record at ext (not resolved yet).
  Owned<TtqbExtObj> Reference() {
    Owned<TtqbExtObj> r = MakeOwned<TtqbExtObj>(db.get());
    r->SetOid(ext);
    r->Load();
    return r;
  }

  TOID ext = NullOid;
};

TEST_F(PrjScopeExternal, AReferenceAnswersForItsTarget) {
  TprjVarProc scope(db.get());
  Owned<TtqbExtObj> r = Reference();
  EXPECT_EQ(scope.GetVarType(r.get()), integerET);
  EXPECT_EQ(scope.GetCodeName(r.get()), "libc");
  {
    QualifyGlobalsScope on;
    EXPECT_EQ(scope.GetCodeName(r.get()), "Lib.libc");  // named as its own project names it
  }
  VarProcessorScope current(&scope);
  ValuePtr v = scope.GetValue(r.get());
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->ToString(), "7");
}

TEST_F(PrjScopeExternal, AReferenceThatDoesNotResolveGivesNothing) {
  query.failing = true;
  OpenWithLibrary();
  TprjVarProc scope(db.get());
  Owned<TtqbExtObj> r = Reference();
  EXPECT_EQ(scope.GetVarType(r.get()), errorET);
  EXPECT_EQ(scope.GetCodeName(r.get()), "");
  EXPECT_EQ(scope.GetVarTypeDef(r.get()), nullptr);
  EXPECT_EQ(scope.GetValue(r.get()), nullptr);
  EXPECT_TRUE(scope.GetFormalParams(r.get()).empty());
}

}  // namespace
}  // namespace tq::testing
