// The class import between two real base files: values, functions, equations, local classes, charts
// and structures read again in the copy so that they name the copy's own elements; the classes a
// class builds on imported first; "$" names and reimports; failures that leave the project's records
// as they were and say why; the copies checked after the project was saved and opened again.
#include <filesystem>
#include <string>
#include <vector>

#include <tq/base/kernel_testing.h>
#include <tq/lang/varref.h>
#include <tq/model/class_varproc.h>
#include <tq/project/lib_dev_class.h>
#include <tq/project/recording_presenter.h>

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

}  // namespace
}  // namespace tq::testing
