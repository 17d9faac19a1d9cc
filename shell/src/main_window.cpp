// The main window's life: its making, first showing, the opening and closing of projects, its
// closing and destruction.
#include <tq/shell/main_window.h>

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include <QAction>
#include <QCloseEvent>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <tq/base/files.h>
#include <tq/editor/ide_window.h>
#include <tq/editor/wait_cursor.h>
#include <tq/model/class_records.h>
#include <tq/platform/install_layout.h>
#include <tq/platform/messages.h>
#include <tq/platform/version.h>
#include <tq/project/package_writer.h>
#include <tq/shell/check_windows.h>
#include <tq/shell/gate.h>
#include <tq/shell/start_switches.h>
#include <tq/shell/window_port.h>

namespace tq {

namespace {

constexpr const char* AlreadyRunning = "Программа уже выполняется";
constexpr const char* ProductCaption = "TqWendor";
constexpr const char* FileNotFree = "Файл недоступен";
constexpr const char* FileMissing = "Файл не существует";
constexpr const char* OpenErrorCaption = "Ошибка открытия проекта";
constexpr const char* ModelRunsText = "Проект нельзя закрыть пока выполняется визуальная модель";
constexpr const char* AttentionCaption = "Внимание !";
constexpr const char* WhatsNewCaption = "Что нового в версии ...";

// True for a regular file only: a folder, a missing path or a failed query gives false without
// raising.
bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// The whole project as one package text, with layout pragmas when the project's options ask for
// them.
bool WriteProjectPackage(TideBase& base, const std::string& file) {
  WriterSettings settings;
  settings.pragma = PrjOpt() != nullptr && PrjOpt()->Pragma;
  return TTQLGen(base, file, settings).Generate();
}

}  // namespace

// --- The editor windows' settings ------------------------------------------------------------------

void TwMainTQW4::DeskSettings::SetCanUndo(bool on) {
  if (TIDEcfg* cfg = IdeCfg()) cfg->SetCanUndo(on);
}

// Without project options the answer is false, and SetWinMax then drops the value silently.
bool TwMainTQW4::DeskSettings::WinMax() const { return PrjOpt() != nullptr && PrjOpt()->WinMax; }

void TwMainTQW4::DeskSettings::SetWinMax(bool on) {
  if (TPrjOpt* options = PrjOpt()) options->WinMax = on;
}

// --- Creation ------------------------------------------------------------------------------------

TwMainTQW4::TwMainTQW4(Setup setup)
    : ui_(setup.ui),
      configSetup_(std::move(setup.config)),
      args_(std::move(setup.args)),
      portDir_(std::move(setup.portDir)),
      tempDir_(std::move(setup.tempDir)),
      windows_(std::move(setup.windows)),
      writePackage_(setup.writePackage ? std::move(setup.writePackage) : WriteProjectPackage),
      id_(RegisterWindow(this)),
      changeSink_(id_),
      messageSink_(id_) {
  setObjectName("TwMainTQW4");
  // Numbers and dates in the fixed formats, never the system's.
  QLocale::setDefault(QLocale::c());
  mdi_ = new QMdiArea;
  mdi_->setObjectName("MDIArea");
  // Menus and tool bar come first, because ConnectModelCommands and SetProjectCommands look up
  // actions and buttons by name.
  BuildMenus();
  BuildToolBar();
  ConnectModelCommands();
  BuildProjectPanel();
  statusBar()->setObjectName("mainSB");
  checks_ =
      std::make_unique<CheckWindows>(*mdi_, id_, ui_.pump, [] { return PrjOpt() != nullptr && PrjOpt()->WinMax; });
  checksInUse_ = std::make_unique<CheckPresenterScope>(checks_.get());
  BuildMessageTable();
  // There is no configuration yet at this point. SetProjectCommands skips it, and WMUpdateCommands
  // returns at once if its posted message arrives before FormShow has made one.
  SetProjectCommands(false);
  BuildTreeSkeleton();
  ShowProjectManager(false);
  setWindowState(Qt::WindowMaximized);
  setWindowTitle(QString::fromStdString(GetMainCaption()));
}

TwMainTQW4::~TwMainTQW4() {
  // A manager still open at the end closes its project without saving what was not saved; the
  // windows go before the desk and the base they work on.
  prjMan_.reset();
  for (QMdiSubWindow* sub : mdi_->subWindowList()) delete sub;
  // The scope was made with the pointer held by checks_, so it has to end before the windows it
  // points to are destroyed. The same order holds for configInUse_ and config_ below.
  checksInUse_.reset();
  checks_.reset();
  if (versionMode_) return;
  if (config_) {
    config_->Closing = true;
    configInUse_.reset();
    config_.reset();
  }
}

// --- First showing -------------------------------------------------------------------------------

void TwMainTQW4::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // A window is shown again after being hidden or minimised, but the start-up work must run a
  // single time.
  if (shown_) return;
  shown_ = true;
  FormShow();
}

