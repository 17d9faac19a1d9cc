// The import of a package's constants and functions into the project's imported elements under the
// package's name: values and bodies that name each other, a second import replacing the first, the
// progress of the two passes, and what makes the import fail with the project as it was.
#include <string>
#include <vector>

#include <tq/base/values.h>
#include <tq/lang/schema_records.h>
#include <tq/model/prj_varproc.h>
#include <tq/project/recording_presenter.h>

#include "import_fixture.h"

namespace tq::testing {
namespace {

class PackageImportTest : public ImportTest {
 protected:
  // The import as the command runs it: in a temporary level kept on success.
  bool Import(d_Database& package) {
    db->Levels().Open();
    const bool ok = db->ImportPackageSpecs(static_cast<TtqlBase&>(package));
    if (ok)
      db->Levels().Save();
    else
      db->Levels().Drop();
    return ok;
  }
  std::vector<std::string> CclNames() {
    std::vector<std::string> names;
    for (TOID id : ElementIds(db->CCL())) names.push_back(FetchSchemaAs<TNamedObject>(db.get(), id)->NameText());
    return names;
  }
};

TEST_F(PackageImportTest, ConstantsAndFunctionsArriveUnderThePackagesNameAndNameEachOther) {
  GlobalConstants(*lib, {"A : double := 2;", "B : double := A + 1;"});
  // f calls g, declared after it: both headers are read before either body.
  const TOID g = AddFunction(*lib, nullptr, "g", {"function g(in q: double) return double is begin return q; end g;"});
  const TOID f =
      AddFunction(*lib, nullptr, "f", {"function f(in q: double) return double is begin return g(q) + A; end f;"});
  Recompile(*lib, nullptr, g, {"function g(in q: double) return double is begin return 2*q + B; end g;"});
  lib->FPL()->RemoveOID(g);
  lib->FPL()->Append(FetchSchemaAs<TFunction>(lib.get(), g).get());
  ASSERT_EQ(ElementIds(lib->FPL()), (std::vector<TOID>{f, g}));
  // One never compiled: no text to read, it comes as it is.
  Owned<TideAlgFunction> never = MakeOwned<TideAlgFunction>(lib.get());
  never->SetNameText("later");
  never->SetAttribute(static_cast<std::int32_t>(TFunction::NotCompiledMark));
  never->Insert();
  lib->FPL()->Append(never.get());
  d_Database& package = UseLibrary();

  RecordingPresenter progress;
  SwitchScope<ProgressDisplaySwitch> shown{&progress};
  ASSERT_TRUE(Import(package));
  EXPECT_EQ(CclNames(), (std::vector<std::string>{"LIB.A", "LIB.B", "LIB.f", "LIB.g", "LIB.later"}));
  const TOID a = db->FindLibraryConstantOid("LIB.A");
  Owned<TExpression> b = ValueOf(*db, db->FindLibraryConstantOid("LIB.B"));
  ASSERT_TRUE(b);
  ASSERT_EQ(Targets(*b).size(), 1u);
  EXPECT_EQ(Targets(*b)[0]->Oid(), a);
  EXPECT_EQ(Targets(*b)[0]->Database(), db.get());
  Owned<TideAlgFunction> copy = FetchSchemaAs<TideAlgFunction>(db.get(), db->FindLibraryFunctionOid("LIB.f"));
  EXPECT_FALSE(copy->IsNotCompiled());
  EXPECT_EQ(copy->Body()->Count(), 1);
  EXPECT_TRUE(FetchSchemaAs<TideAlgFunction>(db.get(), db->FindLibraryFunctionOid("LIB.later"))->IsNotCompiled());
  // The project's texts reach them by their two-part names once the package is connected.
  Owned<d_ChStr> entry = MakeOwned<d_ChStr>(db.get());
  entry->SetValue("LIB|01.01.2024 10:00");
  entry->Insert();
  db->LL()->Append(entry.get());
  TprjVarProc scope(db.get());
  EXPECT_EQ(scope.EvaluateToText("LIB.B * 2"), "6");

  // The progress of the two passes over 2 constants and 3 functions.
  ASSERT_FALSE(progress.events.empty());
  EXPECT_EQ(progress.events.front(), "progress Импорт спецификаций из пакета \"LIB\" 10");
  EXPECT_EQ(progress.events[progress.events.size() - 2], "step 10");
  EXPECT_EQ(progress.events.back(), "progress end");
  EXPECT_EQ(db->ProgressCount(), 10);
}

TEST_F(PackageImportTest, ASecondImportReplacesTheFirstsCopiesAndKeepsImportedClasses) {
  GlobalConstants(*lib, {"A : double := 2;"});
  // The package's header names it as its file does not: the copies and the earlier ones it takes
  // out are named the same way.
  lib->PrjH()->Name()->SetValue("Pkg");
  lib->PrjH()->Update();
  NewClass(*lib, "X");
  d_Database& package = UseLibrary();
  ASSERT_TRUE(Import(package));
  ASSERT_TRUE(db->ImportClass(ClassNamed(package, "X").get(), &prompter));
  const TOID first = db->FindLibraryConstantOid("Pkg.A");
  ASSERT_TRUE(OidIsAssigned(first));
  ASSERT_TRUE(Import(package));
  EXPECT_EQ(CclNames(), (std::vector<std::string>{"Pkg.X", "Pkg.A"}));
  EXPECT_NE(db->FindLibraryConstantOid("Pkg.A"), first);
  EXPECT_NE(db->GetKind(first), 0) << "the earlier copy leaves the list, not the base";
}

TEST_F(PackageImportTest, AnEmptyPackageChangesOnlyTheDeclarationOfTheImportedElements) {
  d_Database& package = UseLibrary();
  // The declaration as an older base may hold it: a list of classes.
  db->SetRootElementClass("CCL", "TActiveDynObjectClass");
  const RecordSnapshot before = SnapshotRecords(*db);
  ASSERT_TRUE(Import(package));
  RecordSnapshot after = SnapshotRecords(*db);
  std::vector<TOID> changed;
  for (const auto& [id, bytes] : after)
    if (before.count(id) == 0 || before.at(id) != bytes) changed.push_back(id);
  ASSERT_EQ(changed.size(), 1u);
  Owned<TVDF> declaration = OwnedCast<TVDF>(db->LoadOwned(changed[0]));
  ASSERT_TRUE(declaration);
  EXPECT_EQ(declaration->Name()->Value(), "CCL");
  // Once declared so, a further empty import changes nothing at all.
  ASSERT_TRUE(Import(package));
  EXPECT_EQ(SnapshotRecords(*db), after);
}

// What fails the import: a constant without a value, a body naming what the package does not have.
struct FailingPackage {
  const char* what;
  const char* function;  // none: the constant A loses its value
};

class FailingPackageTest : public PackageImportTest, public ::testing::WithParamInterface<FailingPackage> {};

TEST_P(FailingPackageTest, TheImportFailsWithTheProjectAsItWas) {
  const FailingPackage& c = GetParam();
  GlobalConstants(*lib, {"A : double := 1;"});
  if (c.function == nullptr) {
    Owned<TConstant> bare = FetchSchemaAs<TConstant>(lib.get(), lib->CNL()->GetOIDAt(1));
    TExpression::DeleteStored(lib.get(), bare->InitOid());
    bare->SetInitOid(NullOid);
    bare->Update();
  } else {
    AddFunction(*lib, nullptr, "f", {c.function});
    // The constant the body names goes: the package's second pass cannot read the body.
    lib->CNL()->RemoveAt(1);
  }
  d_Database& package = UseLibrary();
  const RecordSnapshot records = SnapshotRecords(*db);
  EXPECT_FALSE(Import(package));
  EXPECT_EQ(SnapshotRecords(*db), records);
  EXPECT_EQ(db->Levels().Depth(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Packages, FailingPackageTest,
    ::testing::Values(FailingPackage{"constantWithoutValue", nullptr},
                      FailingPackage{"bodyNamingAMissingConstant",
                                     "function f(in q: double) return double is begin return q + A; end f;"}),
    [](const ::testing::TestParamInfo<FailingPackage>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace tq::testing
