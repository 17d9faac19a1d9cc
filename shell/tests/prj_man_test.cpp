// The project manager: the compress question, the desktop of editor windows written and restored,
// read-only projects, the save question, the model settings taken back after an unsaved close and
// following renamings after a saved one, and the conversion of a base of the previous version.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <QMdiArea>
#include <QMdiSubWindow>

#include <tq/base/files.h>
#include <tq/base/kernel_testing.h>
#include <tq/base/kinds.h>
#include <tq/model/variables.h>
#include <tq/platform/messages.h>

#include "shell_fixture.h"

namespace tq::testing {
namespace {

namespace fs = std::filesystem;

// Drives the main window through opening and closing projects and checks what that leaves in the
// base, in the ini file beside it and in the boxes shown. A test prepares its files first and
// starts the window on them after that, because opening already restores the desktop and copies
// the model settings. The prompter's answers are set before the step that asks for them. Where a
// change has to be proven saved or dropped, the project is opened again and looked at. The helpers
// for changing and searching the base work on the one the window holds, so they need an open
// project.
class PrjManTest : public MainWindowTest {
 protected:
  // A change of the open base, so that closing has something to save.
  void ChangeBase() {
    // One zero byte serves as content: the tests look at whether the base counts as changed and do
    // not read the record back.
    const char byte = 0;
    main->Base().CreateRecord(nullptr, NullOid, &byte, kinds::ShortString, 0, 1);
  }
  // A new class in the open project.
  void AddClass(const std::string& name) {
    // The class stays a change of the open base until a close is answered Yes. A test that wants
    // to see it kept or dropped has to close and open the project again.
    Owned<TideADOClass> cls = TideADOClass::NewClass(&main->Base());
    cls->SetNameText(name);
    cls->Update();
    main->Base().CL()->Append(cls.get());
  }
  bool HasClass(const std::string& name) { return OidIsAssigned(main->Base().FindClassOid(name)); }
  std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // A directory iterator gives names in no fixed order. Sorted, the lists taken before and after
    // a step can be compared as they are.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<TestClassWindow*> OpenWindows() {
    std::vector<TestClassWindow*> windows;
    // Creation order makes the index of a window agree with the number of its "Window n" section;
    // stacking order would change with each activation. Other widgets and windows that already
    // report themselves closed are passed over, even while their subwindow is still listed.
    for (QMdiSubWindow* sub : main->Mdi()->subWindowList(QMdiArea::CreationOrder))
      if (auto* w = dynamic_cast<TestClassWindow*>(sub->widget()); w != nullptr && !w->IsClosed()) windows.push_back(w);
    return windows;
  }
};

struct DeletedCase {
  int deleted;
  bool asked;
};

class CompressTest : public PrjManTest, public ::testing::WithParamInterface<DeletedCase> {};

TEST_P(CompressTest, ABaseWithMoreThanAThousandDeletedObjectsOffersARebuild) {
  const std::string p = Project("P");
  AddDeletedObjects(p, GetParam().deleted);
  // The Yes is set for both cases. With 1000 deleted objects no box opens and it stays unused.
  fakes.prompter.answers = {BoxYes};
  // The spy is put on before the window is shown, so that messages of the opening that follows are
  // seen as well.
  MessageSpy spy(Make({p}));
  main->show();
  Deliver();
  ASSERT_NE(main->PrjMan(), nullptr);
  const std::string question =
      "Подтвердите|Слишком много удаленных элементов в базе данных проекта " + p + ". Хотите ли вы сжать ее ?";
  EXPECT_EQ(Boxes(), GetParam().asked ? std::vector<std::string>{question} : std::vector<std::string>{});
  EXPECT_EQ(spy.Saw("1035 1"), GetParam().asked);
}

// The two counts lie on either side of the limit: 1000 deleted objects pass silently and 1001
// bring the question, so the comparison has to be a strict "more than 1000".
INSTANTIATE_TEST_SUITE_P(Counts, CompressTest, ::testing::Values(DeletedCase{1000, false}, DeletedCase{1001, true}));

TEST_F(PrjManTest, ThreeClassWindowsAreWrittenAndRestoredWithTheActiveOneOnTop) {
  const std::string p = Project("P", {"Alpha", "Beta", "Gamma"}, false);
  Start({p});
  TestClassWindow* alpha = OpenClassWindow("Alpha");
  TestClassWindow* beta = OpenClassWindow("Beta");
  TestClassWindow* gamma = OpenClassWindow("Gamma");
  alpha->SetFormBounds({10, 20, 150, 250});
  gamma->SetFormBounds({30, 40, 160, 260});
  // Beta is neither the first nor the last window opened, so an ONTOP found at n == 1 can come
  // only from the activation and not from the order of opening.
  main->Mdi()->setActiveSubWindow(beta->SubWindow());
  ASSERT_TRUE(main->CloseProject());
  EXPECT_TRUE(OpenWindows().empty()) << "closing the project closes its windows";

  IniFile ini(dir / "P.ini");
  // The default -1 cannot be a stored count, so a missing key fails here instead of passing for a
  // number.
  EXPECT_EQ(ini.ReadInteger("PRJMAN", "WINCOUNT", -1), 3);
  const char* classes[] = {"Alpha", "Beta", "Gamma"};
  for (int n = 0; n < 3; ++n) {
    const std::string section = "Window " + std::to_string(n);
    EXPECT_EQ(ini.ReadString(section, "Type", ""), "winClass") << section;
    EXPECT_EQ(ini.ReadString(section, "Class", ""), classes[n]) << section;
    EXPECT_EQ(ini.ReadBool(section, "ONTOP", false), n == 1) << section;
  }
  EXPECT_EQ(ini.ReadInteger("Window 2", "LEFT", 0), 30);

  ASSERT_TRUE(main->OpenProject());
  const std::vector<TestClassWindow*> windows = OpenWindows();
  ASSERT_EQ(windows.size(), 3u);
  for (int n = 0; n < 3; ++n) EXPECT_EQ(windows[n]->EditedClass()->NameText(), classes[n]);
  EXPECT_EQ(windows[2]->FormBounds(), (EditorWindowCore::Bounds{30, 40, 160, 260}));
  ASSERT_NE(main->Mdi()->activeSubWindow(), nullptr);
  EXPECT_EQ(main->Mdi()->activeSubWindow(), windows[1]->SubWindow()) << "Beta was on top";

  // Fewer windows the next time: the sections of the earlier ones go.
  windows[0]->CloseNow();
  ASSERT_TRUE(main->CloseProject());
  IniFile again(dir / "P.ini");
  // Of three windows Alpha's was closed, which leaves sections 0 and 1. A "Window 2" found now
  // would be a leftover of the first close.
  EXPECT_EQ(again.ReadInteger("PRJMAN", "WINCOUNT", -1), 2);
  EXPECT_FALSE(again.SectionExists("Window 2"));
}

TEST_F(PrjManTest, WithMaximisedWindowsTheWindowsOfLocalClassesAreNotWritten) {
  const std::string p = Project("P", {"Alpha"}, false);
  AddLocalClass(p, "Alpha", "Inner");
  Start({p});
  TestClassWindow* alpha = OpenClassWindow("Alpha");
  // The cast is unchecked and relies on CreateDesktopWindow making a TestClassWindow for this
  // window type.
  auto* local = static_cast<TestClassWindow*>(main->CreateDesktopWindow(TideWindow::ClassWindowType));
  TideBase& base = main->Base();
  local->OpenClassObject(base.FetchOwnedAs<TideADOClass>(base.FindClassOid("Alpha"))->FindLocalClassByPath("Inner"));
  ASSERT_TRUE(local->EditsLocalClass());
  // Maximising one window is enough: two are open at the close, yet WINCOUNT is 1 and the section
  // written is Alpha's.
  alpha->SubWindow()->showMaximized();
  ASSERT_TRUE(main->CloseProject());
  IniFile ini(dir / "P.ini");
  EXPECT_EQ(ini.ReadInteger("PRJMAN", "WINCOUNT", -1), 1);
  EXPECT_EQ(ini.ReadString("Window 0", "Class", ""), "Alpha");
  EXPECT_TRUE(ini.ReadBool("GENERAL", "WinMax", false));
  EXPECT_TRUE(OpenWindows().empty()) << "the local class's window closes with its project";
}

TEST_F(PrjManTest, DesktopSectionsThatCannotBeRestoredAreLeftOut) {
  const std::string p = Project("P", {"Alpha"}, false);
  {
    // The block ends this IniFile before the window opens the same file.
    IniFile ini(dir / "P.ini");
    // Three sections fail for different reasons and the good one comes last, so a restore that
    // gave up at the first failure would never reach Alpha.
    ini.WriteInteger("PRJMAN", "WINCOUNT", 4);
    ini.WriteString("Window 0", "Type", "winClass");
    ini.WriteString("Window 0", "Class", "Gone");  // a class deleted since
    ini.WriteString("Window 1", "Type", "winUnknown");
    ini.WriteString("Window 2", "Type", "winClass");
    ini.WriteString("Window 2", "Class", "raise");  // its keys cannot be read
    ini.WriteString("Window 3", "Type", "winClass");
    ini.WriteString("Window 3", "Class", "Alpha");
  }
  Start({p});
  ASSERT_NE(main->PrjMan(), nullptr);
  Deliver();
  const std::vector<TestClassWindow*> windows = OpenWindows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0]->EditedClass()->NameText(), "Alpha");
}