// Carries out the start-up that needs a visible window. A version query or a second running
// instance ends it early through versionMode_, before any configuration exists. Otherwise the
// order is the instance lock, the port, the configuration, the menus that depend on it, the stored
// geometry, the temporary folder and finally the project.
void TwMainTQW4::FormShow() {
  const StartSwitches switches = ReadStartSwitches(args_);
  if (switches.versionQuery) {
    versionMode_ = true;
    versionTarget_ = switches.versionTarget;
    // The close is queued, so it runs from the event loop after the show event has returned and
    // not in the middle of it. With versionMode_ set, closeEvent asks nothing about a project.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    return;
  }
  // The lock is taken before the port is made and before temporary files are deleted, so a second
  // instance using the same portDir_ gets to neither.
  instance_ = std::make_unique<InstanceLock>(portDir_);
  if (!instance_->Acquire()) {
    instance_.reset();
    ui_.prompter.Warning(ProductCaption, AlreadyRunning);
    versionMode_ = true;
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    return;
  }
  port_ = new WindowPort(portDir_, id_, this);

  TIDEcfg::Setup cfg = configSetup_;
  // A project named relative to the folder the program started in: opening makes the project's
  // folder the current one before the base is opened, which would then miss a relative path.
  if (!switches.project.empty()) {
    std::error_code error;
    const std::filesystem::path whole = std::filesystem::absolute(switches.project, error);
    // The absolute path is also tidied: ../b.tqb given in /work/a becomes /work/a/../b.tqb and
    // then /work/b.tqb. If the path cannot be made absolute, the text is passed on as it was
    // typed.
    cfg.cmdLineProject = error ? switches.project : whole.lexically_normal().string();
  }
  cfg.logEnabled = switches.log;
  cfg.mainWindow = id_;
  // Both callbacks look up their data when they are called, so they follow whichever project is
  // open then. Without one the model type reads as 0.
  cfg.projectModelType = [] { return PrjOpt() != nullptr ? static_cast<int>(PrjOpt()->ModelType) : 0; };
  cfg.clearCopyBuffer = [this] { desk_.CopyBuffer().Clear(); };
  config_ = std::make_unique<TIDEcfg>(std::move(cfg));
  configInUse_ = std::make_unique<IdeCfgScope>(config_.get());
  const InstallLayout install(config_->InstallDir);

  // The help menu ends with what is new, a separator and the about item.
  const QList<QAction*> items = help_->actions();
  // Qt inserts before the given action and appends when it is null, so an empty help menu simply
  // receives the new item and the separator at its end.
  QAction* about = items.isEmpty() ? nullptr : items.back();
  auto* whatsNew = new QAction(QString::fromUtf8(WhatsNewCaption), help_);
  whatsNew->setObjectName("WhatsNew");
  connect(whatsNew, &QAction::triggered, this,
          [this, install] { ui_.opener.Open(install.File(InstallFolder::Help, "history.txt")); });
  help_->insertAction(about, whatsNew);
  help_->insertSeparator(about);
  helpFile_ = install.File(InstallFolder::Help, "ide.hlp");
  BuildLibrariesMenu();

  auto* gate = new TGate(this);
  gate->show();
  // Lets the gate window be drawn now, since the opening below may hold up the event loop.
  ui_.pump.ProcessEvents();

  base_.SetChangeNotify(&changeSink_, MsgBaseChanged);
  config_->SetCanMove(false);
  // The constructor has already asked for a maximized window, so only a stored normal state needs
  // work here.
  if (!config_->MainMaximized) {
    setWindowState(Qt::WindowNoState);
    setGeometry(config_->MainLeft, config_->MainTop, config_->MainWidth, config_->MainHeight);
  }
  BuildReopenMenu();
  setWindowTitle(QString::fromStdString(GetMainCaption()));
  // What an earlier run left in the environment's own temporary folder goes: everything there is
  // the environment's.
  if (!tempDir_.empty()) {
    ForceDir(tempDir_);
    DeleteTemporaryFiles("*");
  }
  OpenProject();
  // Decided by the presence of the program alone, whether or not a project was opened.
  Action("cmOptimization")->setEnabled(FileExists(install.File(InstallFolder::Bin, "tqw_optim.exe")));
}

