// Texts that use package bases of the library folders: an import copies the package's constants
// and functions under its name and records the package with its file's date; a class "PKG.X" is
// imported with what it uses; a rebuild takes the library class as the library has it now.
#include "tqlc_fixture.h"

#include <tq/base/files.h>
#include <tq/base/values.h>
#include <tq/lang/expression.h>
#include <tq/lang/varref.h>
#include <tq/model/default_scope.h>
#include <tq/model/element_ids.h>

namespace tq::tqlc::testing {
namespace {

class Libraries : public TqlcTest {
 protected:
  // The package base PKG.tqb, compiled from its text, in a library folder of its own.
  void Package(const std::string& classX) {
    const std::string text = R"(package PKG is
  constant A: double := 2;
  constant B: double := A + 1;
  function f(in a: double) return double is
  begin
    return g(a) + A;
  end f;
  function g(in a: double) return double is
  begin
    return a*B;
  end g;
)" + classX + "end PKG;\n";
    const std::string saved = libraries;
    libraries.clear();
    const Outcome run = Compile(text, false, false, "PKG");
    ASSERT_EQ(run.exitCode, 0) << run.diagnostics;
    std::filesystem::create_directories(libs.path());
    std::filesystem::rename(work / "PKG.tqb", libs / "PKG.tqb");
    libraries = saved.empty() ? libs.path() : saved;
  }
  std::vector<std::string> CclNames() {
    std::vector<std::string> names;
    for (TOID id : ElementIds(db->CCL())) names.push_back(Get<TNamedObject>(id)->NameText());
    return names;
  }
  std::vector<std::string> Entries() {
    std::vector<std::string> entries;
    for (TOID id : ElementIds(db->LL())) entries.push_back(Get<d_ChStr>(id)->Value());
    return entries;
  }

  tq::testing::TempDir libs{"tq-tqlc-libs"};
};

constexpr const char* kClassX = R"(continuous class X is
  parameter k: double := 1;
end X;
)";

TEST_F(Libraries, AnImportCopiesThePackagesConstantsAndFunctionsAndRecordsItsDate) {
  Package(kClassX);
  ASSERT_BUILDS(
      "package p is\n  import pkg;\ncontinuous class Y is\n  parameter q: double := PKG.B;\nend Y;\nend p;\n");
  // The package is found without regard to case and named as its base names itself.
  EXPECT_EQ(CclNames(), (std::vector<std::string>{"PKG.A", "PKG.B", "PKG.f", "PKG.g"}));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"PKG|" + FileDateTimeText(libs / "PKG.tqb")}));
  ASSERT_EQ(Entries()[0].size(), std::string("PKG|01.02.2003 12:30:16").size());
  // B's value names the copy of A, not the package's own.
  DefaultProjectScope scope(db.get());
  Owned<TConstant> b = Get<TConstant>(db->FindLibraryConstantOid("PKG.B"));
  Owned<TExpression> value = TExpression::LoadOwned(db.get(), b->InitOid());
  ASSERT_TRUE(value);
  TtqExpList refs;
  value->CollectVars(refs);
  ASSERT_EQ(refs.size(), 1u);
  auto* ref = dynamic_cast<TAnyVarRef*>(refs[0]);
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ref->Target()->Oid(), db->FindLibraryConstantOid("PKG.A"));
}

TEST_F(Libraries, ALibraryClassIsImportedWhereverAClassIsNamed) {
  Package(std::string(kClassX) + R"(continuous class Z is
  static x: X(k=A);
end Z;
)");
  ASSERT_BUILDS(R"(package p is
  import PKG;
continuous class Y extends PKG.X is
end Y;
continuous class Model is
  static z: PKG.Z;
  static x: PKG.X(k=3);
end Model;
static model: Model;
end p;
)");
  // Z brings the class it holds along; X is imported once however often it is named.
  const TOID x = db->FindLibraryClassOid("PKG.X");
  const TOID z = db->FindLibraryClassOid("PKG.Z");
  ASSERT_TRUE(OidIsAssigned(x));
  ASSERT_TRUE(OidIsAssigned(z));
  EXPECT_EQ(db->CCL()->Count(), 6);
  EXPECT_EQ(Class("Y")->Reference()->GetTarget(), x);
  Owned<TActiveDynObjectClass> model = Class("Model");
  d_List* instances = model->Structure()->Instances();
  ASSERT_EQ(instances->Count(), 2);
  EXPECT_EQ(At<TDevInst>(instances, 1)->ClassRef()->GetTarget(), z);
  Owned<TDevInst> held = At<TDevInst>(instances, 2);
  EXPECT_EQ(held->ClassRef()->GetTarget(), x);
  EXPECT_EQ(held->ActualParams()->Count(), 1);
}

TEST_F(Libraries, TheNextRebuildTakesTheLibraryClassAsItIsNow) {
  Package(kClassX);
  ASSERT_BUILDS("package p is\n  import PKG;\ncontinuous class Y extends PKG.X is\nend Y;\nend p;\n");
  // The rebuild's text: the environment writes no library class.
  const std::string written = PackageWritten("p");
  EXPECT_EQ(written.find("class X"), std::string::npos) << written;
  Close();
  Package(R"(continuous class X is
  parameter k: double := 1;
  parameter m: double := 7;
end X;
)");
  ASSERT_BUILDS(written);
  Owned<TActiveDynObjectClass> x = Get<TActiveDynObjectClass>(db->FindLibraryClassOid("PKG.X"));
  ASSERT_TRUE(x);
  EXPECT_EQ(x->PL()->Count(), 2) << "the changed class";
  EXPECT_EQ(Class("Y")->Reference()->GetTarget(), x->Oid());
}

TEST_F(Libraries, WhatALibraryCannotGive) {
  Package(std::string(kClassX) + "continuous class UsesA is\n  parameter k: double := A;\nend UsesA;\n");
  struct Row {
    const char* what;
    std::string text, diagnostics;
  };
  const std::vector<Row> rows = {
      {"no such class", "package p is\ncontinuous class Y extends PKG.Nope is\nend Y;\nend p;\n",
       "t.tql:2:28: error: Неизвестный класс: PKG.Nope\n"},
      {"a library's local path", "package p is\ncontinuous class Y extends PKG.X.L is\nend Y;\nend p;\n",
       "t.tql:2:28: error: Неизвестный класс: PKG.X.L\n"},
      // Without the import the package's constant is not in the project.
      {"the package not connected", "package p is\ncontinuous class Y extends PKG.UsesA is\nend Y;\nend p;\n",
       "t.tql:2:28: error: Класс UsesA не импортирован: Неверный составной идентификатор => \"PKG.A\"\n"},
      {"the library gone", "package p is\n  import Gone;\nend p;\n",
       "t.tql:2:10: error: Пакет Gone не найден в папках библиотек\n"},
      {"a file that is no base", "package p is\n  import Junk;\nend p;\n",
       "t.tql:2:10: error: Пакет Junk не импортирован\n"},
  };
  libs.Write("Junk.tqb", "not a base");
  for (const Row& row : rows) {
    const Outcome run = Compile(row.text);
    EXPECT_EQ(run.exitCode, 1) << row.what;
    EXPECT_EQ(run.diagnostics.rfind(row.diagnostics, 0), 0u) << row.what << "\n" << run.diagnostics;
    EXPECT_FALSE(std::filesystem::exists(textFile + ".tqb")) << row.what;
  }
}

}  // namespace
}  // namespace tq::tqlc::testing