TEST_F(PrjManTest, AReadOnlyFolderOpensTheProjectReadOnlyAndNothingIsWrittenThere) {
  const std::string folder = dir / "ro";
  fs::create_directory(folder);
  const std::string p = folder + "/P.tqb";
  WriteProject(p, {"Alpha"});
  { std::ofstream(folder + "/xxx.tmp") << "the person's own file"; }
  // Taken while the folder is complete, with the base and xxx.tmp in it; the same list is expected
  // with the project open and after its close.
  const std::vector<std::string> before = FolderNames(folder);
  ::chmod(folder.c_str(), 0555);
  // The folder now has mode 0555, which keeps an ordinary user from creating files but not root,
  // so the test has to run without root's rights.
  Start({p});
  ASSERT_NE(main->PrjMan(), nullptr);
  EXPECT_TRUE(main->Base().ReadOnly());
  EXPECT_EQ(FolderNames(folder), before) << "no write test file is left";
  OpenClassWindow("Alpha");
  ASSERT_TRUE(main->CloseProject());
  ::chmod(folder.c_str(), 0755);
  EXPECT_EQ(FolderNames(folder), before) << "no ini file is written";
  // The listing shows only that a file of this name still exists. Its content has to be compared
  // too, since a write test using the same name could have emptied it.
  EXPECT_EQ(TempDir::Read(folder + "/xxx.tmp"), "the person's own file");
}

