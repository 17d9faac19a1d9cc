/*
 * Runs one project from opening to closing: it reads the options, finds out whether the place can
 * be written, opens the base (converting an old one on consent), restores the windows and notes
 * the model's names. CanClose settles with the person whether changes are saved, and saves them;
 * Close acts on that answer through saveOnClose_, stores the desktop and releases everything in
 * turn. The base, the configuration and the windows belong to the host, while the options and the
 * name snapshot are kept here. CanClose has to come before Close if changes are to be kept.
 */
#include <tq/shell/prj_man.h>

#include <stdlib.h>
#include <unistd.h>

#include <exception>
#include <filesystem>
#include <system_error>

#include <tq/base/exceptions.h>
#include <tq/base/files.h>
#include <tq/editor/ide_window.h>
#include <tq/model/class_records.h>
#include <tq/model/diagnostics.h>
#include <tq/model/project.h>
#include <tq/platform/ide_cfg.h>
#include <tq/platform/ini_file.h>
#include <tq/platform/messages.h>
#include <tq/platform/prompter_notice.h>
#include <tq/platform/ui_prompter.h>
#include <tq/project/old_base_conversion.h>
#include <tq/project/tide_base.h>

namespace tq {

namespace {

constexpr const char* ConvertQuestion =
    "Обнаружена более ранняя версия базы данных проекта. Конвертировать ее в текущую ?";
// The compress and save questions come in two halves because the project's path goes between them.
constexpr const char* CompressQuestion = "Слишком много удаленных элементов в базе данных проекта ";
constexpr const char* CompressQuestionEnd = ". Хотите ли вы сжать ее ?";
constexpr const char* ConfirmCaption = "Подтвердите";
constexpr const char* SaveQuestion = "Сохранить изменения в ";
constexpr const char* SaveQuestionEnd = " ?";
constexpr const char* SaveFailedCaption = "Ошибка сохранения проекта";
constexpr const char* SaveFailed = "Изменения не сохранены: ";
// The trailing space is part of the section name: window 0 is stored under "Window 0". ReadDesktop
// and WriteDesktop both build names from this prefix, so changing it loses the stored windows.
constexpr const char* WindowSection = "Window ";
constexpr const char* WindowCountKey = "WINCOUNT";
constexpr const char* TypeKey = "Type";

// The desktop keys of the project panel and tree, with their defaults.
constexpr const char* PanelSizeKey = "prjManSize";
constexpr const char* PanelVisibleKey = "prjManVis";
constexpr const char* ClassNodeKey = "pkgNClassEx";
constexpr const char* FunctionNodeKey = "pkgNFunEx";
constexpr const char* ConstantNodeKey = "pkgNConEx";
constexpr const char* LibraryNodeKey = "pkgNLibEx";

std::string ProjectIni(const TPrjOpt& options) { return options.IniFileName(); }

}  // namespace

// True only if the header names a model class and that class can be fetched. The fetched object is
// dropped at once, and a fetch that throws counts as no class, so ReadDesktop does not create a
// model window for it.
bool HasModelClass(TideBase& base) {
  TProject* header = base.PrjH();
  if (header == nullptr || OidIsNull(header->ModelClass()->GetTarget())) return false;
  try {
    return static_cast<bool>(base.FetchOwnedAs<TActiveDynObjectClass>(header->ModelClass()->GetTarget()));
  } catch (const std::exception&) {
    return false;
  }
}

// The constructor has no result to return: a project that did not open shows in the host's
// ProjectFile, which Open then empties.
TPrjMan::TPrjMan(PrjManHost& host, bool newProject) : host_(host), newProject_(newProject) { Open(); }

TPrjMan::~TPrjMan() {
  try {
    Close();
  } catch (const std::exception&) {
    // Closing never raises out of the manager; what could not be written stays as it was.
  }
}

void TPrjMan::Open() {
  TIDEcfg& cfg = host_.Config();
  TideBase& base = host_.IdeBase();
  projectFile_ = cfg.ProjectFile;
  // The scope on the next line holds a bare pointer to these options, so they are made first, and
  // Close resets the scope before them.
  options_ = std::make_unique<TPrjOpt>(projectFile_, cfg.InstallDir, &host_.Prompter());
  optionsInUse_ = std::make_unique<PrjOptScope>(options_.get());
  IniFile ini(ProjectIni(*options_));
  options_->Read(ini);
  base.SetSearchFolders(options_->SearchFolderText());
  const std::string folder = ParentDir(projectFile_);
  if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
    // The current folder stays; every path of the project is whole.
  }
  // This decides readOnly_, which OpenBase hands to the base, so it has to run before the opening.
  WriteTest();
  if (!OpenBase()) {
    // Only the configured path is emptied. The options stay until Close, which finds the base shut
    // and so writes no desktop.
    cfg.ProjectFile.clear();
    return;
  }
  base.SetCompressLargeObjects(true);
  // A count equal to the limit asks nothing. On a yes the rebuild is handed over as a message, not
  // run here, and the opening goes on with its remaining steps.
  if (base.GetDeletedCount() > DeletedObjectsLimit &&
      host_.Prompter().AskYesNo(ConfirmCaption, CompressQuestion + projectFile_ + CompressQuestionEnd))
    host_.PostToMain(MsgRebuildProject, 1, 0);
  base.SetDependence(true);
  // Read before the tree is loaded, so the options already hold the expansion flags of the root
  // nodes by then.
  ReadDesktop(ini, DesktopSection);
  base.SetAutoCreate(true);
  host_.LoadProjectTree();
  // Taken last, with the base open and before any editing, so that a later save can tell old names
  // from new ones.
  TakeNameSnapshot();
}

