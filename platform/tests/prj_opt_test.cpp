// The options of the open project: their defaults and ini keys, the package folders of LibPath as
// they are examined and searched, the model folder, the settings files prepared beside the project,
// and the classes an editor window's desktop names.
#include <filesystem>

#include <gtest/gtest.h>

#include <tq/base/list.h>
#include <tq/platform/ini_file.h>
#include <tq/platform/prj_opt.h>
#include <tq/platform/temp_folder.h>
#include <tq/project/ide_class.h>
#include <tq/project/project_base.h>
#include <tq/testing/temp_dir.h>
#include <tq/testing/ui_fakes.h>

namespace tq::testing {
namespace {

namespace fs = std::filesystem;

// A project "a.tqb" in the folder P of a scratch folder, in an installation beside it.
class PrjOptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "P");
    fs::create_directories(dir / "inst/Lib");
  }
  std::string Project() const { return dir / "P/a.tqb"; }
  std::string Install() const { return dir / "inst"; }
  TPrjOpt Make() { return TPrjOpt(Project(), Install(), &prompter); }
  std::string File(const std::string& name) const { return dir / ("P/" + name); }
  bool Exists(const std::string& name) const { return fs::exists(File(name)); }
  // The members the project's own ini file keeps, as one line.
  static std::string Keys(const TPrjOpt& o) {
    return "Style=" + std::to_string(o.Style) + " Pragma=" + std::to_string(o.Pragma) +
           " CheckBounds=" + std::to_string(o.CheckBounds) + " DebugInfo=" + std::to_string(o.DebugInfo) +
           " tqwAuto=" + std::to_string(o.tqwAuto) + " FullCheck=" + std::to_string(o.FullCheck) +
           " ModelType=" + std::to_string(o.ModelType) + " Page=" + std::to_string(o.Page) +
           " WinMax=" + std::to_string(o.WinMax) + " LibPath=" + o.LibPath;
  }

  TempDir dir{"tq-prjopt"};
  RecordingUiPrompter prompter;
};

TEST_F(PrjOptTest, AProjectWithoutIniFileReadsTheDefaults) {
  TPrjOpt opt = Make();
  EXPECT_EQ(Keys(opt),
            "Style=0 Pragma=0 CheckBounds=1 DebugInfo=1 tqwAuto=0 FullCheck=0 ModelType=0 Page=0 WinMax=0 LibPath=");
  opt.Read(IniFile(opt.IniFileName()));
  EXPECT_EQ(Keys(opt),
            "Style=0 Pragma=1 CheckBounds=1 DebugInfo=1 tqwAuto=0 FullCheck=1 ModelType=0 Page=0 WinMax=0 LibPath=");
  EXPECT_TRUE(opt.PrjManVis);
  EXPECT_EQ(opt.PrjManSize, 100);
  EXPECT_FALSE(opt.PkgNClassEx || opt.PkgNConEx || opt.PkgNFunEx || opt.PkgNLibEx);
  EXPECT_TRUE(prompter.boxes.empty());
  EXPECT_FALSE(Exists("a.ini")) << "reading writes nothing";
}

