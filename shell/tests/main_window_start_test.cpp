// The main window's life: its making, the first showing with the command line, one running copy,
// the version query, the missing project, the opening and closing of a project, the window's
// bounds and the temporary files of earlier runs.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <QAction>
#include <QMdiArea>
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>

#include <tq/base/files.h>
#include <tq/platform/messages.h>
#include <tq/shell/gate.h>
#include <tq/shell/window_port.h>
#include <tq/testing/recording_notice.h>
#include <tq/testing/screenshot.h>

#include "shell_fixture.h"

namespace tq::testing {
namespace {

using StartTest = MainWindowTest;

TEST_F(StartTest, TheWindowIsMadeWithRussianMenusAndTheEmptyTree) {
  // A person who has worked before and closed the last project: no project opens at start.
  registry.Set(TIDEcfg::HistoryKey, "NUMBER", 1);
  // With a history entry the start takes this person for one who has worked before.
  registry.Set(TIDEcfg::HistoryKey, "P0", dir / "Old.tqb");
  TwMainTQW4& w = Start();
  struct Item {
    const char* name;
    const char* caption;
    const char* hint;
    const char* shortcut;
  };
  const Item items[] = {
      {"cmProjectOpen", "&Открыть ...", "Открыть существующий файл проекта", "Ctrl+O"},
      {"cmProjectSave", "&Сохранить", "Сохранить текущий проект", "Ctrl+S"},
      {"cmProjectExit", "&Выход", "Выход из программы", "Alt+X"},
      {"cmUndo", "&Отменить изменения", "Отменить действия, выполненные в выделенном окне", "Alt+Backspace"},
      {"cmPaste", "&Вставить из буфера обмена", "&Вставить элемени из буфера обмена", ""},
      {"cmSaveModel", "Сохранить &как ...", "Сохранить выпоняемую модель как независимый модуль", ""},
      {"cmBuild", "&Создать...", "Создать выполняемую модель системы, собранной в окне TestBench", "Ctrl+F9"},
      {"cmRun", "&Запустить...", "Запустить модель", "F9"},
      {"cmStop", "&Стоп", "Остановить модель", "Ctrl+F2"},
      {"cmHelpEM", "Спрравка по визуальной модели", "", ""},
      {"cmEditBuff", "Редактировать &буфер обмена ...", "Редактировать содержимое буфера обмена", "F5"},
  };
  // The captions are compared as stored, with the "&" that marks the access key.
  for (const Item& item : items) {
    QAction* a = w.Action(item.name);
    ASSERT_NE(a, nullptr) << item.name;
    EXPECT_EQ(a->text().toStdString(), item.caption) << item.name;
    EXPECT_EQ(a->statusTip().toStdString(), item.hint) << item.name;
    // An empty string makes an empty key sequence, so a blank in the table demands that the item
    // has no shortcut.
    EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromUtf8(item.shortcut))) << item.name;
  }
  // The help menu ends with what is new, a separator and the about item.
  const QList<QAction*> help = w.Menu("Help1")->actions();
  // Checked first and fatally, since the lines below count back three items from the end.
  ASSERT_GE(help.size(), 3);
  EXPECT_EQ(help[help.size() - 3]->text().toStdString(), "Что нового в версии ...");
  EXPECT_TRUE(help[help.size() - 2]->isSeparator());
  EXPECT_EQ(help.back()->objectName().toStdString(), "HelpAboutItem");
  // Buttons at their places with their hints; the move buttons shown only while moving is possible.
  EXPECT_EQ(w.Button("btStop")->geometry().left(), 361);
  EXPECT_EQ(w.Button("btStop")->toolTip().toStdString(), "Остановить модель");
  EXPECT_FALSE(w.Button("btUp")->isVisible());
  EXPECT_FALSE(w.Action("cmCut")->isEnabled());
  // Fatal as well, because the loop below asks for root nodes 0 to 3.
  ASSERT_EQ(w.Tree()->topLevelItemCount(), 4);
  const char* roots[] = {"Классы", "Константы проекта", "Процедуры и функции проекта", "Импортируемые пакеты"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(w.RootNode(i)->text(0).toStdString(), roots[i]);
  EXPECT_EQ(w.windowTitle().toStdString(), "TqWendor 4.0");
  // The gate is looked for as a child of the main window; the version query further down checks
  // that it is absent there.
  EXPECT_NE(w.findChild<TGate*>(), nullptr) << "the splash window shows at start";
}

TEST_F(StartTest, AMissingOrLockedProjectIsReportedAndNoProjectCommandIsOffered) {
  const std::string locked = Project("Locked");
  TideBase holder;  // another holder of the file keeps it locked
  // Opened before the window starts and closed only after the loop, so the lock holds for the
  // whole of the second case.
  holder.Open(locked);
  struct Case {
    std::string path;
    std::string text;
  };
  // The two cases differ in the text only. A file that is not there and one that cannot be had get
  // the same caption and kind of box, and leave the same state behind.
  const Case cases[] = {{dir / "none.tqb", "Файл не существует - [" + dir / "none.tqb" + "]"},
                        {locked, "Файл недоступен - [" + locked + "]"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    fakes.prompter.boxes.clear();
    TwMainTQW4& w = Start({c.path});
    ASSERT_EQ(fakes.prompter.boxes.size(), 1u);
    EXPECT_EQ(fakes.prompter.boxes[0].caption, "Ошибка открытия проекта");
    EXPECT_EQ(fakes.prompter.boxes[0].text, c.text);
    EXPECT_EQ(fakes.prompter.boxes[0].kind, BoxKind::Error);
    EXPECT_EQ(w.PrjMan(), nullptr);
    // The name of a project that failed to open is not kept, so later commands do not take it for
    // the open one.
    EXPECT_EQ(w.Cfg()->ProjectFile, "");
    for (const char* name : {"cmCheck", "cmOptions", "cmBuild", "cmCloseProject", "cmProjectSaveAs", "cmProjectMan"})
      EXPECT_FALSE(w.Action(name)->isEnabled()) << name;
    for (const char* name : {"btCheck", "btOptions", "btBuild"}) EXPECT_FALSE(w.Button(name)->isEnabled()) << name;
    EXPECT_FALSE(w.ProjectPanel()->isVisibleTo(&w));
    EXPECT_EQ(w.windowTitle().toStdString(), "TqWendor 4.0");
    // The window must be gone before the next case starts one, or that one would count as a second
    // copy.
    main.reset();
  }
  holder.CloseBase(false);
}

TEST_F(StartTest, TheNoticesOfTheLowerLibrariesAreTheWindowsBoxesWhileItLives) {
  // Installed before the window is made, so there is an earlier receiver for the window to replace
  // and to put back.
  InstalledNotice before;
  Make();
  CurrentUserNotice().Warning("tqBase", "a warning of the base");
  EXPECT_EQ(Boxes(), std::vector<std::string>{"tqBase|a warning of the base"});
  EXPECT_EQ(fakes.prompter.boxes[0].kind, BoxKind::Warning);
  // Destroying the window must give the notices back. Otherwise the next one would go to a window
  // that no longer exists.
  main.reset();
  CurrentUserNotice().Error("after", "the window");
  // Exactly one entry: the warning given while the window lived did not also reach the earlier
  // receiver.
  EXPECT_EQ(before.boxes, (std::vector<RecordingNotice::Box>{{"error", "after", "the window"}}));
}

TEST_F(StartTest, AProjectNamedRelativeToTheStartFolderOpens) {
  const std::string b = Project("B");
  const std::filesystem::path folder(dir.path());
  // The start folder is the parent of the project's folder. If the project lies in /x/t, it is
  // named "t/B.tqb". Once /x/t becomes the current folder, that name would mean /x/t/t/B.tqb, so
  // it must be made absolute before the change.
  std::filesystem::current_path(folder.parent_path());
  TwMainTQW4& w = Start({(folder.filename() / "B.tqb").string()});
  ASSERT_NE(w.PrjMan(), nullptr) << "the project's folder became the current one before its base opened";
  // The configuration holds the full path and not the name as it was given.
  EXPECT_EQ(w.Cfg()->ProjectFile, b);
  EXPECT_EQ(w.windowTitle().toStdString(), "TqWendor 4.0 - [" + b + "]");
  EXPECT_TRUE(fakes.prompter.boxes.empty());
}

TEST_F(StartTest, TheLastPlainArgumentOpensAndTheProjectCommandsFollow) {
  const std::string a = Project("A");
  const std::string b = Project("B");
  // The option stands between two projects, so it must neither be taken for a project nor stop the
  // search for the last one.
  TwMainTQW4& w = Start({a, "/LOG", b});
  ASSERT_NE(w.PrjMan(), nullptr);
  EXPECT_EQ(w.Cfg()->ProjectFile, b);
  EXPECT_EQ(w.windowTitle().toStdString(), "TqWendor 4.0 - [" + b + "]");
  EXPECT_TRUE(log.Has("Project " + b + " is opened"));
  EXPECT_EQ(std::filesystem::current_path().string(), dir.path()) << "the project's folder is the current one";
  for (const char* name : {"cmCheck", "cmOptions", "cmBuild", "cmProjectSaveAs", "cmCloseProject", "cmImportTQL",
                           "cmExportTQL", "cmRenameProject", "cmProjectMan"})
    EXPECT_TRUE(w.Action(name)->isEnabled()) << name;
  // An opened project has no changes yet, so Save is the one command here that stays off.
  EXPECT_FALSE(w.Button("btSave")->isEnabled());
  EXPECT_TRUE(w.Button("btBuild")->isEnabled()) << "the project has a model class";
  EXPECT_TRUE(w.ProjectPanel()->isVisibleTo(&w));
  EXPECT_TRUE(w.RootNode(0)->isExpanded());
  EXPECT_FALSE(w.RootNode(1)->isExpanded());
  EXPECT_EQ(TempDir::Read(dir / "B.ini").find("WINCOUNT"), std::string::npos) << "nothing written while open";

  // The desktop goes into the ini file at the close, which is why WINCOUNT is absent above and
  // read only after this line.
  ASSERT_TRUE(w.close());
  EXPECT_TRUE(log.Has("Project " + b + " is closed"));
  // The model window that opening made for the model class is the desktop's one window.
  IniFile ini(dir / "B.ini");
  // The default of -1 tells a missing entry from a stored count of 0.
  EXPECT_EQ(ini.ReadInteger("PRJMAN", "WINCOUNT", -1), 1);
  EXPECT_EQ(ini.ReadString("Window 0", "Type", ""), "winModel");
  main.reset();
  // The project stored before went into the history when the command line named another; closing
  // the main window adds nothing.
  EXPECT_EQ(registry.ReadString(TIDEcfg::HistoryKey, "P0").value,
            std::string(TQ_STAGE_DIR) + "/Examples/BallExp/Ball_S.tqb");
  // One entry only: neither A, which was named but not opened, nor B, which is still the current
  // project, has entered the history.
  EXPECT_EQ(registry.ReadInt(TIDEcfg::HistoryKey, "NUMBER").value, 1);
  // B is kept as the current project and not as a history entry.
  EXPECT_EQ(registry.ReadString(TIDEcfg::MainKey, "PRJ").value, b);
}

TEST_F(StartTest, AProjectWithoutModelClassCannotBeBuilt) {
  // The last argument leaves the model class out. Checking stays possible, building does not.
  const std::string p = Project("P", {"Alpha"}, false);
  TwMainTQW4& w = Start({p});
  EXPECT_TRUE(w.Action("cmCheck")->isEnabled());
  EXPECT_FALSE(w.Action("cmBuild")->isEnabled());
  EXPECT_FALSE(w.Cfg()->CanBuild());
}

TEST_F(StartTest, AProjectWhoseHeaderForbidsBuildingCannotBeBuilt) {
  const std::string p = Project("P");
  {
    TideBase db;
    // The header is changed through a base of its own, which is closed before the window starts,
    // so the flag is in the file when the project opens.
    db.Open(p);
    db.PrjH()->SetNoBuild(true);
    db.PrjH()->Update();
    db.CloseBase(true);
  }
  TwMainTQW4& w = Start({p});
  EXPECT_TRUE(w.Action("cmCheck")->isEnabled());
  // This project does have a model class, so the header's flag alone is what forbids the build.
  EXPECT_FALSE(w.Cfg()->CanBuild());
}

TEST_F(StartTest, ASecondCopyWarnsAndEndsWhileTheFirstRunsOn) {
  const std::string p = Project("P");
  TwMainTQW4& first = Start({p});
  // Counted once the first copy is up, so that any difference at the end must come from the
  // second.
  const int changes = registry.Changes();
  // The second copy gets recorded services of its own; with shared ones nobody could tell which
  // copy had shown the box.
  FakeUiServices secondFakes;
  TIDEcfg::Setup cfg = ConfigSetup();
  cfg.prompter = &secondFakes.prompter;
  // Both copies use the same ports, and through them the second one can find the first.
  TwMainTQW4 second({secondFakes.Services(), cfg, {"tqide", p}, ports, temp, {}, {}});
  second.show();
  ASSERT_EQ(secondFakes.prompter.boxes.size(), 1u);
  EXPECT_EQ(secondFakes.prompter.boxes[0].caption, "TqWendor");
  EXPECT_EQ(secondFakes.prompter.boxes[0].text, "Программа уже выполняется");
  EXPECT_EQ(secondFakes.prompter.boxes[0].kind, BoxKind::Warning);
  // Read here as the mode in which the window does not really start up: the second copy enters it
  // just as a version query does.
  EXPECT_TRUE(second.VersionMode());
  EXPECT_EQ(second.Cfg(), nullptr) << "the second copy reads no configuration";
  // The close does not happen within show(), so it is waited for.
  ASSERT_TRUE(WaitUntil([&] { return !second.isVisible(); })) << "the second copy closes";
  EXPECT_TRUE(fakes.prompter.boxes.empty()) << "the first copy is told nothing";
  EXPECT_TRUE(first.isVisible());
  EXPECT_NE(first.PrjMan(), nullptr);
  EXPECT_EQ(registry.Changes(), changes);
}

// A window of another program that asks for the version.
class Asker : public QObject {
 public:
  // The messages received, in the order they came.
  std::vector<PortMessage> answers;
  // Takes only the port's messages and leaves other events to QObject. Returning true marks the
  // message as handled.
  bool event(QEvent* e) override {
    if (e->type() != MsgEvent::EventType()) return QObject::event(e);
    auto* m = static_cast<MsgEvent*>(e);
    answers.push_back({m->Msg(), m->WParam(), m->LParam()});
    return true;
  }
};

TEST_F(StartTest, TheVersionQueryIsAnsweredAndNothingElseHappens) {
  Project("Ball_S");
  Asker asker;
  const WindowId id = RegisterWindow(&asker);
  // Ties the asker's id to the ports, so that an answer sent to the id from the command line
  // arrives as an event at the asker.
  WindowPort port(ports, id);
  // A project is named as well, to show that the query wins: it is neither opened nor reported.
  TwMainTQW4& w = Start({"/VER=" + std::to_string(id), dir / "Ball_S.tqb"});
  EXPECT_TRUE(w.VersionMode());
  EXPECT_EQ(w.VersionTarget(), id);
  ASSERT_TRUE(WaitUntil([&] { return !asker.answers.empty(); }));
  EXPECT_EQ(asker.answers[0], (PortMessage{993, 65451, 0}));
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.PrjMan(), nullptr);
  EXPECT_EQ(w.findChild<TGate*>(), nullptr) << "no splash window";
  main.reset();
  // Looked at after the window is destroyed, so that anything written at the end of its life would
  // be counted too.
  EXPECT_EQ(registry.Changes(), 0) << "the registry stays as it was";
  EXPECT_TRUE(fakes.prompter.boxes.empty());
}

TEST_F(StartTest, StoredBoundsAreTakenUnlessMaximisedAndAMaximisedCloseKeepsThem) {
  Start();
  main.reset();  // the first run writes the whole tree
  // Set after a complete first run, so the second start finds a full configuration in which only
  // the bounds differ.
  registry.Set(TIDEcfg::SizeKey, "MAXIMIZED", 0);
  registry.Set(TIDEcfg::SizeKey, "MLEFT", 40);
  registry.Set(TIDEcfg::SizeKey, "MTOP", 30);
  registry.Set(TIDEcfg::SizeKey, "MWIDTH", 640);
  registry.Set(TIDEcfg::SizeKey, "MHEIGHT", 480);
  TwMainTQW4& w = Start();
  EXPECT_FALSE(w.isMaximized());
  EXPECT_EQ(w.geometry().width(), 640);
  EXPECT_EQ(w.geometry().height(), 480);
  // At the close the window is maximised, so its current geometry fills the screen. MAXIMIZED
  // becomes 1, while width and left must still be the stored 640 and 40, the bounds to go back to
  // later.
  w.showMaximized();
  Deliver();
  ASSERT_TRUE(w.close());
  main.reset();
  EXPECT_EQ(registry.ReadInt(TIDEcfg::SizeKey, "MAXIMIZED").value, 1);
  EXPECT_EQ(registry.ReadInt(TIDEcfg::SizeKey, "MWIDTH").value, 640);
  EXPECT_EQ(registry.ReadInt(TIDEcfg::SizeKey, "MLEFT").value, 40);
}

TEST_F(StartTest, StartUpClearsWhatAnEarlierRunLeftAndCloseTakesItsBaseCopies) {
  std::filesystem::create_directory(temp);
  // Written before the start, for only the start clears the folder completely.
  const std::string left = temp + "/tmp.tqb";
  { std::ofstream(left) << "a copy an earlier run made"; }
  { std::ofstream(temp + "/model.exe") << "an earlier build"; }
  const std::string other = dir / "other-program.tmp";  // beside, not inside, the environment's folder
  { std::ofstream(other) << "another program's"; }
  TwMainTQW4& w = Start();
  EXPECT_FALSE(std::filesystem::exists(left));
  EXPECT_FALSE(std::filesystem::exists(temp + "/model.exe"));
  EXPECT_TRUE(std::filesystem::exists(other));
  { std::ofstream(temp + "/run.tqb") << "this run's copy"; }
  { std::ofstream(temp + "/keep.txt") << "not a base"; }
  // The close is more sparing than the start: it takes run.tqb but leaves keep.txt, whereas the
  // start removed model.exe as well as the base.
  ASSERT_TRUE(w.close());
  EXPECT_FALSE(std::filesystem::exists(temp + "/run.tqb"));
  EXPECT_TRUE(std::filesystem::exists(temp + "/keep.txt"));
}

TEST_F(StartTest, ReopenOffersTheRecentProjectsAndOpensTheOneChosen) {
  const std::string a = Project("A");
  const std::string b = Project("B");
  Start({a});
  ASSERT_TRUE(main->CloseProject());
  // OpenProject() opens whatever the configuration names, so setting the name first is how a
  // caller picks the project.
  main->Cfg()->ProjectFile = b;
  ASSERT_TRUE(main->OpenProject());
  ASSERT_TRUE(main->CloseProject());
  const QList<QAction*> items = main->Menu("cmReopen")->actions();
  ASSERT_EQ(items.size(), 3);
  // The project closed last comes first: B was closed after A, so it gets number 1.
  EXPECT_EQ(items[0]->text().toStdString(), "1: " + b);
  EXPECT_EQ(items[1]->text().toStdString(), "2: " + a);
  // The item must open the project it shows, not just the newest one, so the second is chosen.
  items[1]->trigger();
  EXPECT_EQ(main->Cfg()->ProjectFile, a);
  EXPECT_NE(main->PrjMan(), nullptr);
}

TEST_F(StartTest, TheMainWindowWithAProjectAndItsPicture) {
  const std::string p = Project("Ball_S");
  TwMainTQW4& w = Start({p});
  // The splash window is closed and the events are delivered before the picture is taken, so that
  // it does not cover the main window.
  for (QWidget* splash : w.findChildren<TGate*>()) splash->close();
  Deliver();
  const std::string png = SaveScreenshot(w, "main_window_project");
  EXPECT_TRUE(std::filesystem::exists(png));
}

}  // namespace
}  // namespace tq::testing