void TPrjMan::WriteTest() {
  // A file of a name nobody else uses, so that no file of the person is overwritten or removed;
  // and no read-only mark the person set is cleared: a protected base file opens read-only. A
  // folder without its owner's write bit counts as one that cannot be written, as a file without
  // it counts as read-only (whoever may still write there).
  const std::string parent = ParentDir(projectFile_);
  const std::string folder = parent.empty() ? "." : parent;
  // Stays false if the folder is read-only or no file can be made in it, and the project is then
  // read-only as well.
  bool written = false;
  if (!IsReadOnly(folder)) {
    std::string name = JoinPath(folder, ".tqw-write-test-XXXXXX");
    // mkstemp puts the real name over the X's in the string itself, which is why it gets a
    // writable buffer and why the unlink below finds the right file.
    const int fd = ::mkstemp(name.data());
    if (fd >= 0) {
      const std::string line = "writing test\n";
      // A write cut short, as on a full disk, counts as a failure.
      written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
      // The close stands to the left of && so that it runs even after a failed write; the other
      // way round the descriptor would leak. Its own error also counts, since some file systems
      // report a failed write only here.
      written = ::close(fd) == 0 && written;
      ::unlink(name.c_str());
    }
  }
  readOnly_ = !written || IsReadOnly(projectFile_);
}

// Tries the base as it is and, on a version mismatch the person agrees to convert, once more after
// the conversion. Any other failure returns false with the base closed.
bool TPrjMan::OpenBase() {
  TideBase& base = host_.IdeBase();
  // Both attempts share these steps: the read-only flag goes in before the base opens, the
  // read-only mode is set once it is open.
  auto open = [&] {
    base.SetReadOnly(readOnly_);
    base.Open(projectFile_);
    if (readOnly_) base.SetReadOnlyMode(true);
  };
  int code = 0;
  try {
    open();
    return true;
  } catch (const tqb_Error& e) {
    code = e.Number();
  } catch (const std::exception&) {
    code = 0;
  }
  // A failed opening may leave the base half open; it is closed unsaved before the conversion
  // works on the same file.
  if (base.IsOpen()) base.CloseBase(false);
  if (code != tqberr::VersionMismatch || !host_.Prompter().AskYesNo(projectFile_, ConvertQuestion)) return false;
  if (!ConvertOldBase(projectFile_)) return false;
  base.SetSearchFolders(options_->SearchFolderText());
  try {
    open();
    return true;
  } catch (const std::exception&) {
    if (base.IsOpen()) base.CloseBase(false);
    return false;
  }
}

// Without options the search folders are left empty. The tq:: below is needed, since the member's
// name hides the free function and the call would otherwise look for it in this class.
bool TPrjMan::ConvertOldBase(const std::string& projectPath) {
  OldBaseConversion settings;
  settings.installFolder = host_.Config().InstallDir;
  settings.searchFolders = options_ ? options_->SearchFolderText() : "";
  PrompterNotice boxes(host_.Prompter());
  return tq::ConvertOldBase(projectPath, settings, &boxes);
}

