#pragma once
// The main window of the environment: the frame in which every editor window is an MDI child, with
// the menus, the tool bar, the project panel and the status bar. Its life is the environment's:
// made (formats, keyword set, captions, the empty tree), shown (command line, one running copy,
// configuration, splash window, the project's change notice, temporary files, the last project),
// running (the messages of its windows, of the project base and of the programs it starts), closed
// (the project closed with its desktop, the bounds kept, the temporary copies removed) and destroyed
// (the configuration written). A switch to another project always passes through CloseProject.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QPoint>

#include <tq/base/list.h>
#include <tq/base/strings_buffer.h>
#include <tq/lang/ambient.h>
#include <tq/model/ide_base.h>
#include <tq/platform/ide_cfg.h>
#include <tq/platform/msg_event.h>
#include <tq/platform/process_runner.h>
#include <tq/platform/prompter_notice.h>
#include <tq/platform/ui_services.h>
#include <tq/project/check_driver.h>
#include <tq/project/editor_desk.h>
#include <tq/project/tide_base.h>
#include <tq/shell/prj_man.h>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QSplitter;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tq {

class CheckWindows;
class InstanceLock;
class TDevClassTreeObj;
class TideADOClass;
class TideVarProc;
class TideWindow;
class TWallPanel;
class WindowPort;

class TwMainTQW4 : public QMainWindow, public PrjManHost {
  Q_OBJECT

 public:
  // A window of the desktop by its type ("winClass", "winModel"), on the desk given; nullptr for a
  // type it has no window for.
  using WindowFactory = std::function<TideWindow*(const std::string& type, EditorDesk& desk)>;
  // Writes the whole open project as modeling-language text into the file given; false when it
  // could not be written. The rebuild through the text (message 1035) needs it.
  using PackageTextWriter = std::function<bool(TideBase& base, const std::string& file)>;

  // What the main window is made with.
  struct Setup {
    UiServices ui;
    // What the configuration is made with (the program's file, the registry, the screen, the log,
    // the boxes); the window adds the command line's project and log switch and itself.
    TIDEcfg::Setup config;
    TStrings args;                   // the command line, element 0 the program
    std::string portDir;             // the folder of the message ports (<tq/shell/window_port.h>)
    std::string tempDir;             // the environment's own temporary folder
    WindowFactory windows;           // the editor windows the desktop restores
    PackageTextWriter writePackage;  // none: the project's package writer
  };

  // FormCreate.
  explicit TwMainTQW4(Setup setup);
  // FormDestroy: the configuration is written (unless only a version was asked).
  ~TwMainTQW4() override;

  // --- State ------------------------------------------------------------------------------------
  bool VersionMode() const { return versionMode_; }
  WindowId VersionTarget() const { return versionTarget_; }
  WindowId Id() const { return id_; }
  TIDEcfg* Cfg() const { return config_.get(); }
  TPrjMan* PrjMan() const { return prjMan_.get(); }
  TideBase& Base() { return base_; }
  EditorDesk& Desk() { return desk_; }
  CheckWindows& Checks() { return *checks_; }
  // Set when the last rebuild through the text did not take the place of the project, so that the
  // next tree load skips its check for newer package libraries once.
  bool ConvertFailed() const { return convertFailed_; }
  // The package libraries the tree load found newer than the project's copies, named in the
  // rebuild's question.
  void SetNewerLibraries(TStrings names) { newerLibraries_ = std::move(names); }
  QMdiArea* Mdi() const { return mdi_; }
  QTreeWidget* Tree() const { return tree_; }
  QWidget* ProjectPanel() const { return panel_; }
  QWidget* ToolBarPanel() const;
  // A menu item or a tool button by its name ("cmProjectSave", "btSave"); nullptr when none.
  QAction* Action(const std::string& name) const;
  QToolButton* Button(const std::string& name) const;
  QMenu* Menu(const std::string& name) const;
  // The root nodes of the project tree: classes, constants, functions, packages.
  QTreeWidgetItem* RootNode(int index) const;
  // The class libraries of the installation found at start.
  bool HasLibraries() const { return !libraryList_.empty(); }
  const TStrings& LibraryList() const { return libraryList_; }
  const std::string& HelpFile() const { return helpFile_; }

  // --- The open project -------------------------------------------------------------------------
  // Opens the project at the configuration's project path; false when there is none or it did not
  // open (the environment then stays without a project).
  bool DoOpenProject(bool newProject);
  bool OpenProject() { return DoOpenProject(false); }
  // Closes the open project: false when the person cancelled the save question.
  bool CloseProject();
  // False (with a warning) while the model program runs, unless the close was already requested.
  bool CanCloseProject();
  void SetProjectCommands(bool on);
  // "TqWendor 4.0".
  std::string GetMainCaption() const;