TEST_F(PrjManTest, AReadOnlyBaseFileOpensReadOnlyAndKeepsItsMark) {
  const std::string p = Project("P");
  ::chmod(p.c_str(), 0444);
  Start({p});
  ASSERT_NE(main->PrjMan(), nullptr);
  EXPECT_TRUE(main->Base().ReadOnly());
  EXPECT_THROW(ChangeBase(), std::exception) << "a read-only base takes no change";
  // The refused change left nothing to save, so the close asks nothing.
  EXPECT_TRUE(main->CloseProject());
  EXPECT_TRUE(fakes.prompter.boxes.empty());
  EXPECT_TRUE(IsReadOnly(p)) << "the person's read-only mark stays";
  ::chmod(p.c_str(), 0644);
}

TEST_F(PrjManTest, ASaveThatFailsAtTheCloseKeepsTheProjectOpenWithItsChanges) {
  const std::string p = Project("P");
  Start({p});
  AddClass("Delta");
  // The failure is armed for one save. The first close runs into it, and the second close below
  // saves normally.
  kernel::testing::FailNext(kernel::testing::Fail::Save);
  fakes.prompter.answers = {BoxYes};
  EXPECT_FALSE(main->CloseProject()) << "the changes could not be saved";
  // Box 0 is the save question answered Yes, box 1 the error that followed it.
  ASSERT_EQ(fakes.prompter.boxes.size(), 2u);
  EXPECT_EQ(fakes.prompter.boxes[1].caption, "Ошибка сохранения проекта");
  EXPECT_EQ(fakes.prompter.boxes[1].kind, BoxKind::Error);
  ASSERT_NE(main->PrjMan(), nullptr);
  EXPECT_TRUE(HasClass("Delta")) << "nothing was lost";
  fakes.prompter.answers = {BoxYes};
  EXPECT_TRUE(main->CloseProject()) << "the save is asked for and made again";
  ASSERT_TRUE(main->OpenProject());
  EXPECT_TRUE(HasClass("Delta"));
}

