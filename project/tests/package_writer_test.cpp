// The package text of a whole project: the frame (package name, header comment, imports, constants,
// functions, the classes, the model and its instance), the name in quotes where it is no identifier,
// the renamed superclass of one generation, a class that cannot be written, and a project built
// through the public API written twice to the same text with the base as it was.
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <tq/base/values.h>
#include <tq/model/project.h>
#include <tq/project/package_writer.h>
#include <tq/project/tide_base.h>

#include "import_fixture.h"

namespace tq::testing {
namespace {

std::vector<std::string> FileLines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(FileBytes(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class PackageWriterTest : public ImportTest {
 protected:
  // The package text of the project as the file holds it, named after projectFile; ok tells the
  // generation's result.
  std::vector<std::string> Write(const std::string& projectFile = "demo.tqb", WriterSettings settings = {}) {
    TTQLGen gen(*db, textPath, settings, dir / projectFile);
    ok = gen.Generate();
    return FileLines(textPath);
  }
  void AddLibraryEntry(const std::string& text) {
    Owned<d_ChStr> entry = MakeOwned<d_ChStr>(db.get());
    entry->SetValue(text);
    entry->Insert();
    db->LL()->Append(entry.get());
  }
  void Header(const std::string& name) {
    db->PrjH()->Name()->SetValue(name);
    db->PrjH()->Update();
  }
  // The model class with the root instance "model" of it.
  Owned<TideADOClass> Model() {
    Owned<TideADOClass> model = TideADOClass::NewClass(db.get());
    model->SetNameText("Model");
    model->SetKindCode("CCGI");
    model->Update();
    TProject& header = *db->PrjH();
    header.ModelClass()->SetTarget(model->Oid());
    header.RootInstance()->SetNameText("model");
    header.RootInstance()->ClassRef()->SetTarget(model->Oid());
    header.Update();
    return model;
  }
  static bool Holds(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  std::string textPath = dir / "package.tql";
  bool ok = false;
};

TEST_F(PackageWriterTest, AnEmptyProjectIsThePackageFrameAlone) {
  EXPECT_EQ(Write(), (std::vector<std::string>{"package demo is", "", "", "", "end demo;"}));
  EXPECT_TRUE(ok);
  const std::vector<std::string> quoted = Write("1demo.tqb");
  EXPECT_EQ(quoted.front(), "package \"1demo\" is");
  EXPECT_EQ(quoted.back(), "end \"1demo\";");
  // Without a path of its own the package is named after the base's file.
  TTQLGen gen(*db, textPath, {});
  EXPECT_EQ(gen.PackageName(), "project");
}

TEST_F(PackageWriterTest, TheHeaderImportsConstantsAndFunctionsComeBeforeTheClasses) {
  Header("Demo");
  AddLibraryEntry("DUVUVO|01.01.2020 10:00");
  AddLibraryEntry("MyPkg");
  const std::vector<TOID> constants = GlobalConstants(*db, {"c : double := 1;", "hidden : integer := 2;"});
  Owned<TConstant> hidden = FetchSchemaAs<TConstant>(db.get(), constants[1]);
  hidden->SetKindCode("      R");
  hidden->Update();
  AddFunction(*db, nullptr, "twice", {"function twice(in q: double) return double is begin return 2*q; end twice;"});
  NewClass(*db, "K");
  const std::vector<std::string> lines = Write();
  ASSERT_GE(lines.size(), 12u);
  EXPECT_EQ(lines[0], "package demo is");
  EXPECT_EQ(lines[1], "-- Demo");
  EXPECT_EQ(lines[2], "  import DUVUVO,MyPkg;");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "  constant c: double := 1;");
  EXPECT_EQ(lines[5], "  private constant hidden: integer := 2;");
  EXPECT_EQ(lines[6], "");
  EXPECT_EQ(lines[7].rfind("  function twice(", 0), 0u) << lines[7];
  EXPECT_TRUE(Holds(lines, "  continuous class K is"));
  EXPECT_EQ(lines.back(), "end demo;");
  EXPECT_TRUE(ok);
}

TEST_F(PackageWriterTest, ARenamedSuperclassServesOneGenerationAndGoesWithTheProject) {
  Owned<TideADOClass> b = NewClass(*db, "B");
  NewClass(*db, "NB");
  NewClass(*db, "C", "CEGI", b->Oid());
  SetRenamedSuperclass("NB", "C");
  EXPECT_TRUE(Holds(Write(), "  continuous class C extends NB is"));
  EXPECT_TRUE(Holds(Write(), "  continuous class C extends B is")) << "the pair served the generation before";

  // Set and not used: closing the environment's project takes it away.
  db->CloseBase(true);
  auto ide = std::make_unique<TideBase>();
  ide->Open(path);
  SetRenamedSuperclass("NB", "C");
  ide->CloseBase(false);
  db = std::make_unique<TtqlBase>();
  db->Open(path);
  EXPECT_TRUE(Holds(Write(), "  continuous class C extends B is"));
}

TEST_F(PackageWriterTest, AClassThatCannotBeWrittenFailsTheGenerationAndTheOthersAreWritten) {
  Owned<TideADOClass> gone = NewClass(*db, "Gone");
  NewClass(*db, "Broken", "CEGI", gone->Oid());
  NewClass(*db, "Sound");
  db->CL()->RemoveOID(gone->Oid());
  db->DeleteObjectById(gone->Oid());
  const std::vector<std::string> lines = Write();
  EXPECT_FALSE(ok);
  EXPECT_TRUE(Holds(lines, "  continuous class Sound is"));
  EXPECT_EQ(lines.back(), "end demo;");
  // A file that cannot be made.
  TTQLGen nowhere(*db, dir.path() + "/missing/p.tql", {});
  EXPECT_FALSE(nowhere.Generate());
}

// A project made through the public API: global constants and functions, a continuous class with
// equations, a hybrid class whose state runs it, a composite class of two instances and a link, and
// the model. Writing it twice gives the same text, and the base is as it was.
TEST_F(PackageWriterTest, AWholeProjectIsWrittenTheSameTwiceAndTheBaseStaysAsItWas) {
  Header("Demo");
  GlobalConstants(*db, {"rate : double := 2;"});
  AddFunction(*db, nullptr, "twice", {"function twice(in q: double) return double is begin return 2*q; end twice;"});
  Owned<TideADOClass> decay = NewClass(*db, "Decay");
  Declare(*decay, TInput::StaticClass(), {"u : double;"});
  Declare(*decay, TOutput::StaticClass(), {"y : double;"});
  Declare(*decay, TParameter::StaticClass(), {"k : double := 1;"});
  Declare(*decay, TState::StaticClass(), {"x : double := 1;"});
  Compile(*decay, {"x' = -k*x + u;", "y = x;", "unknown x, y;"});
  Owned<TideADOClass> machine = NewClass(*db, "Machine", "HEGI");
  Owned<TBChartNode> s1 = Node(*machine, 2);
  Owned<TtqActiveDynObject> activity = TtqActiveDynObject::CreateForClass(decay.get());
  s1->Activity()->SetTarget(activity->Oid());
  s1->Update();
  Owned<TideADOClass> plant = NewClass(*db, "Plant", "CCGI");
  const TOID u = Named(decay->IL(), "u"), y = Named(decay->OL(), "y");
  const TOID d1 = Instance(*plant, "d1", *decay, {u, y});
  const TOID d2 = Instance(*plant, "d2", *decay, {u, y});
  AddLink(*plant, d1, y, d2, u, "L1");
  Owned<TideADOClass> model = Model();
  Instance(*model, "p", *plant);

  const RecordSnapshot records = SnapshotRecords(*db);
  const TTQP::RootIds roots = db->CurrentRootIds();
  const std::vector<std::string> first = Write("demo.tqb", WriterSettings{true, true});
  EXPECT_TRUE(ok);
  EXPECT_EQ(SnapshotRecords(*db), records);
  EXPECT_EQ(db->CurrentRootIds(), roots);
  EXPECT_EQ(db->Levels().Depth(), 0u);
  EXPECT_EQ(Write("demo.tqb", WriterSettings{true, true}), first);
  for (const char* line : {"  constant rate: double := 2;", "  continuous class Decay is", "  hybrid class Machine is",
                           "  continuous class Plant is", "    static p: Plant;", "    link L1 from d1.y to d2.u;",
                           "  continuous class Model is", "  static model: Model;"})
    EXPECT_TRUE(Holds(first, line)) << line;
  EXPECT_EQ(first.back(), "end demo;");
}

}  // namespace
}  // namespace tq::testing