void TPrjMan::ReadDesktop(IniFile& ini, const std::string& section) {
  TPrjOpt& o = *options_;
  o.PrjManSize = ini.ReadInteger(section, PanelSizeKey, 150);
  o.PrjManVis = ini.ReadBool(section, PanelVisibleKey, true);
  o.PkgNClassEx = ini.ReadBool(section, ClassNodeKey, true);
  o.PkgNFunEx = ini.ReadBool(section, FunctionNodeKey, false);
  o.PkgNConEx = ini.ReadBool(section, ConstantNodeKey, false);
  o.PkgNLibEx = ini.ReadBool(section, LibraryNodeKey, true);
  host_.SetProjectManagerWidth(o.PrjManSize);
  host_.ShowProjectManager(o.PrjManVis);

  // Windows may close and be deleted while later ones load. A QPointer turns null then, where a
  // plain pointer would dangle.
  QPointer<TideWindow> onTop;
  // A missing count reads as 0 and restores nothing; a count of 3 reads "Window 0" to "Window 2".
  const std::int32_t count = ini.ReadInteger(section, WindowCountKey, 0);
  for (std::int32_t n = 0; n < count; ++n) {
    const std::string windowSection = WindowSection + std::to_string(n);
    const std::string type = ini.ReadString(windowSection, TypeKey, "");
    QPointer<TideWindow> window = host_.CreateDesktopWindow(type);
    // A type the host makes no window for, such as one missing from the section, is skipped and
    // the rest still load.
    if (window.isNull()) continue;
    try {
      window->LoadDesktop(ini, windowSection);
    } catch (const std::exception&) {
      window->CloseNow();
      continue;
    }
    // A window whose class is gone has closed itself.
    if (window.isNull() || window->IsClosed()) continue;
    if (window->IsModelWindow()) modelWindow_ = window;
    // Only noted here and raised after the loop, so windows created later do not cover it.
    if (window->onTop != 0) onTop = window;
  }
  if (newProject_) return;
  // No stored window was the model's, yet the project has a model class: one is made and loads
  // from the desktop section itself, not from a numbered one.
  if (modelWindow_.isNull() && HasModelClass(host_.IdeBase())) {
    modelWindow_ = host_.CreateDesktopWindow(TideWindow::ModelWindowType);
    if (TideWindow* model = modelWindow_.data()) {
      try {
        model->LoadDesktop(ini, section);
      } catch (const std::exception&) {
        model->CloseNow();
      }
    }
  }
  if (TideWindow* top = onTop.data()) host_.BringToTop(top);
}

void TPrjMan::WriteDesktop(IniFile& ini, const std::string& section) {
  // The list is taken as a copy before any window closes, so the loops do not run over one that
  // changes under them.
  const std::vector<TideWindow*> windows = host_.ClassWindows();
  if (host_.IdeBase().ReadOnly()) {
    // Nothing is written into a read-only project; its windows still go with it.
    for (TideWindow* window : windows) window->CloseNow();
    return;
  }
  TPrjOpt& o = *options_;
  ini.BeginUpdate();
  ini.WriteInteger(section, PanelSizeKey, o.PrjManSize);
  ini.WriteBool(section, PanelVisibleKey, o.PrjManVis);
  ini.WriteBool(section, ClassNodeKey, o.PkgNClassEx);
  ini.WriteBool(section, FunctionNodeKey, o.PkgNFunEx);
  ini.WriteBool(section, ConstantNodeKey, o.PkgNConEx);
  ini.WriteBool(section, LibraryNodeKey, o.PkgNLibEx);
  // Erased by the old count, not the new one: going from five windows to three would otherwise
  // leave "Window 3" and "Window 4" behind.
  const std::int32_t oldCount = ini.ReadInteger(section, WindowCountKey, 0);
  for (std::int32_t n = 0; n < oldCount; ++n) ini.EraseSection(WindowSection + std::to_string(n));
  // Asked before the loop, because closing windows can make another one active.
  TideWindow* active = host_.ActiveClassWindow();
  std::int32_t k = 0;
  for (TideWindow* window : windows) {
    if (window->IsMaximised()) o.WinMax = true;
    // A skipped window takes no number, so sections stay without gaps: of three windows with the
    // second skipped, "Window 0" and "Window 1" are written and the count is 2. Close shuts the
    // skipped one.
    if (o.WinMax && window->EditsLocalClass()) continue;
    // Set before the save, since ReadDesktop looks at this field after loading to pick the window
    // to raise.
    window->onTop = window == active ? 1 : 0;
    window->SaveDesktop(ini, WindowSection + std::to_string(k));
    window->CloseNow();
    ++k;
  }
  ini.WriteInteger(section, WindowCountKey, k);
  o.Write(ini);
  ini.EndUpdate();
}