TEST_F(PrjManTest, TheSaveQuestionComesOnlyForChangesAndCancelKeepsTheProject) {
  const std::string p = Project("P");
  Start({p});
  // Closing straight after the opening also proves that opening a project does not itself count as
  // a change.
  ASSERT_TRUE(main->CloseProject());
  EXPECT_TRUE(fakes.prompter.boxes.empty()) << "an unchanged project closes without a question";

  ASSERT_TRUE(main->OpenProject());
  AddClass("Delta");
  const std::string question = "Подтвердите|Сохранить изменения в " + p + " ?";
  fakes.prompter.answers = {BoxCancel};
  EXPECT_FALSE(main->CloseProject());
  EXPECT_EQ(Boxes(), (std::vector<std::string>{question}));
  EXPECT_EQ(fakes.prompter.boxes[0].buttons, BoxYes | BoxNo | BoxCancel);
  EXPECT_NE(main->PrjMan(), nullptr);
  EXPECT_FALSE(main->PrjMan()->closeRequested);

  fakes.prompter.answers = {BoxYes};
  EXPECT_TRUE(main->CloseProject()) << "the next close asks again";
  // The boxes add up over the test: one from the cancelled close and one from this one.
  EXPECT_EQ(Boxes().size(), 2u);
  ASSERT_TRUE(main->OpenProject());
  EXPECT_TRUE(HasClass("Delta")) << "Yes saved it";

  AddClass("Epsilon");
  fakes.prompter.answers = {BoxNo};
  EXPECT_TRUE(main->CloseProject());
  ASSERT_TRUE(main->OpenProject());
  EXPECT_FALSE(HasClass("Epsilon")) << "No dropped it";
}

TEST_F(PrjManTest, AnUnsavedCloseTakesTheModelSettingsBackToTheirCopy) {
  const std::string p = Project("P");
  const std::string em = dir / "P_em.ini";
  { std::ofstream(em) << "[Plot]\nx=model.h\n"; }
  Start({p});
  EXPECT_TRUE(fs::exists(dir / "P_em.bak"));
  { std::ofstream(em) << "[Plot]\nx=model.v\n"; }  // as the visual model leaves it
  // Without a change in the base the close would ask nothing, and the No that takes the settings
  // back would never be given.
  ChangeBase();
  fakes.prompter.answers = {BoxNo};
  ASSERT_TRUE(main->CloseProject());
  EXPECT_EQ(TempDir::Read(em), "[Plot]\nx=model.h\n");
  EXPECT_FALSE(fs::exists(dir / "P_em.bak"));

  ASSERT_TRUE(main->OpenProject());
  { std::ofstream(em) << "[Plot]\nx=model.v\n"; }
  ChangeBase();
  fakes.prompter.answers = {BoxYes};
  ASSERT_TRUE(main->CloseProject());
  EXPECT_EQ(TempDir::Read(em), "[Plot]\nx=model.v\n") << "saved with the project";
  EXPECT_FALSE(fs::exists(dir / "P_em.bak"));
}