// --- Opening and closing a project ---------------------------------------------------------------

std::string TwMainTQW4::GetMainCaption() const { return "TqWendor " + ShortVersionText(); }

// Opens the project named by config_->ProjectFile. An empty ProjectFile stands for "no project"
// throughout, so each failure after the first checks leaves it empty. The manager is built with
// this window as its host, and an empty ProjectFile after that construction is the sign that
// opening failed.
bool TwMainTQW4::DoOpenProject(bool newProject) {
  auto noProject = [this] {
    ShowProjectManager(false);
    Action("cmProjectMan")->setEnabled(false);
    return false;
  };
  if (!config_) return false;
  const std::string path = config_->ProjectFile;
  if (path.empty()) return noProject();
  // A missing file and one that exists but is in use both fail this test; FileExists is asked
  // afterwards just to choose the wording.
  if (!FileIsFree(path)) {
    const std::string text = std::string(FileExists(path) ? FileNotFree : FileMissing) + " - [" + path + "]";
    ui_.prompter.Error(OpenErrorCaption, text);
    // Cleared so that a later CloseProject or window close does not treat the failed file as an
    // open project.
    config_->ProjectFile.clear();
    return noProject();
  }
  setWindowTitle(QString::fromStdString(GetMainCaption() + " - [" + path + "]"));
  {
    WaitCursor wait;
    prjMan_ = std::make_unique<TPrjMan>(static_cast<PrjManHost&>(*this), newProject);
  }
  if (config_->ProjectFile.empty()) {
    // The project did not open: no project stays open, and no command of one is offered.
    prjMan_.reset();
    setWindowTitle(QString::fromStdString(GetMainCaption()));
    return noProject();
  }
  Action("cmProjectMan")->setEnabled(true);
  config_->Log("Project " + path + " is opened");
  // A project just opened has nothing to save; WMBaseChanged turns the button on once the base
  // reports a change.
  Button("btSave")->setEnabled(false);
  SetEnabled({"cmProjectSaveAs", "cmCloseProject", "cmImportTQL", "cmExportTQL"}, true);
  const std::string folder = ParentDir(path);
  if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
    // The current folder stays; the project's paths are whole.
  }
  SetProjectCommands(!config_->ProjectFile.empty());
  config_->WriteRegistry();
  // Needs the manager and its options, because ModelFolder reads the folder from them.
  DeleteFilesByMask(ModelFolder(), "*.class");
  base_.SetChangeNotify(&changeSink_, MsgBaseChanged);
  Action("cmRenameProject")->setEnabled(true);
  return true;
}

// Returns false only when the manager refuses, and the project then stays open with its commands
// unchanged. ProjectFile is not cleared on success; the rebuild and replace handlers rely on that
// when they open the project again.
bool TwMainTQW4::CloseProject() {
  if (prjMan_) {
    StoreRootExpansion();
    // Set before CanClose is asked: while the flag is up, CanCloseProject agrees without showing
    // its warning. A refusal has to lower it again, or the next attempt to close would skip the
    // question about a running model.
    prjMan_->closeRequested = true;
    if (!prjMan_->CanClose()) {
      prjMan_->closeRequested = false;
      return false;
    }
    // The built model is thrown away on closing unless tqwAuto is set. This has to precede
    // prjMan_.reset(), after which ModelFolder returns an empty path.
    if (prjMan_->Options() != nullptr && !prjMan_->Options()->tqwAuto) {
      const std::string folder = ModelFolder();
      for (const char* mask : {"*.exe", "*.tmp", "*.dll"}) DeleteFilesByMask(folder, mask);
    }
  }
  setWindowTitle(QString::fromStdString(GetMainCaption()));
  const std::string path = config_ ? config_->ProjectFile : std::string();
  if (path.empty()) return true;
  config_->AddToHistory();
  BuildReopenMenu();
  // The panel's visibility option is read while the manager still exists.
  if (prjMan_ && prjMan_->Options() != nullptr && prjMan_->Options()->PrjManVis) panel_->hide();
  prjMan_.reset();
  // The revisions of the next base count from its own open.
  builtRevision_.reset();
  config_->Log("Project " + path + " is closed");
  ui_.pump.ProcessEvents();
  ui_.sleeper.Sleep(100);
  Button("btSave")->setEnabled(false);
  SetEnabled({"cmProjectSave", "cmProjectSaveAs", "cmSaveModel", "cmCloseProject", "cmImportTQL", "cmExportTQL"},
             false);
  SetProjectCommands(false);
  return true;
}

