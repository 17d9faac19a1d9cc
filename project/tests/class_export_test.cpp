// The export of a class, constant or function of the project into another project: the refusals
// and the question, the copy as an ordinary class of the other project, the other project's object
// opened again read-only however the export ends.
#include <filesystem>
#include <string>

#include <tq/model/prj_varproc.h>

#include "import_fixture.h"

namespace tq::testing {
namespace {

class ExportTest : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    std::filesystem::copy_file(TQ_TEMPLATE_BASE, otherPath);
    OpenOther();
  }
  void TearDown() override {
    if (other.IsOpen()) other.CloseBase(false);
    ImportTest::TearDown();
  }
  void OpenOther() {
    if (other.IsOpen()) other.CloseBase(false);
    // An object left read-only by an export is made writable again.
    other.SetReadOnly(false);
    other.SetSearchFolders(dir.path() + ";");
    other.Open(otherPath);
  }
  // A class K of the project under a superclass S, with a value that names a parameter and a function.
  Owned<TideADOClass> ClassToExport() {
    Owned<TideADOClass> s = NewClass(*db, "S");
    Declare(*s, TParameter::StaticClass(), {"a : double := 1;"});
    Owned<TideADOClass> k = NewClass(*db, "K", "CEGI", s->Oid());
    Declare(*k, TParameter::StaticClass(), {"b : double := 2;"});
    AddFunction(*db, k.get(), "h", {"function h(in q: double) return double is begin return q*b; end h;"});
    return FetchSchemaAs<TideADOClass>(db.get(), k->Oid());
  }
  bool Export(TNamedObject& component) { return db->ExportComponent(&component, other, &prompter); }

  std::string otherPath = dir / "other.tqb";
  TtqlBase other;
};

TEST_F(ExportTest, AClassGoesIntoTheOtherProjectAsAnOrdinaryClassAfterTheQuestion) {
  Owned<TideADOClass> k = ClassToExport();
  const std::string question = "Вы действительно хотите экспортировать компоненту данного проекта K в проект OTHER?";
  const std::string before = FileBytes(otherPath);
  EXPECT_FALSE(Export(*k)) << "No";
  EXPECT_EQ(prompter.boxes, (std::vector<RecordingNotice::Box>{{"question", "Подтвердите", question}}));
  EXPECT_EQ(FileBytes(otherPath), before);
  EXPECT_FALSE(other.ReadOnly()) << "nothing was reopened";

  prompter.boxes.clear();
  prompter.answers = {UserNotice::Answer::Yes};
  ASSERT_TRUE(Export(*k));
  ASSERT_TRUE(other.IsOpen());
  EXPECT_TRUE(other.ReadOnly());
  EXPECT_TRUE(other.Dependence());
  const TOID copy = other.FindClassOid("K");
  const TOID super = other.FindClassOid("S");
  ASSERT_TRUE(OidIsAssigned(copy));
  ASSERT_TRUE(OidIsAssigned(super)) << "the superclass goes as an ordinary class too";
  Owned<TideADOClass> exported = FetchSchemaAs<TideADOClass>(&other, copy);
  EXPECT_FALSE(exported->Imported());
  EXPECT_EQ(exported->Reference()->GetTarget(), super);
  EXPECT_EQ(other.CCL()->Count(), 0);
  EXPECT_TRUE(Passes(other, copy));
  EXPECT_TRUE(Passes(other, super));

  // Once more: the class is there already.
  OpenOther();
  prompter.boxes.clear();
  prompter.answers = {UserNotice::Answer::Yes};
  EXPECT_FALSE(Export(*k));
  EXPECT_EQ(prompter.boxes.back(), (RecordingNotice::Box{"error", "Ошибка", "Класс OTHER.K уже существует"}));
  EXPECT_TRUE(other.ReadOnly());
}

TEST_F(ExportTest, AProjectThatCannotBeWrittenIsRefusedBeforeTheQuestion) {
  Owned<TideADOClass> k = ClassToExport();
  other.SetReadOnly(true);
  prompter.answers = {UserNotice::Answer::Yes};
  EXPECT_FALSE(Export(*k));
  EXPECT_EQ(prompter.boxes,
            (std::vector<RecordingNotice::Box>{{"error", "Ошибка", "Проект OTHER недоступен для записи"}}));
  EXPECT_EQ(other.FindClassOid("K"), NullOid);
}

TEST_F(ExportTest, ConstantsAndFunctionsGoIntoTheOtherProjectsGlobalLists) {
  const TOID constant = GlobalConstants(*db, {"n : integer := 3;"})[0];
  const TOID function = AddFunction(*db, nullptr, "twice",
                                    {"function twice(in q: double) return double is begin return 2*q; end twice;"});
  prompter.answers = {UserNotice::Answer::Yes};
  ASSERT_TRUE(Export(*FetchSchemaAs<TNamedObject>(db.get(), constant)));
  OpenOther();
  prompter.answers = {UserNotice::Answer::Yes};
  ASSERT_TRUE(Export(*FetchSchemaAs<TNamedObject>(db.get(), function)));
  ASSERT_EQ(other.CNL()->Count(), 1);
  ASSERT_EQ(other.FPL()->Count(), 1);
  Owned<TConstant> n = FetchSchemaAs<TConstant>(&other, other.CNL()->GetOIDAt(1));
  EXPECT_EQ(n->NameText(), "n");
  TprjVarProc otherScope(&other);
  EXPECT_EQ(otherScope.EvaluateToText("n + 1"), "4");
  Owned<TideAlgFunction> twice = FetchSchemaAs<TideAlgFunction>(&other, other.FPL()->GetOIDAt(1));
  EXPECT_EQ(twice->GetSourceText(), FetchSchemaAs<TideAlgFunction>(db.get(), function)->GetSourceText());
  // Anything else is no component.
  OpenOther();
  prompter.answers = {UserNotice::Answer::Yes};
  EXPECT_FALSE(Export(*FetchSchemaAs<TNamedObject>(
      db.get(), Named(FetchSchemaAs<TideAlgFunction>(db.get(), function)->Params(), "q"))));
}

// A copy that fails raises; the other project is not saved, and its object is open again read-only.
TEST_F(ExportTest, AFailedCopyLeavesTheOtherProjectUnsavedAndItsObjectOpen) {
  Owned<TideADOClass> user = ClassUsingGlobal(*db);
  const std::string before = FileBytes(otherPath);
  prompter.answers = {UserNotice::Answer::Yes};
  EXPECT_THROW(Export(*user), Exception);
  EXPECT_EQ(FileBytes(otherPath), before);
  ASSERT_TRUE(other.IsOpen());
  EXPECT_TRUE(other.ReadOnly());
  EXPECT_EQ(other.FindClassOid("UsesC"), NullOid);
}

}  // namespace
}  // namespace tq::testing