  // --- Outside programs ----------------------------------------------------------------------------
  // How long the end message of a program that ended is waited for before its end counts without it.
  static constexpr int EndMessageWaitMs = 500;
  // The model program or the optimiser started by the build: kept and watched, so that one that
  // ends without its end message is noticed as if the message had come.
  void ModelStarted(std::unique_ptr<ChildProcess> model);
  void OptimizerStarted(std::unique_ptr<ChildProcess> optimizer);
  // The model is stopped by the environment (it then sends nothing): forgotten first, then ended.
  void StopModel();
  ChildProcess* ModelProcess() const { return modelProcess_.get(); }
  ChildProcess* OptimizerProcess() const { return optimizerProcess_.get(); }

  // --- The model: check, build, run (the Model menu, Check up, Optimization) ----------------------
  // The commands of the menu items and tool buttons.
  void btCheckClick();
  void btBuildClick();
  void btRunClick();
  void btStopClick();
  void cmOptimizationClick();
  void cmSaveModelClick();
  // The pipeline: the check of the classes the model uses, the copy of the base, the generator, the
  // resource compiler, the compiler configuration, the compiler, the clean-up. report: keep the
  // sources, run the automation step and say that the model was made (Build).
  bool BuildModel(bool report);
  // "Dcc32.cfg" and "dcc.bat" in the folder, for the project's model type.
  void WriteCompilerConfig(const std::string& folder);
  // The libraries "dll.tmp" names, copied into the model folder; false (with a box naming the first
  // one missing, nothing copied) when one cannot be found.
  bool CopyModelDlls();
  // Builds first when the model program is not the one of the base as it is now; then starts it.
  bool RunModel();

  // --- Menus and the project panel -------------------------------------------------------------------
  void BuildReopenMenu();
  void BuildLibrariesMenu();
  void ShowProjectManager(bool on) override;
  void SetProjectManagerWidth(int width) override;
  // Fills the project tree from the open project; again after a change of the project.
  void LoadProjectTree() override;
  void RefreshProjectTree();
  // Selects the first node of the tree whose element has that id.
  void SelectTreeElement(TOID element);
  // The nodes below the four roots go, with their node objects (before the project base closes).
  void ClearProjectTree() override;
  // The selection flags and the command states for the node (or none).
  void UpdateTreeCommands(QTreeWidgetItem* node);
  bool AddVisible() const { return addVisible_; }
  bool EditAllowed() const { return editAllowed_; }
  bool DeleteAllowed() const { return deleteAllowed_; }
  // A direct child of a package node.
  bool IsPackageElement(const QTreeWidgetItem* node) const;
  // Opens the selected node's editor; whether the element changed (a new element: the argument
  // when nothing opens).
  bool EditSelected(bool newElement);
  // The packages of the project whose library file is newer than the project's entry records and
  // from which the project imported something.
  TStrings FindNewerLibraries();
  // A mouse button pressed over the tree at a point of its viewport: the right one selects the
  // node there and opens its popup (the package popup, the element popup, or over empty space the
  // new-element popup), which is returned.
  QMenu* TreeMouseDown(Qt::MouseButton button, QPoint at);
  // The popups' items made fit for the selected node as they open.
  void PM2Popup();
  void PMHPopup();
  // The in-place edit of a node ended with its new text; the person gave it up.
  void TreeEdited(QTreeWidgetItem* node);
  void TreeEditCancelled();
  // The text of a constant whose typed declaration was refused ("" when none).
  const std::string& KeptTreeText() const { return keptTreeText_; }
  // A drag starts from the selected node: the object it carries is published.
  void TreeStartDrag();
  // The mouse rests over the node (or none): the hint shows a class's comment.
  void TreeMouseMove(QTreeWidgetItem* node);
  // Connects the package file to the project: its node under the packages, or nullptr when it
  // could not be connected (the project as it was).
  QTreeWidgetItem* ConnectPackage(const std::string& file);