bool TwMainTQW4::CanCloseProject() {
  // Only a running model started from here holds the project back. The answer is also yes once
  // closing has been requested, so the warning is not shown twice in one close.
  if (!prjMan_ || prjMan_->closeRequested || !modelProcess_) return true;
  ui_.prompter.Warning(AttentionCaption, ModelRunsText);
  return false;
}

void TwMainTQW4::SetProjectCommands(bool on) {
  SetEnabled({"cmCheck", "cmOptions", "cmBuild"}, on);
  for (const char* name : {"btCheck", "btOptions", "btBuild"}) Button(name)->setEnabled(on);
  // Build needs both an open project and a buildable base, so the flag in the configuration can be
  // stricter than the button state set just above. The posted message then brings the widgets into
  // line with the flag.
  if (TIDEcfg* cfg = config_.get()) cfg->SetCanBuild(on && Buildable());
  PostMsg(this, MsgApplyCommandStates);
}

bool TwMainTQW4::Buildable() {
  // A project whose header says so is never built, whatever model class it names.
  return base_.IsOpen() && HasModelClass(base_) && !base_.PrjH()->NoBuild();
}

std::string TwMainTQW4::ModelFolder() const {
  // An empty path means that no project or no options are there to name a folder.
  if (!prjMan_ || prjMan_->Options() == nullptr) return {};
  return prjMan_->Options()->GetModelDir(base_);
}

void TwMainTQW4::DeleteTemporaryFiles(const char* mask) {
  // With no temporary folder set, nothing is deleted; the mask is never applied to an empty path.
  if (!tempDir_.empty()) DeleteFilesByMask(tempDir_, mask);
}

// --- Closing and destruction -----------------------------------------------------------------------

void TwMainTQW4::closeEvent(QCloseEvent* event) {
  if (!versionMode_) {
    // Asked before closeRequested is raised, since the raised flag would make the answer yes even
    // with a model running.
    if (!CanCloseProject()) {
      event->ignore();
      return;
    }
    if (prjMan_) prjMan_->closeRequested = true;
  }
  if (!FormClose()) {
    // The window stays open after a refusal, so the next close must start with its questions
    // again.
    if (prjMan_) prjMan_->closeRequested = false;
    event->ignore();
    return;
  }
  event->accept();
}

bool TwMainTQW4::FormClose() {
  // A version query is answered while closing. Only the low 16 bits of the code are sent:
  // 0x00020015 would go out as 0x0015. NoWindow means that nobody asked.
  if (versionTarget_ != NoWindow)
    SendPortMessage(portDir_, versionTarget_, {MsgDdeTerminate, GetVersionCode() & 0xFFFF, 0});
  if (versionMode_) return true;
  if (!config_) return true;
  config_->Closing = true;
  if (!CloseProject()) {
    config_->Closing = false;
    return false;
  }
  // Reached only after the project has closed. A maximized window leaves the stored position and
  // size alone, so the last normal geometry is kept for the next start.
  if (isMaximized()) {
    config_->MainMaximized = true;
  } else {
    config_->MainMaximized = false;
    const QRect r = geometry();
    config_->MainTop = r.top();
    config_->MainLeft = r.left();
    config_->MainHeight = r.height();
    config_->MainWidth = r.width();
  }
  DeleteTemporaryFiles("*.tqb");
  return true;
}

// --- Outside programs -----------------------------------------------------------------------------

void TwMainTQW4::ModelStarted(std::unique_ptr<ChildProcess> model) {
  // An earlier child still held here is handed to LetFinish and not simply overwritten, which
  // would destroy it at once.
  if (modelProcess_) LetFinish(std::move(modelProcess_));
  modelProcess_ = std::move(model);
  Watch(modelProcess_.get(), EndOfModel);
}