TEST_F(PrjOptTest, TheKeysAreReadAndWrittenBackInTheirSections) {
  dir.Write("P/a.ini",
            "; written by hand\r\n"
            "[General]\r\n"
            "style=3\r\n"
            "Pragma=0\r\n"
            "CheckBounds=0\r\n"
            "DebugInfo=0\r\n"
            "tqwAuto=1\r\n"
            "FullCheck=0\r\n"
            "ModelType=1\r\n"
            "Page=2\r\n"
            "WinMax=1\r\n"
            "[PRJMAN]\r\n"
            "prjManSize=150\r\n");
  TPrjOpt opt = Make();
  IniFile ini(opt.IniFileName());
  opt.Read(ini);
  // The stored Pragma is not read.
  EXPECT_EQ(Keys(opt),
            "Style=3 Pragma=1 CheckBounds=0 DebugInfo=0 tqwAuto=1 FullCheck=0 ModelType=1 Page=2 WinMax=1 LibPath=");
  EXPECT_EQ(opt.PrjManSize, 100) << "PRJMAN belongs to the project manager";

  opt.ModelType = 2;
  opt.LibPath = "/x/Lib2;../Pkg";
  ASSERT_TRUE(opt.Write(ini));
  EXPECT_EQ(TempDir::Read(opt.IniFileName()),
            "; written by hand\n"
            "[General]\n"
            "style=3\n"
            "Pragma=1\n"
            "CheckBounds=0\n"
            "DebugInfo=0\n"
            "tqwAuto=1\n"
            "FullCheck=0\n"
            "ModelType=2\n"
            "Page=2\n"
            "WinMax=1\n"
            "[PRJMAN]\n"
            "prjManSize=150\n"
            "\n"
            "[DIRECTORIES]\n"
            "LibPath=/x/Lib2;../Pkg\n");

  TPrjOpt again = Make();
  again.Read(IniFile(opt.IniFileName()));
  EXPECT_EQ(Keys(again), Keys(opt));
}

TEST_F(PrjOptTest, ValuesThatAreNoNumbersReadAsTheirDefaults) {
  dir.Write("P/a.ini", std::string("\xff\xfe garbage\n[GENERAL\nModelType=abc\n") +
                           "[GENERAL]\nModelType=1x\nPage=99999999999\nCheckBounds=yes\nFullCheck=0x0\n"
                           "DebugInfo=\"0\"\nWinMax=-1\nStyle=258\n" +
                           std::string("tqwAuto=\0\n", 10));
  TPrjOpt opt = Make();
  opt.Read(IniFile(opt.IniFileName()));
  // Style, a byte, keeps the low 8 bits of what it reads.
  EXPECT_EQ(Keys(opt),
            "Style=2 Pragma=1 CheckBounds=1 DebugInfo=0 tqwAuto=0 FullCheck=0 ModelType=0 Page=0 WinMax=1 LibPath=");
  EXPECT_TRUE(prompter.boxes.empty());
}

TEST_F(PrjOptTest, EachMissingPackageFolderIsReportedAndLibPathKeptAsRead) {
  fs::create_directories(dir / "Pkg");
  const std::string libPath = "../Pkg;" + (dir / "Missing") + ";;..\\Gone;../../Up";
  dir.Write("P/a.ini", "[DIRECTORIES]\nLibPath=" + libPath + "\n");
  TPrjOpt opt = Make();
  opt.Read(IniFile(opt.IniFileName()));
  EXPECT_EQ(opt.LibPath, libPath);
  // "../" and "..\" stand for the parent of the project folder; only the first step is resolved.
  const TStrings folders{dir / "Pkg", dir / "Missing", dir / "Gone", dir / "../Up"};
  EXPECT_EQ(opt.LibFolders(), folders);
  ASSERT_EQ(prompter.boxes.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(prompter.boxes[i].caption, "Неверный путь к импортируемому пакету");
    EXPECT_EQ(prompter.boxes[i].text, folders[i + 1]);
    EXPECT_EQ(prompter.boxes[i].kind, BoxKind::Warning);
    EXPECT_EQ(prompter.boxes[i].buttons, BoxOk);
  }
  // The base searches the installation's packages first, then the folders as they were examined.
  EXPECT_EQ(opt.SearchFolderText(),
            Install() + "/Lib;" + dir / "Pkg" + ";" + dir / "Missing" + ";" + dir / "Gone" + ";" + dir / "../Up");
}