  // --- What the project manager asks of the main window ---------------------------------------
  TideBase& IdeBase() override { return base_; }
  TIDEcfg& Config() override { return *config_; }
  UiPrompter& Prompter() override { return ui_.prompter; }
  void PostToMain(std::int32_t message, std::int64_t wParam, std::int64_t lParam) override;
  std::vector<TideWindow*> ClassWindows() override;
  TideWindow* ActiveClassWindow() override;
  // Made by the window factory, on the main window's desk, in its MDI area.
  TideWindow* CreateDesktopWindow(const std::string& type) override;
  void BringToTop(TideWindow* window) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // The Russian captions and hints of the menus and the tool bar, and the project panel with its
  // tree and popups.
  void BuildMenus();
  void BuildToolBar();
  void BuildProjectPanel();
  void BuildTreeSkeleton();
  // The parts of the tree's fill.
  QTreeWidgetItem* AddClassNode(QTreeWidgetItem* parent, TideADOClass& cls, int image);
  void AddClassNodes(std::vector<Owned<TideADOClass>> classes);
  void AddElementNodes(QTreeWidgetItem* root, d_List* list, int image, TideVarProc& scope);
  void AddPackages();
  void AddPackageNodes(QTreeWidgetItem* packageNode, TTQP& package);
  bool IsRootNode(const QTreeWidgetItem* node) const;
  bool IsChildOf(const QTreeWidgetItem* node, int root) const;
  void OpenClassWindow(TDevClassTreeObj& node);
  // The new element of the selected root or its child: a package chosen and connected; the others
  // come with their dialogs.
  void AddElement();
  void AddUnder(int root);
  QTreeWidgetItem* AddPackage();
  // The expanded state of the four root nodes goes into the project's options.
  void StoreRootExpansion();
  void BuildMessageTable();
  void FormShow();
  // The closing steps once the close is allowed; false when the project refused to close.
  bool FormClose();
  void PlaceMoveButtons();
  void SetEnabled(std::initializer_list<const char*> names, bool on);
  void ReopenClick(const std::string& caption);
  void DeleteTemporaryFiles(const char* mask);
  std::string ModelFolder() const;
  void ConnectModelCommands();
  // The open project can be built: it names a model class that can be read, and its header does
  // not forbid building.
  bool Buildable();
  // Build and Run back on (as the project allows), the menu and the buttons told at once.
  void ModelCommandsOn();
  // The model program in the model folder was built from the base as it is now.
  bool ModelIsCurrent(const std::string& folder) const;
  // The watch on a started program: its end without an end message, seen after a short wait.
  void Watch(ChildProcess* child, std::int64_t endMessage);
  // Keeps a program whose end was reported until it has really ended.
  void LetFinish(std::unique_ptr<ChildProcess> child);

  // The message handlers.
  void WMShowElement();
  void WMEditTreeNode();
  void WMReplaceProject();
  void WMRebuildProject(std::int64_t wParam);
  void WMBaseChanged();
  void WMUpdateCommands();
  void WMRefreshEditors();
  void WMProjectChanged();
  void WMDDETerminate(std::int64_t wParam);

  // The editor windows' settings: the Undo state of the configuration, the project's option of
  // maximised windows.
  class DeskSettings : public EditorSettings {
   public:
    void SetCanUndo(bool on) override;
    bool WinMax() const override;
    void SetWinMax(bool on) override;
  };

  UiServices ui_;
  // The lower libraries' notices, shown as the environment's boxes while the window lives.
  PrompterNotice notice_{ui_.prompter};
  UserNoticeScope noticeInUse_{notice_};
  TIDEcfg::Setup configSetup_;
  TStrings args_;
  std::string portDir_;
  std::string tempDir_;
  WindowFactory windows_;
  PackageTextWriter writePackage_;
  bool convertFailed_ = false;
  TStrings newerLibraries_;
  // The tree's selection flags, the kept text of a refused in-place edit, and the count of the
  // main window's own undo steps.
  bool addVisible_ = false;
  bool editAllowed_ = false;
  bool deleteAllowed_ = false;
  std::string keptTreeText_;
  bool applyingEdit_ = false;
  int treeUndoCount_ = 0;

  // The class-wide settings the environment runs with, for the window's life.
  KeywordsScope keywords_{"TQLKW"};
  QuoteCharScope quoteChar_{'"'};
  OwnElementsScope ownElements_{true};

  WindowId id_;
  bool versionMode_ = false;
  WindowId versionTarget_ = NoWindow;
  bool shown_ = false;
  std::string helpFile_;
  TStrings libraryList_;

  TideBase base_;
  SwitchScope<IdeBaseSwitch> baseInUse_{&base_};
  PostingChangeSink changeSink_;
  PostingMessageSink messageSink_;
  DeskSettings deskSettings_;
  EditorDesk desk_{messageSink_, deskSettings_};
  std::unique_ptr<TIDEcfg> config_;
  std::unique_ptr<IdeCfgScope> configInUse_;
  std::unique_ptr<TPrjMan> prjMan_;
  std::unique_ptr<CheckWindows> checks_;
  std::unique_ptr<CheckPresenterScope> checksInUse_;
  std::unique_ptr<InstanceLock> instance_;
  WindowPort* port_ = nullptr;
  MsgTable messages_;

  // The base's revision the model program was last built from; none before the first build of
  // the open project and after a failed one. The unsaved-changes flag is never touched for it.
  std::optional<std::uint64_t> builtRevision_;
  std::unique_ptr<ChildProcess> modelProcess_;
  std::unique_ptr<ChildProcess> optimizerProcess_;
  std::vector<std::unique_ptr<ChildProcess>> ending_;

  QMdiArea* mdi_;
  QSplitter* splitter_ = nullptr;
  QWidget* panel_ = nullptr;
  QTreeWidget* tree_ = nullptr;
  TWallPanel* toolBar_ = nullptr;
  QMenu* reopen_ = nullptr;
  QMenu* classLib_ = nullptr;
  QMenu* help_ = nullptr;
};

}  // namespace tq