void TwMainTQW4::OptimizerStarted(std::unique_ptr<ChildProcess> optimizer) {
  if (optimizerProcess_) LetFinish(std::move(optimizerProcess_));
  optimizerProcess_ = std::move(optimizer);
  Watch(optimizerProcess_.get(), EndOfOptimizer);
}

void TwMainTQW4::StopModel() {
  // Taken out of modelProcess_ before it is terminated, so the delayed check in Watch no longer
  // finds it and does not report a missing end message for a model stopped on purpose.
  std::unique_ptr<ChildProcess> model = std::move(modelProcess_);
  if (model) model->Terminate();
  LetFinish(std::move(model));
}

// Stands in for an end message that never comes, for instance when the program crashed. If the
// real message arrives within EndMessageWaitMs, WMDDETerminate has emptied the member and the
// comparison below fails; otherwise the same message is sent from here, so both ways of ending
// share one cleanup.
void TwMainTQW4::Watch(ChildProcess* child, std::int64_t endMessage) {
  if (child == nullptr) return;
  child->OnFinished([this, child, endMessage](int) {
    // The end message may still be on its way: it is waited for a moment before the end counts.
    QTimer::singleShot(EndMessageWaitMs, this, [this, child, endMessage] {
      const ChildProcess* current = endMessage == EndOfModel ? modelProcess_.get() : optimizerProcess_.get();
      if (current != child) return;
      if (config_)
        config_->Log(endMessage == EndOfModel ? "Visual model ended without end message"
                                              : "Optimizator ended without end message");
      SendMsg(this, MsgDdeTerminate, endMessage, 0);
    });
  });
}

// Takes over a child that no member should refer to any more and keeps the object alive until it
// is no longer needed. A running child waits in ending_ and is erased after its end notice; a null
// child is ignored.
void TwMainTQW4::LetFinish(std::unique_ptr<ChildProcess> child) {
  if (!child) return;
  if (!child->Running()) {
    // Dropped after the current event, never inside its own end notice.
    QTimer::singleShot(0, this, [keep = std::shared_ptr<ChildProcess>(std::move(child))] {});
    return;
  }
  ChildProcess* raw = child.get();
  ending_.push_back(std::move(child));
  raw->OnFinished([this, raw](int) {
    // The erase waits for the event loop, because it destroys the child whose callback is running
    // at this moment.
    QTimer::singleShot(0, this, [this, raw] {
      std::erase_if(ending_, [raw](const std::unique_ptr<ChildProcess>& c) { return c.get() == raw; });
    });
  });
}

// --- Helpers ----------------------------------------------------------------------------------------

void TwMainTQW4::SetEnabled(std::initializer_list<const char*> names, bool on) {
  for (const char* name : names)
    if (QAction* action = Action(name)) action->setEnabled(on);
}

void TwMainTQW4::PostToMain(std::int32_t message, std::int64_t wParam, std::int64_t lParam) {
  PostMsg(this, message, wParam, lParam);
}

// Windows come in the order of their creation, not of their stacking. Subwindows that hold another
// kind of widget are left out.
std::vector<TideWindow*> TwMainTQW4::ClassWindows() {
  std::vector<TideWindow*> windows;
  for (QMdiSubWindow* sub : mdi_->subWindowList(QMdiArea::CreationOrder))
    if (auto* w = qobject_cast<TideWindow*>(sub->widget())) windows.push_back(w);
  return windows;
}

TideWindow* TwMainTQW4::ActiveClassWindow() {
  QMdiSubWindow* active = mdi_->activeSubWindow();
  return active != nullptr ? qobject_cast<TideWindow*>(active->widget()) : nullptr;
}

// Returns null when no factory was given or the factory made nothing, and callers have to test for
// that. The base is set before the window is added and shown, so that it is there at the first
// display.
TideWindow* TwMainTQW4::CreateDesktopWindow(const std::string& type) {
  if (!windows_) return nullptr;
  TideWindow* window = windows_(type, desk_);
  if (window == nullptr) return nullptr;
  window->SetBase(&base_);
  window->AddTo(*mdi_)->show();
  return window;
}

void TwMainTQW4::BringToTop(TideWindow* window) {
  // A window without a subwindow in the MDI area is left as it is.
  if (window != nullptr && window->SubWindow() != nullptr) mdi_->setActiveSubWindow(window->SubWindow());
}

}  // namespace tq