// Returns true when closing may go on. Once the answer is settled further calls return true
// without asking again; a cancel or a failed save leaves it open, so the next attempt asks anew.
bool TPrjMan::CanClose() {
  if (!closeRequested) return false;
  TideBase& base = host_.IdeBase();
  if (questionAnswered_ || !base.IsOpen()) return true;
  if (!base.IsChanged() || savedElsewhere) {
    saveOnClose_ = false;
  } else if (saveWithoutAsking) {
    saveOnClose_ = true;
  } else {
    MessageBoxRequest box{ConfirmCaption, SaveQuestion + projectFile_ + SaveQuestionEnd, BoxKind::Question,
                          BoxYes | BoxNo | BoxCancel, BoxYes};
    const BoxButton answer = host_.Prompter().Message(box);
    if (answer == BoxCancel) return false;
    saveOnClose_ = answer == BoxYes;
  }
  if (saveOnClose_) {
    // Saved here and not left to Close, because here a failure can still keep the project open.
    try {
      // A false result is raised as an exception, so both kinds of failure end in the one message
      // below.
      if (!base.Save()) base.RaiseError(tqberr::SaveFailed);
    } catch (const std::exception& e) {
      host_.Prompter().Error(SaveFailedCaption, SaveFailed + MessageOf(e));
      return false;
    }
  }
  questionAnswered_ = true;
  return true;
}

void TPrjMan::TakeNameSnapshot() {
  // ReadVisualModelIni puts the path before the lines it reads, so its result is empty only when
  // the file cannot be read; an empty file still gets a snapshot.
  if (options_ && !ReadVisualModelIni(options_->EmIniFile).empty()) BuildNameSnapshot(snapshot_, host_.IdeBase());
}

void TPrjMan::SyncVisualModelNames() {
  if (options_ && host_.IdeBase().IsOpen()) tq::SyncVisualModelNames(snapshot_, host_.IdeBase(), options_->EmIniFile);
}

// Safe to reach after a failed opening: the parts that need an open base or options check for them
// first.
void TPrjMan::Close() {
  TideBase& base = host_.IdeBase();
  if (options_) {
    IniFile ini(ProjectIni(*options_));
    // Needs both the open base and the live options, so it comes before either is released.
    if (base.IsOpen()) WriteDesktop(ini, DesktopSection);
    // No window outlives the base it shows: those the desktop leaves out close too.
    for (TideWindow* window : host_.ClassWindows()) window->CloseNow();
    // The model settings follow the saved project; unsaved changes take them back to the copy made
    // at the opening.
    const std::string backup = options_->EmBackupFile();
    // Read while the base is still open, for the choice between syncing the settings and restoring
    // them.
    const bool changed = base.IsOpen() && base.IsChanged();
    // With an error code these calls report instead of throwing, so a missing backup does not
    // break off the closing.
    std::error_code ec;
    if (saveOnClose_) SyncVisualModelNames();
    if (!saveOnClose_ && changed && !savedElsewhere && std::filesystem::is_regular_file(backup, ec))
      CopyFileTo(backup, options_->EmIniFile);
    std::filesystem::remove(backup, ec);
  }
  // The window has usually gone in the loops above, and the QPointer is null then.
  if (TideWindow* model = modelWindow_.data()) model->CloseNow();
  modelWindow_.clear();
  host_.ClearProjectTree();
  optionsInUse_.reset();
  options_.reset();
  if (!base.IsOpen()) return;
  try {
    base.CloseBase(saveOnClose_);
  } catch (const std::exception& e) {
    // The changes were saved when the person answered; a last save that fails here is told, and
    // the base closes as it was saved then.
    host_.Prompter().Error(SaveFailedCaption, SaveFailed + MessageOf(e));
    // If this throws too, the exception leaves Close and the destructor swallows it.
    base.CloseBase(false);
  }
}

}  // namespace tq
