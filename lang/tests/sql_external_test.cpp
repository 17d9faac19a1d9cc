// External references resolved for real: a project base refers to objects of a library base in its
// search folder, and the SQL processor finds them there when the reference is made and every time
// the project opens again.
#include <filesystem>

#include <tq/base/external_query.h>
#include <tq/base/memos.h>
#include <tq/base/notice.h>
#include <tq/lang/sql_processor.h>
#include <tq/testing/recording_notice.h>

#include "query_fixture.h"

namespace tq::testing {
namespace {

class SqlExternalTest : public QueryTest {
 protected:
  void SetUp() override {
    QueryTest::SetUp();
    // The library base is the fixture's base "s" in the temporary folder.
    ids = {Obj(1, {"A", std::int32_t{1}}), Obj(2, {"B", std::int32_t{2}}), Obj(2, {"D", std::int32_t{4}})};
    List(ids, "BC");
    prj.reset();
    db.CloseBase(true);
    std::filesystem::create_directory(dir_ / "project");
    ASSERT_TRUE(kernel::CreateTQBase(projectPath));
    OpenProject();
  }
  void TearDown() override {
    if (project.IsOpen()) project.CloseBase(false);
    QueryTest::TearDown();
  }
  void OpenProject() {
    project.SetSearchFolders(dir_ / "");
    project.Open(projectPath);
  }

  std::vector<TOID> ids;
  std::string projectPath = dir_ / "project/p.tqb";
  InstalledNotice notices;
  TSysTQBase project;
};

TEST_F(SqlExternalTest, ReferencesFindTheirTargetsInTheOtherBase) {
  ASSERT_EQ(CurrentExternalQuery(), &SqlExternalQuery::Instance());
  const std::string byName = "select TBChart from BC where Name='D'";
  TOID ref = project.Externals().MakeRef("s", NullOid, byName);
  ASSERT_TRUE(OidIsAssigned(ref));
  ASSERT_NE(project.Externals().FindRef(ref), nullptr);
  EXPECT_EQ(project.Externals().FindRef(ref)->Target, ids[2]);
  // ANY unless the text says ALL: the first chart, or too many.
  TOID first = project.Externals().MakeRef("S", NullOid, "select TBChart from BC;");
  EXPECT_EQ(project.Externals().FindRef(first)->Target, ids[1]);
  struct Case {
    std::string query, message;
  };
  for (const Case& c :
       {Case{"select all TBChart from BC", "select all TBChart from BC: Too many objects"},
        Case{"select TBChart from BC where Name='Z'", "select TBChart from BC where Name='Z': Object not found"},
        Case{"select Nope from BC", "Invalid selecting class"}}) {
    try {
      project.Externals().MakeRef("s", NullOid, c.query);
      ADD_FAILURE() << c.query;
    } catch (const Exception& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }

  // After closing and opening again every reference is resolved by its query, without a notice.
  project.CloseBase(true);
  OpenProject();
  EXPECT_TRUE(notices.boxes.empty()) << notices.boxes.front().text;
  ASSERT_NE(project.Externals().FindRef(ref), nullptr);
  EXPECT_EQ(project.Externals().FindRef(ref)->Target, ids[2]);
  EXPECT_EQ(project.Externals().FindRef(first)->Target, ids[1]);
  Owned<d_Object> target = project.LoadOwned(ref);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->Oid(), ids[2]);
  EXPECT_EQ(target->ObjClassIndex(), 2);
  EXPECT_EQ(target->Database(), project.Externals().Bases().at(0).get());

  // A library whose object went away leaves the reference unresolved, noticed, and the open goes on.
  project.CloseBase(true);
  {
    TSysTQBase lib;
    lib.Open(path_);
    Owned<d_List> bc = MakeOwned<d_List>(&lib);
    bc->LoadByName("BC");
    bc->RemoveOID(ids[2]);
    lib.CloseBase(true);
  }
  OpenProject();
  ASSERT_EQ(notices.boxes.size(), 1u);
  EXPECT_EQ(notices.boxes[0],
            (RecordingNotice::Box{"error", "Unresolved external reference", OidToStr(ref) + " " + byName}));
  EXPECT_EQ(project.Externals().FindRef(ref), nullptr);
  EXPECT_EQ(project.Externals().FindRef(first)->Target, ids[1]);
}

}  // namespace
}  // namespace tq::testing