TEST_F(PrjOptTest, AddLibPathAddsEachNewPackageFolderOnceAndNeverTheInstallations) {
  TPrjOpt opt = Make();
  d_Database base;
  struct Step {
    std::string folder;
    std::string libPath;
  };
  const Step steps[] = {
      {"/d/Lib2", "/d/Lib2"},          {"/d/Lib2", "/d/Lib2"},
      {"/D/lib2/", "/d/Lib2"},  // the same folder in other case, with a '/'
      {Install() + "/Lib", "/d/Lib2"}, {Install() + "/LIB/", "/d/Lib2"},
      {"/d/Lib", "/d/Lib2;/d/Lib"},  // contained in an entry's text, but another folder
      {"/d", "/d/Lib2;/d/Lib;/d"},     {"", "/d/Lib2;/d/Lib;/d"},
  };
  for (const Step& s : steps) {
    opt.AddLibPath(s.folder, &base);
    EXPECT_EQ(opt.LibPath, s.libPath) << s.folder;
  }
  EXPECT_EQ(base.SearchFolderText(), Install() + "/Lib;/d/Lib2;/d/Lib;/d");
  opt.AddLibPath("/e", nullptr);
  EXPECT_EQ(opt.LibPath, "/d/Lib2;/d/Lib;/d;/e");

  // An entry relative to the project names the folder it stands for.
  opt.LibPath = "../Pkg";
  opt.AddLibPath(dir / "Pkg", &base);
  EXPECT_EQ(opt.LibPath, "../Pkg");
}

TEST_F(PrjOptTest, ModelsAreBuiltInTheProjectsTmpFolderOrInTheTemporaryFolderWhenReadOnly) {
  TPrjOpt opt = Make();
  d_Database base;
  EXPECT_EQ(opt.GetModelDir(base), File("Tmp"));
  EXPECT_TRUE(fs::is_directory(File("Tmp")));
  EXPECT_EQ(opt.GetModelDir(base), File("Tmp")) << "an existing folder is used as it is";
  base.SetReadOnly(true);
  fs::remove(File("Tmp"));
  EXPECT_EQ(opt.GetModelDir(base), ProgramTempDir());
  EXPECT_FALSE(Exists("Tmp"));
}

TEST_F(PrjOptTest, TheSettingsFilesAreSeededFromTheFoldersTemplatesAndBackedUp) {
  {
    TPrjOpt opt = Make();
    EXPECT_EQ(opt.IniFileName(), File("a.ini"));
    EXPECT_EQ(opt.EmIniFile, File("a_em.ini"));
    EXPECT_EQ(opt.OptIniFile, File("a_opt.ini"));
    EXPECT_FALSE(Exists("a_em.ini") || Exists("a_em.bak") || Exists("a_opt.ini")) << "no template, no files";
  }
  dir.Write("P/model.ini", "[Model]\nt=1\n");
  dir.Write("P/optimization.ini", "[Opt]\nn=5\n");
  Make();
  EXPECT_EQ(TempDir::Read(File("a_em.ini")), "[Model]\nt=1\n");
  EXPECT_EQ(TempDir::Read(File("a_em.bak")), "[Model]\nt=1\n");
  EXPECT_EQ(TempDir::Read(File("a_opt.ini")), "[Opt]\nn=5\n");
  EXPECT_FALSE(Exists("a_opt.bak"));

  // The project's own settings are never replaced by the template; the backup follows them.
  dir.Write("P/a_em.ini", "[Model]\nt=7\n");
  dir.Write("P/a_opt.ini", "[Opt]\nn=9\n");
  Make();
  EXPECT_EQ(TempDir::Read(File("a_em.ini")), "[Model]\nt=7\n");
  EXPECT_EQ(TempDir::Read(File("a_em.bak")), "[Model]\nt=7\n");
  EXPECT_EQ(TempDir::Read(File("a_opt.ini")), "[Opt]\nn=9\n");

  // The extension is what follows the last dot of the file name.
  const TPrjOpt dotted(dir / "P/b.v2.tqb", Install());
  EXPECT_EQ(dotted.EmIniFile, File("b.v2_em.ini"));
  EXPECT_EQ(TempDir::Read(File("b.v2_em.ini")), "[Model]\nt=1\n");
}