TEST_F(PrjManTest, ASavedCloseCarriesRenamingsIntoTheModelSettingsAndAnUnsavedOneDoesNot) {
  const std::string p = Project("P");
  // The value kk contains k, so the file tells a renaming of whole names from a plain text
  // replacement: after k becomes k2, x=k has to read x=k2 while y=kk stays.
  const std::string em = dir / "P_em.ini";
  { std::ofstream(em) << "[Plot]\nx=k\ny=kk\n"; }
  TOID k = NullOid;
  {
    TideBase db;
    db.Open(p);
    OwnElementsScope own(true);
    Owned<TideADOClass> model = db.FetchOwnedAs<TideADOClass>(db.PrjH()->ModelClass()->GetTarget());
    Owned<TParameter> v = MakeOwned<TParameter>(&db);
    v->SetNameText("k");
    v->Insert();
    model->PL()->Append(v.get());
    model->Update();
    // The oid survives a change of name, so rename can fetch the variable by k after each
    // reopening, whatever it is called then.
    k = v->Oid();
    db.CloseBase(true);
  }
  auto rename = [&](const std::string& name) {
    Owned<TVariable> v = main->Base().FetchOwnedAs<TVariable>(k);
    v->SetNameText(name);
    v->Update();
  };
  // The snapshot is taken when the project opens.
  Start({p});
  rename("k2");
  fakes.prompter.answers = {BoxNo};
  ASSERT_TRUE(main->CloseProject());
  EXPECT_EQ(TempDir::Read(em), "[Plot]\nx=k\ny=kk\n");

  ASSERT_TRUE(main->OpenProject());
  // The renaming is made once more because the No above dropped the first one.
  rename("k2");
  fakes.prompter.answers = {BoxYes};
  ASSERT_TRUE(main->CloseProject());
  EXPECT_EQ(TempDir::Read(em), "[Plot]\nx=k2\ny=kk\n");
}

#ifdef TQ_V3_BASES
TEST_F(PrjManTest, ABaseOfThePreviousVersionIsOfferedForConversionAndConvertedByTheCopier) {
  const std::string p = dir / "Old.tqb";
  fs::copy_file(std::string(TQ_V3_BASES) + "/project.tqb", p);
  const std::string original = TempDir::Read(p);
  const std::string question = p + "|Обнаружена более ранняя версия базы данных проекта. Конвертировать ее в текущую ?";

  fakes.prompter.answers = {BoxNo};
  Start({p});
  EXPECT_EQ(Boxes(), (std::vector<std::string>{question}));
  EXPECT_EQ(main->PrjMan(), nullptr) << "refused: no project";
  EXPECT_EQ(TempDir::Read(p), original) << "the old base is untouched";
  // The first window has to be gone before the second start, which opens the same file again.
  main.reset();

  fakes.prompter.boxes.clear();
  fakes.prompter.answers = {BoxYes};
  Start({p});
  ASSERT_NE(main->PrjMan(), nullptr) << ::testing::PrintToString(Boxes());
  ASSERT_EQ(fakes.prompter.boxes.size(), 2u);
  EXPECT_EQ(fakes.prompter.boxes[1].caption, "Успешное преобразование");
  EXPECT_NE(fakes.prompter.boxes[1].text.find("tqWendor 3.x"), std::string::npos);
  EXPECT_TRUE(main->Base().IsOpen());
  EXPECT_EQ(TempDir::Read(p + ".3.2"), original) << "the old base is kept beside";
  EXPECT_FALSE(fs::exists(dir / "Old_xxx.tqb"));
}
#endif

}  // namespace
}  // namespace tq::testing
