// The messages the main window handles: from its editor windows and the errors window, from the
// project base, and from the programs it starts (through its port).
#include <tq/shell/main_window.h>

#include <filesystem>
#include <system_error>

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolButton>
#include <QTreeWidget>

#include <tq/base/files.h>
#include <tq/editor/ide_window.h>
#include <tq/editor/wait_cursor.h>
#include <tq/model/class_records.h>
#include <tq/platform/install_layout.h>
#include <tq/platform/messages.h>
#include <tq/platform/prj_opt.h>
#include <tq/project/ide_class.h>
#include <tq/shell/check_windows.h>
#include <tq/shell/project_replacement.h>

namespace tq {

namespace {

constexpr const char* ConfirmCaption = "Подтвердите";
constexpr const char* NewerLibrariesQuestion = "Обнаружены новые версии импортируемых библиотек (";
constexpr const char* NewerLibrariesQuestionEnd = "). Хотите ли вы обновить проект ?";

// Goes through the error_code overload, so a file that is already gone or cannot be removed raises
// nothing. The callers use it for cleanup only and do not look at the outcome.
void RemoveFile(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace

// Each handler captures this and passes on only what its method needs; wParam goes just to the
// rebuild and the end-of-program messages. A MsgSysCommand other than ScClose does nothing, while
// ScClose takes the ordinary close() path and so meets closeEvent and its questions.
void TwMainTQW4::BuildMessageTable() {
  messages_.On(MsgSysCommand, [this](MsgEvent& m) {
    if (m.WParam() == ScClose) close();
  });
  messages_.On(MsgShowElement, [this](MsgEvent&) { WMShowElement(); });
  messages_.On(MsgEditTreeNode, [this](MsgEvent&) { WMEditTreeNode(); });
  messages_.On(MsgReplaceProject, [this](MsgEvent&) { WMReplaceProject(); });
  messages_.On(MsgRebuildProject, [this](MsgEvent& m) { WMRebuildProject(m.WParam()); });
  messages_.On(MsgBaseChanged, [this](MsgEvent&) { WMBaseChanged(); });
  messages_.On(MsgApplyCommandStates, [this](MsgEvent&) { WMUpdateCommands(); });
  messages_.On(MsgRefreshEditors, [this](MsgEvent&) { WMRefreshEditors(); });
  messages_.On(MsgProjectChanged, [this](MsgEvent&) { WMProjectChanged(); });
  messages_.On(MsgDdeTerminate, [this](MsgEvent& m) { WMDDETerminate(m.WParam()); });
}

bool TwMainTQW4::event(QEvent* event) {
  // A message found in the table ends here; other events must reach QMainWindow, or the window
  // would stop painting, resizing and closing.
  if (messages_.Dispatch(event)) return true;
  return QMainWindow::event(event);
}

void TwMainTQW4::WMShowElement() {
  const TOID classId = checks_->GoToClassOID();
  const TOID elementId = checks_->GoToElementOID();
  try {
    // An unassigned class id gives a null object, which fails the cast below just as an object of
    // another type does. Both cases select the element in the project tree instead of opening a
    // class window.
    Owned<d_Object> object = OidIsAssigned(classId) ? base_.FetchOwned(classId) : nullptr;
    if (dynamic_cast<TActiveDynObjectClass*>(object.get()) == nullptr) {
      SelectTreeElement(elementId);
      return;
    }
    object.reset();
    Owned<TideADOClass> cls = base_.FetchOwnedAs<TideADOClass>(classId);
    if (!cls) return;
    // A class that already has a TideWindow as its controller is shown in that window, so no
    // second window is opened on it.
    auto* window = dynamic_cast<TideWindow*>(cls->GetController());
    if (window != nullptr) {
      BringToTop(window);
    } else {
      window = CreateDesktopWindow(TideWindow::ClassWindowType);
      if (window == nullptr) return;
      // Ownership of the class record passes to the window here; cls is empty afterwards and must
      // not be used further down.
      window->OpenClassObject(std::move(cls));
    }
    window->update();
    window->ShowElement(elementId);
  } catch (const std::exception&) {
    // An element that cannot be shown is not shown; nothing is said.
  }
}

void TwMainTQW4::WMEditTreeNode() {
  if (QTreeWidgetItem* node = tree_->currentItem()) tree_->editItem(node);
}

void TwMainTQW4::WMReplaceProject() {
  WaitCursor wait;
  // Closing can be refused, and then the file must stay untouched. CloseProject does not clear
  // ProjectFile, which is why the path can still be read on the next line.
  if (!CloseProject()) return;
  const std::string project = config_->ProjectFile;
  ReplaceProjectFile(project, JoinPath(ParentDir(project), "tmp.tql.tqb"));
  OpenProject();
}

// Converts the project by way of its text: the open base is written as a package, the project is
// closed, tqlc.exe compiles the text, and the result takes the place of the project file. The
// order matters, because the writer needs the open base while the replacement needs the project
// closed. Whatever happens after the closing, the project is opened again.
void TwMainTQW4::WMRebuildProject(std::int64_t wParam) {
  if (!prjMan_ || !config_) return;
  // Only a zero wParam asks first. The names are joined by commas without spaces, so two libraries
  // a and b appear as "(a,b)".
  if (wParam == 0) {
    std::string names;
    for (const std::string& name : newerLibraries_) names += (names.empty() ? "" : ",") + name;
    if (!ui_.prompter.AskYesNo(ConfirmCaption, NewerLibrariesQuestion + names + NewerLibrariesQuestionEnd)) return;
  }
  WaitCursor wait;
  const std::string project = config_->ProjectFile;
  const std::string folder = ParentDir(project);
  const std::string text = JoinPath(folder, "tmp.tql");
  bool written = false;
  try {
    written = writePackage_ && writePackage_(base_, text);
  } catch (const std::exception&) {
    written = false;
  }
  if (!written) {
    RemoveFile(text);
    return;
  }
  const std::string compiler = InstallLayout(config_->InstallDir).File(InstallFolder::Bin, "tqlc.exe");
  TStrings args{"/M" + text};
  // Read before CloseProject, since the options belong to the open project.
  if (PrjOpt() != nullptr && !PrjOpt()->LibPath.empty()) args.push_back("/L" + PrjOpt()->LibPath);
  args.push_back("/H");
  prjMan_->saveWithoutAsking = true;
  if (!CloseProject()) {
    // The manager lives on after a refused close, so the flag has to be put back; after a
    // successful close it goes with the manager.
    if (prjMan_) prjMan_->saveWithoutAsking = false;
    RemoveFile(text);
    return;
  }
  const ExecResult run = ui_.processes.ExecAndWait(compiler, args, folder);
  std::string line = compiler;
  for (const std::string& arg : args) line += " " + arg;
  config_->Log(line + ":  " + (run.started ? "true" : "false") + "," + std::to_string(run.exitCode));
  // The conditions below are tested from left to right, so the project file is touched only when
  // the compiler started, returned 0 and left a result that is free to use.
  const std::string result = text + ".tqb";
  // The replacement checks each of its moves: the project keeps its file whatever fails.
  convertFailed_ = !(run.started && run.exitCode == 0 && FileIsFree(result) && ReplaceProjectFile(project, result));
  RemoveFile(text);
  OpenProject();
}

void TwMainTQW4::WMBaseChanged() {
  const bool changed = base_.IsOpen() && base_.IsChanged();
  Button("btSave")->setEnabled(changed);
  Action("cmProjectSave")->setEnabled(changed);
}

void TwMainTQW4::WMUpdateCommands() {
  // The configuration holds the command states and this method copies them to the widgets. Code
  // that changes a state there must send or post MsgApplyCommandStates for it to show.
  TIDEcfg* cfg = config_.get();
  if (cfg == nullptr) return;
  auto both = [this](const char* button, const char* item, bool on) {
    Button(button)->setEnabled(on);
    Action(item)->setEnabled(on);
  };
  both("btUndo", "cmUndo", cfg->CanUndo());
  Action("cmPaste")->setEnabled(cfg->CanPaste());
  Action("cmCopy")->setEnabled(cfg->CanCopy());
  Action("cmCut")->setEnabled(false);
  Action("cmAlign")->setEnabled(cfg->CanAlign());
  both("btBuild", "cmBuild", cfg->CanBuild());
  both("btRun", "cmRun", cfg->CanRun());
  both("btStop", "cmStop", cfg->CanStop());
  for (const char* name : {"btUp", "btDown", "btLeft", "btRight"}) Button(name)->setVisible(cfg->CanMove());
}

void TwMainTQW4::WMRefreshEditors() {
  for (QMdiSubWindow* sub : mdi_->subWindowList())
    if (auto* window = qobject_cast<TideWindow*>(sub->widget())) window->Refresh();
}

void TwMainTQW4::WMProjectChanged() { RefreshProjectTree(); }

void TwMainTQW4::WMDDETerminate(std::int64_t wParam) {
  if (wParam == EndOfModel) {
    // The move leaves modelProcess_ empty at once, which lets CanCloseProject agree again and
    // makes a delayed check from Watch ignore this child.
    LetFinish(std::move(modelProcess_));
    if (TIDEcfg* cfg = config_.get()) {
      cfg->Log("Visual model stopped");
      cfg->ModelRunning = false;
    }
    ModelCommandsOn();
    if (prjMan_) prjMan_->TakeNameSnapshot();
  } else if (wParam == EndOfOptimizer) {
    LetFinish(std::move(optimizerProcess_));
    Action("cmOptimization")->setEnabled(true);
    if (config_) config_->Log("Optimizator stopped");
  }
}

}  // namespace tq