TEST_F(PrjOptTest, TheOptionsInUseChangeOnlyThroughTheirScope) {
  TPrjOpt opt = Make();
  EXPECT_EQ(PrjOpt(), nullptr);
  {
    const PrjOptScope open(&opt);
    EXPECT_EQ(PrjOpt(), &opt);
  }
  EXPECT_EQ(PrjOpt(), nullptr);
}

// Classes named by desktops: "Model", project classes, and paths of local classes inside them.
class FindObjectIdTest : public PrjOptTest {
 protected:
  void SetUp() override {
    PrjOptTest::SetUp();
    fs::copy_file(TQ_TEMPLATE_BASE, Project());
    base.Open(Project());
  }
  void TearDown() override {
    if (base.IsOpen()) base.CloseBase(false);
  }
  TOID AddClass(const std::string& name, TOID super = NullOid, bool listed = true) {
    Owned<TideADOClass> cls = TideADOClass::NewClass(&base);
    cls->SetNameText(name);
    cls->Reference()->SetTarget(super);
    cls->Update();
    if (listed) base.CL()->Append(cls.get());
    return cls->Oid();
  }
  TOID AddLocal(TOID owner, const std::string& name) {
    Owned<TideADOClass> enclosing = FetchSchemaAs<TideADOClass>(&base, owner);
    Owned<TideADOClass> local = TideADOClass::NewClass(&base);
    local->SetNameText(name);
    local->SetKindCode("CELI");
    local->Owner()->SetTarget(owner);
    local->Update();
    enclosing->LocalClasses()->Append(local.get());
    return local->Oid();
  }

  OwnElementsScope ownElements{true};
  TtqlBase base;
};

TEST_F(FindObjectIdTest, NamesResolveToTheModelProjectClassesAndLocalClassPaths) {
  const TOID super = AddClass("S");
  const TOID inherited = AddLocal(super, "x");
  const TOID a = AddClass("A", super);
  const TOID own = AddLocal(a, "w");
  const TOID deep = AddLocal(own, "y");
  const TOID inheritedDeep = AddLocal(inherited, "y");
  const TOID named = AddClass("Model");
  const TOID model = AddClass("M", NullOid, false);
  const TOID modelLocal = AddLocal(model, "m");
  base.PrjH()->ModelClass()->SetTarget(model);
  base.PrjH()->Update();
  const TOID second = AddClass("A");  // a later class of a taken name is never found

  const TPrjOpt opt = Make();
  struct Case {
    const char* name;
    TOID id;
  };
  const Case cases[] = {
      {"Model", model},  // the model class, though a project class is named "Model"
      {"A", a},
      {"S", super},
      {"M", NullOid},  // the model class is no project class
      {"a", NullOid},  // names are compared exactly
      {"A.w", own},
      {"A.w.y", deep},
      {"A.x", inherited},  // a local class of the superclass
      {"A.x.y", inheritedDeep},
      {"Model.m", modelLocal},
      {"A.y", NullOid},
      {"A.w.z", NullOid},
      {"B.w", NullOid},
      {"A.", NullOid},
      {".w", NullOid},
      {"", NullOid},
  };
  for (const Case& c : cases) EXPECT_EQ(opt.FindObjectId(base, c.name), c.id) << c.name;
  EXPECT_NE(second, a);
  EXPECT_NE(named, model);
}

TEST_F(FindObjectIdTest, ANameThroughADamagedModelReferenceNamesNothing) {
  const TOID a = AddClass("A");
  AddLocal(a, "w");
  // The header's model reference names a stored list (the class's local classes), not a class.
  Owned<TideADOClass> cls = FetchSchemaAs<TideADOClass>(&base, a);
  base.PrjH()->ModelClass()->SetTarget(cls->LocalClasses()->Oid());
  base.PrjH()->Update();
  const TPrjOpt opt = Make();
  EXPECT_EQ(opt.FindObjectId(base, "Model.w"), NullOid);
  EXPECT_EQ(opt.FindObjectId(base, "A.w"), FetchSchemaAs<TideADOClass>(&base, a)->FindLocalClassByPath("w")->Oid());
}

}  // namespace
}  // namespace tq::testing
