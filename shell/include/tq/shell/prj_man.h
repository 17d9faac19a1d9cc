#pragma once
// The project manager: the open project as the shell manages it. It opens the project named by the
// configuration (its ini file and options, the project base, the offer to convert a base of the
// previous version, the offer to compress a base with many deleted objects), restores the desktop
// of editor windows and saves it, asks whether to save when the project closes, and closes it. One
// exists while a project is open; the main window makes it to open a project and frees it to close
// the project. What it needs of the main window comes through PrjManHost.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include <tq/editor/ide_window.h>
#include <tq/platform/prj_opt.h>
#include <tq/shell/name_snapshot.h>

namespace tq {

class IniFile;
class TIDEcfg;
class TideBase;
class UiPrompter;

// The project names a model class that can be read.
bool HasModelClass(TideBase& base);

// What the project manager needs of the main window.
class PrjManHost {
 public:
  virtual ~PrjManHost() = default;
  // The environment's project base, the configuration and the boxes.
  virtual TideBase& IdeBase() = 0;
  virtual TIDEcfg& Config() = 0;
  virtual UiPrompter& Prompter() = 0;
  // Posts a message to the main window.
  virtual void PostToMain(std::int32_t message, std::int64_t wParam, std::int64_t lParam) = 0;
  // Fills the project tree from the open project.
  virtual void LoadProjectTree() = 0;
  // Empties the project tree, before the project base closes.
  virtual void ClearProjectTree() {}
  // The project panel: shown or hidden (with the check mark of its menu item), its width.
  virtual void ShowProjectManager(bool on) = 0;
  virtual void SetProjectManagerWidth(int width) = 0;
  // The class windows (the model window among them) in the main window's order of its children,
  // and the active child when it is one of them.
  virtual std::vector<TideWindow*> ClassWindows() = 0;
  virtual TideWindow* ActiveClassWindow() = 0;
  // A new window of the desktop type ("winClass" or "winModel") in the main window, editing
  // nothing yet; nullptr for a type no window has.
  virtual TideWindow* CreateDesktopWindow(const std::string& type) = 0;
  // Puts the window above the other children.
  virtual void BringToTop(TideWindow* window) = 0;
};

class TPrjMan {
 public:
  static constexpr const char* DesktopSection = "PRJMAN";
  // The base holds more deleted objects than this: compressing it is offered.
  static constexpr std::uint32_t DeletedObjectsLimit = 1000;

  // Makes the manager and opens the project of the configuration's current project path
  // (TPrjMan.Create, then Open). A project that did not open leaves that path empty.
  TPrjMan(PrjManHost& host, bool newProject);
  // Closes the project (Close) and frees the project options.
  ~TPrjMan();
  TPrjMan(const TPrjMan&) = delete;
  TPrjMan& operator=(const TPrjMan&) = delete;

  bool NewProject() const { return newProject_; }
  const std::string& ProjectFile() const { return projectFile_; }
  // The options of the project; none once closed.
  TPrjOpt* Options() const { return options_.get(); }

  // Converts the base at the project path from the previous version; true when the converted base
  // stands there.
  bool ConvertOldBase(const std::string& projectPath);
  void ReadDesktop(IniFile& ini, const std::string& section);
  void WriteDesktop(IniFile& ini, const std::string& section);
  // May the project close: asks once per close whether to save unsaved changes (Yes, No, Cancel);
  // false when no close was requested or the person cancelled. A save the person asked for is made
  // here, so that a save that fails keeps the project open (with a box that says why) instead of
  // losing the changes at the close.
  bool CanClose();

  // The requests of the main window.
  bool closeRequested = false;     // set before the main window asks whether the project may close
  bool savedElsewhere = false;     // the base was saved under another name: no question, no saving
  bool saveWithoutAsking = false;  // closing to rebuild through the text saves without a question

  // The decision taken by CanClose, and whether the question was answered for this close.
  bool SaveOnClose() const { return saveOnClose_; }
  bool QuestionAnswered() const { return questionAnswered_; }
  // The dotted names of the model's variables as the visual-model settings last saw them: taken
  // when the project opens and when a model run ends, while the settings ini exists.
  void TakeNameSnapshot();
  const NameSnapshot& Snapshot() const { return snapshot_; }
  // Renamings since the snapshot carried into the settings ini; never raises.
  void SyncVisualModelNames();

  // The model window restored or made for the project; none when there is none.
  TideWindow* ModelWindow() const { return modelWindow_.data(); }

 private:
  void Open();
  // The test whether the project folder can be written, and the read-only state it gives the base.
  void WriteTest();
  bool OpenBase();
  void Close();

  PrjManHost& host_;
  bool newProject_;
  std::string projectFile_;
  std::unique_ptr<TPrjOpt> options_;
  std::unique_ptr<PrjOptScope> optionsInUse_;
  bool readOnly_ = false;
  bool saveOnClose_ = false;
  bool questionAnswered_ = false;
  QPointer<TideWindow> modelWindow_;
  NameSnapshot snapshot_;
};

}  // namespace tq
