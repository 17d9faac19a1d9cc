// The Model menu's commands and Check up: the check of the project, the pipeline that turns the
// project into a model program (or the model library of the optimiser) through the outside programs
// of the installation, the start and stop of the model, the optimiser's start and the copy of a
// built model to a folder of the person's choice. Every program is started with its argument vector;
// the log line of each start keeps the command-line text people know.
#include <tq/shell/main_window.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>

#include <QAction>
#include <QToolButton>

#include <tq/base/cmdline.h>
#include <tq/base/files.h>
#include <tq/editor/wait_cursor.h>
#include <tq/platform/ini_file.h>
#include <tq/platform/install_layout.h>
#include <tq/platform/messages.h>
#include <tq/platform/prj_opt.h>
#include <tq/shell/file_dialogs.h>
#include <tq/translate/check_mode.h>
#include <tq/translate/equation_section.h>

namespace tq {

namespace {

constexpr const char* CheckPassedCaption = "Проверка успешно завершена";
constexpr const char* CheckPassedText = "Проект не содержит ошибок";
constexpr const char* ErrorCaption = "Error";
constexpr const char* GeneratorNotStarted = "Internal error 001";
constexpr const char* ResourcesNotStarted = "Internal error 002";
constexpr const char* CompilerNotStarted = "Internal error 003";
constexpr const char* GeneratorFailedCaption = "Internal error";
constexpr const char* GeneratorFailed = "Error while code generating";
constexpr const char* BuiltCaption = "Успешная компиляция";
constexpr const char* BuiltText = "Создана выполняемая модель";
constexpr const char* CompileFailedCaption = "Ошибки при компиляции";
// Line feed before carriage return, as the text has always been.
constexpr const char* CompileFailedText =
    "Сохраните этот проект и обратитесь к разработчикам\n\rДля получения более подробной информации запустите ";
constexpr const char* LibraryMissingCaption = "Не найдена DLL";
constexpr const char* SaveModelTitle = "Сохранить модель как";
constexpr const char* ModelNotSavedCaption = "Модель не сохранена";
constexpr const char* ModelNotSavedText = "Не удалось скопировать модель ";

// The compiler's switches after the folders: the option letters and four directives, as the
// compiler has always been given them.
constexpr const char* CompilerOptions[] = {
    "/$A-,B-,C-,D-,E-,F-,G+,H+,I-,J+,K-,L-,M-,N+,O+,P+,Q-,R-,T-,U-,V+,W+,X+,Y-,Z1",
    "/$MINSTACKSIZE $00004000}",
    "/$MAXSTACKSIZE $00100000}",
    "/$IMAGEBASE $00400000}",
    "/$APPTYPE GUI}",
};

// What each buildable model type builds.
struct ModelKind {
  const char* project;  // the Pascal project the generator writes
  const char* result;   // what the compiler makes of it
  const char* units;    // the runtime's units folder in the installation
};
constexpr ModelKind ProgramKind{"model.dpr", "model.exe", "Units"};
constexpr ModelKind LibraryKind{"tqw_hmod.dpr", "tqw_hmod.dll", "UnitsHM"};
// Maps type 0 to model.exe and type 1 to tqw_hmod.dll. Any other type gives null, which callers
// treat as "nothing to build".
const ModelKind* KindOf(int modelType) {
  return modelType == 0 ? &ProgramKind : modelType == 1 ? &LibraryKind : nullptr;
}

bool IsFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// Compares the files themselves and not their names, so two spellings of one path count as equal.
// A failed query, such as for a file that does not exist yet, gives false.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec);
}

// Runs the action when the scope ends, however it ends.
class Finally {
 public:
  explicit Finally(std::function<void()> action) : action_(std::move(action)) {}
  // Scopes end in reverse order of their making, so of two nested guards the inner one acts first.
  // The action must not raise: an exception leaving a destructor ends the program.
  ~Finally() { action_(); }
  Finally(const Finally&) = delete;
  Finally& operator=(const Finally&) = delete;

 private:
  std::function<void()> action_;
};

// The project's checks before a build and of Check up run with the full-check switches on, and put
// them back also when a checker raises.
bool FullCheck(const Checker& checker) {
  // The two switches last until the return, so the whole of RunCheck sees them.
  SilentModeScope silent;
  FullCheckModeScope full;
  return RunCheck(checker);
}

std::string StartText(bool started) { return started ? "true" : "false"; }

}  // namespace

void TwMainTQW4::ConnectModelCommands() {
  auto both = [this](const char* item, const char* button, void (TwMainTQW4::*command)()) {
    connect(Action(item), &QAction::triggered, this, [this, command] { (this->*command)(); });
    // A command without a tool bar button passes null here and is reached through its menu item
    // alone.
    if (button != nullptr)
      connect(Button(button), &QToolButton::clicked, this, [this, command] { (this->*command)(); });
  };
  both("cmCheck", "btCheck", &TwMainTQW4::btCheckClick);
  both("cmBuild", "btBuild", &TwMainTQW4::btBuildClick);
  both("cmRun", "btRun", &TwMainTQW4::btRunClick);
  both("cmStop", "btStop", &TwMainTQW4::btStopClick);
  both("cmOptimization", nullptr, &TwMainTQW4::cmOptimizationClick);
  both("cmSaveModel", nullptr, &TwMainTQW4::cmSaveModelClick);
}

// Puts the commands back to the state with no model running: Stop is off, and Build and Run follow
// whether the project can be built. Each path that ends or gives up a build or a run has to come
// through here, or the commands would stay disabled.
void TwMainTQW4::ModelCommandsOn() {
  if (TIDEcfg* cfg = config_.get()) {
    const bool buildable = Buildable();
    cfg->SetCanBuild(buildable);
    cfg->SetCanRun(buildable);
    cfg->SetCanStop(false);
  }
  SendMsg(this, MsgApplyCommandStates);
}

// A program built at revision 12 is current only while the base is still at 12 and the file is
// still there. With no recorded build the answer is no, even if a model.exe lies in the folder.
bool TwMainTQW4::ModelIsCurrent(const std::string& folder) const {
  return builtRevision_ && *builtRevision_ == base_.Revision() && IsFile(JoinPath(folder, ProgramKind.result));
}

// --- Check up ---------------------------------------------------------------------------------------

void TwMainTQW4::btCheckClick() {
  if (!prjMan_ || !base_.IsOpen()) return;
  bool passed = false;
  try {
    // A check that finds errors brings up no message box from this method; only a passed check or
    // an exception does.
    passed = FullCheck([this](TErrorList& items) { return base_.CheckProject(items); });
  } catch (const std::exception& e) {
    ui_.prompter.Error(ErrorCaption, e.what());
    return;
  }
  if (passed) ui_.prompter.Information(CheckPassedCaption, CheckPassedText);
}

// --- The pipeline -----------------------------------------------------------------------------------

void TwMainTQW4::WriteCompilerConfig(const std::string& folder) {
  const InstallLayout install(config_->InstallDir);
  const int type = PrjOpt() != nullptr ? PrjOpt()->ModelType : 0;
  const ModelKind* kind = KindOf(type);
  // A type that is neither program nor library falls back to the program's units. The batch file
  // then holds just the pause, because kind is null.
  const std::string units = install.Resolve(kind == &LibraryKind ? LibraryKind.units : ProgramKind.units);
  const std::string compilerFolder = install.Folder(InstallFolder::D3);
  // One quoted list serves both /U and /R, in the order model folder, runtime units, compiler
  // folder.
  const std::string folders = QuoteArg(folder) + ";" + QuoteArg(units) + ";" + QuoteArg(compilerFolder);
  std::string config = "/B\r\n/L\r\n/Dwin32\r\n";
  config += "/E" + QuoteArg(folder) + "\r\n";
  config += "/I" + QuoteArg(folder) + "\r\n";
  config += "/U" + folders + "\r\n";
  config += "/R" + folders + "\r\n";
  for (const char* line : CompilerOptions) config += std::string(line) + "\r\n";
  std::string batch;
  if (kind != nullptr) batch = QuoteArg(install.File(InstallFolder::D3, "dcc32.exe")) + " " + kind->project + "\r\n";
  batch += "@pause\r\n";
  // Both files are written in binary mode so that the line ends stay exactly as composed, as
  // carriage return and line feed, on whatever system this runs.
  std::ofstream(JoinPath(folder, "Dcc32.cfg"), std::ios::binary | std::ios::trunc) << config;
  std::ofstream(JoinPath(folder, "dcc.bat"), std::ios::binary | std::ios::trunc) << batch;
}

// Checks the used classes, saves a copy of the base, has tqw_gen.exe write the sources, compiles
// the resources if there are any, and then runs the compiler. A started step that fails ends the
// build, and builtRevision_ is set only at the very end. With report set, success is announced and
// the sources are kept; failures of the programs are shown either way.
bool TwMainTQW4::BuildModel(bool report) {
  if (!config_ || !prjMan_ || PrjOpt() == nullptr || !base_.IsOpen()) return false;
  WaitCursor wait;
  const TPrjOpt& options = *PrjOpt();
  const ModelKind* kind = KindOf(options.ModelType);
  if (kind == nullptr) return false;
  const InstallLayout install(config_->InstallDir);
  auto logRun = [this](const std::string& line, const ExecResult& run) {
    config_->Log(line + ":  " + StartText(run.started) + "," + std::to_string(run.exitCode));
  };
  std::string folder;
  bool built = false;
  try {
    if (!FullCheck([this](TErrorList& items) { return base_.CheckUsedClasses(items); })) return false;
    folder = ModelFolder();
    // Leftovers of an earlier build go first, so an old tqw_hmod.dll cannot pass for the result of
    // this one.
    for (const char* mask : {"tqw_hmod.*", "tmp.tqb", "tmp.tqb.und"}) DeleteFilesByMask(folder, mask);
    // The unsaved-changes flag stays as it is: the person's edits are still unsaved. What was built
    // is known by the base's revision instead.
    const std::uint64_t revision = base_.Revision();
    // Forgotten before the work starts, so a build that fails halfway leaves no record of a
    // current program. A library build does not touch model.exe and keeps the record.
    if (kind == &ProgramKind) builtRevision_.reset();
    const std::string copy = JoinPath(folder, "tmp.tqb");
    base_.SaveTo(copy);

    const std::string generator = install.File(InstallFolder::Bin, "tqw_gen.exe");
    const ExecResult gen = ui_.processes.ExecAndWait(generator, {copy, "no"}, folder);
    logRun(JoinArgs({generator, copy, "no"}), gen);
    // Not having started and having returned an error are told apart here, each with its own
    // message.
    if (!gen.started) {
      ui_.prompter.Error(ErrorCaption, GeneratorNotStarted);
      return false;
    }
    if (gen.exitCode != 0) {
      ui_.prompter.Error(GeneratorFailedCaption, GeneratorFailed);
      return false;
    }

    const std::string script = JoinPath(folder, "modimage.rc");
    // The resource script is optional; without it this step is skipped.
    if (IsFile(script)) {
      const std::string resources = install.File(InstallFolder::D3, "brcc32.exe");
      const ExecResult rc = ui_.processes.ExecAndWait(resources, {script}, folder);
      logRun(JoinArgs({resources, script}), rc);
      if (!rc.started) {
        ui_.prompter.Error(ErrorCaption, ResourcesNotStarted);
        return false;
      }
      ui_.pump.ProcessEvents();
      // The resource compiler's exit code is logged only. What decides is whether modimage.res
      // exists.
      if (!IsFile(JoinPath(folder, "modimage.res"))) return false;
    }

    // Must come before the compiler runs, because its command line names nothing but the project;
    // the folders and switches come from Dcc32.cfg in the model folder.
    WriteCompilerConfig(folder);
    const std::string compiler = install.File(InstallFolder::D3, "Dcc32.exe");
    const ExecResult dcc = ui_.processes.ExecAndWait(compiler, {kind->project}, folder);
    logRun(QuoteArg(compiler) + " " + kind->project, dcc);
    if (!dcc.started) {
      ui_.prompter.Error(ErrorCaption, CompilerNotStarted);
      return false;
    }
    ui_.pump.ProcessEvents();
    ui_.sleeper.Sleep(200);
    // Both are required: an exit code of 0 and the expected file. A model.exe left from an earlier
    // build would satisfy the second test alone.
    built = dcc.exitCode == 0 && IsFile(JoinPath(folder, kind->result));
    for (const char* mask : {"*.dcu", "*.tqb"}) DeleteFilesByMask(folder, mask);
    if (built && kind == &ProgramKind) builtRevision_ = revision;
    // A silent build that succeeded removes its sources. After a failure they stay, since the
    // message below sends the person to dcc.bat, which needs them.
    if (built && !report) {
      for (const char* mask : {"*.dpr", "*.pas", "*.rc", "*.bat", "*.pif", "*.ico", "*.cfg"})
        DeleteFilesByMask(folder, mask);
    } else if (built && options.tqwAuto && kind == &ProgramKind) {
      const std::string model = JoinPath(folder, ProgramKind.result);
      logRun(model + " /R+", ui_.processes.ExecAndWait(model, {"/R+"}, folder));
    }
  } catch (const std::exception& e) {
    // A copy of the base that cannot be written, a checker that raised: the build failed, and says
    // why.
    ui_.prompter.Error(ErrorCaption, e.what());
    return false;
  }
  if (built && report) ui_.prompter.Warning(BuiltCaption, BuiltText);
  if (!built) ui_.prompter.Error(CompileFailedCaption, CompileFailedText + JoinPath(folder, "dcc.bat"));
  return built;
}

// Brings the libraries listed in dll.tmp into the model folder. All sources are checked before the
// first copy, so a missing one leaves the folder unchanged. No list file means no libraries, and
// that counts as success. The build's own cleanup masks do not cover dll.tmp, so it is still there
// when this runs.
bool TwMainTQW4::CopyModelDlls() {
  const std::string folder = ModelFolder();
  const std::string projectFolder = ParentDir(prjMan_ ? prjMan_->ProjectFile() : std::string());
  struct Library {
    std::string source;
    std::string name;  // the copy's name in the model folder
  };
  std::vector<Library> libraries;
  std::ifstream list(JoinPath(folder, "dll.tmp"), std::ios::binary);
  for (std::string line; std::getline(list, line);) {
    // The file is read in binary, so lines ending in carriage return and line feed keep the former
    // and it has to be cut off.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::replace(line.begin(), line.end(), '\\', '/');
    Library library;
    // A plain line "lib\a.dll" becomes lib/a.dll below the project's folder. A line
    // "pack|lib\a.dll" names a package before the bar, and the file is then looked for below the
    // folder of that package's base. In both cases the copy is called a.dll.
    const std::size_t bar = line.find('|');
    if (bar == std::string::npos) {
      library.source = JoinPath(projectFolder, line);
      library.name = line;
    } else {
      library.name = line.substr(bar + 1);
      d_Database* package = base_.IsOpen() ? base_.Externals().OpenBase(line.substr(0, bar)) : nullptr;
      // When the package did not open, the source is only a slash and the name, and it has to pass
      // the same existence test as the others below.
      library.source = package != nullptr ? JoinPath(ParentDir(package->tqbPath()), library.name) : "/" + library.name;
    }
    // The copy stays in the model folder whatever folders the line names.
    library.name = std::filesystem::path(library.name).filename().string();
    libraries.push_back(std::move(library));
  }
  for (const Library& library : libraries) {
    if (!IsFile(library.source) || library.name.empty()) {
      ui_.prompter.Error(LibraryMissingCaption, library.source);
      return false;
    }
  }
  for (const Library& library : libraries) {
    const std::string target = JoinPath(folder, library.name);
    // A library that already lies in the model folder is kept and not copied over.
    if (!IsFile(target)) CopyFileTo(library.source, target);
  }
  return true;
}

// --- The commands -------------------------------------------------------------------------------------

void TwMainTQW4::btBuildClick() {
  if (!config_ || PrjOpt() == nullptr) return;
  // Switched off for the whole build because events are processed while it runs; otherwise a
  // second build could be started from inside the first.
  config_->SetCanBuild(false);
  config_->SetCanRun(false);
  SendMsg(this, MsgApplyCommandStates);
  bool built = false;
  {
    // Restores the commands at the end of the block, before Save model is set, and also if the
    // build raises.
    Finally commandsBack([this] { ModelCommandsOn(); });
    built = PrjOpt()->ModelType > 1 ? false : BuildModel(true);
  }
  Action("cmSaveModel")->setEnabled(built);
}

void TwMainTQW4::btRunClick() {
  if (PrjOpt() == nullptr || PrjOpt()->ModelType > 1) return;
  RunModel();
}

// Starts the model after making sure that its program matches the project. On success Build and
// Run stay off and Stop is on; they come back when WMDDETerminate or btStopClick calls
// ModelCommandsOn. Each failure restores them before returning false.
bool TwMainTQW4::RunModel() {
  if (!config_ || !prjMan_) return false;
  config_->SetCanBuild(false);
  config_->SetCanRun(false);
  SendMsg(this, MsgApplyCommandStates);
  bool ready = false;
  {
    // Holds ready by reference, so it sees the value at the end of the block. The variable is
    // declared outside for that reason: it has to outlive the guard.
    Finally commandsBack([this, &ready] {
      if (!ready) ModelCommandsOn();
    });
    const std::string folder = ModelFolder();
    // Never a model program built from an older state of the project: one saved since, or a build
    // that failed, is no reason to trust it.
    ready = (ModelIsCurrent(folder) || BuildModel(false)) && CopyModelDlls();
  }
  if (!ready) return false;
  prjMan_->SyncVisualModelNames();
  config_->SetCanStop(true);
  SendMsg(this, MsgApplyCommandStates);
  const std::string model = JoinPath(ModelFolder(), ProgramKind.result);
  const std::string window = std::to_string(id_);
  const std::string project = prjMan_->ProjectFile();
  std::unique_ptr<ChildProcess> child =
      ui_.processes.ExecNoWait(model, {"-H", window, "-N", "1", "-P", project}, ModelFolder());
  // A child object can come back without its program having started, so both are tested before the
  // model counts as running.
  const bool started = child && child->Started();
  config_->Log(model + " -H " + window + " -N 1 -P \"" + project + "\":  " + StartText(started));
  if (!started) {
    ModelCommandsOn();
    return false;
  }
  config_->ModelRunning = true;
  ModelStarted(std::move(child));
  return true;
}

void TwMainTQW4::btStopClick() {
  // The child is released before the states are set, so the commands return without waiting for
  // the model's end message.
  StopModel();
  if (config_) config_->ModelRunning = false;
  ModelCommandsOn();
}

// Builds the library kind of the model whatever type the project has, then starts the optimiser on
// it. The model type is changed for the length of the build only, in memory, where BuildModel
// reads it, and in the ini file.
void TwMainTQW4::cmOptimizationClick() {
  if (!config_ || !prjMan_ || PrjOpt() == nullptr) return;
  TPrjOpt& options = *PrjOpt();
  bool started = false;
  {
    // Build and Run come back as they were, and the project keeps its model type in its ini file,
    // however the build ends.
    Finally commandsBack([this] { SendMsg(this, MsgApplyCommandStates); });
    // Only the widgets are switched off and the flags in the configuration stay as they are. That
    // is why the guard above needs no saved copy: applying the flags again gives back the earlier
    // state.
    for (const char* name : {"btRun", "btBuild"}) Button(name)->setEnabled(false);
    SetEnabled({"cmRun", "cmBuild"}, false);
    const std::uint8_t type = options.ModelType;
    auto writeOptions = [&options] {
      IniFile ini(options.IniFileName());
      options.Write(ini);
    };
    bool built = false;
    {
      // Made before the type is changed, so there is no moment at which an exception could leave
      // type 1 behind. The inner block ends before the optimiser is started, which therefore finds
      // the project's own type in the ini file again.
      Finally typeBack([&options, type, writeOptions] {
        options.ModelType = type;
        writeOptions();
      });
      options.ModelType = 1;
      writeOptions();
      built = BuildModel(false);
    }
    if (built) {
      const std::string optimizer = InstallLayout(config_->InstallDir).File(InstallFolder::Bin, "tqw_optim.exe");
      const std::string window = std::to_string(id_);
      std::unique_ptr<ChildProcess> child = ui_.processes.ExecNoWait(optimizer, {window, "2"}, ModelFolder());
      started = child && child->Started();
      config_->Log(QuoteArg(optimizer) + " " + window + " 2:  " + StartText(started));
      // Stays disabled while the optimiser runs; WMDDETerminate enables it when the end arrives. A
      // failed start leaves it available for another try.
      Action("cmOptimization")->setEnabled(!started);
      if (started) OptimizerStarted(std::move(child));
    }
  }
  Action("cmSaveModel")->setEnabled(started);
}

void TwMainTQW4::cmSaveModelClick() {
  if (!config_ || !prjMan_ || PrjOpt() == nullptr) return;
  const TPrjOpt& options = *PrjOpt();
  const ModelKind* kind = KindOf(options.ModelType);
  if (kind == nullptr) return;
  const std::string projectFolder = ParentDir(prjMan_->ProjectFile());
  const std::string filter =
      kind == &ProgramKind ? "Programs (*.exe)|*.exe|All files (*.*)|*.*" : "DLL's (*.dll)|*.dll|All files (*.*)|*.*";
  const std::optional<std::string> chosen =
      AskSaveFileName(ui_.dialogs, this, "SaveModelDialog", SaveModelTitle, projectFolder, filter, kind->result);
  if (!chosen) return;
  WaitCursor wait;
  const std::string target = ParentDir(*chosen);
  // The model is where it was built: the model folder, also for a project opened read-only.
  const std::string folder = ModelFolder();
  const std::string model = JoinPath(folder, kind->result);
  // Choosing the built file itself as the target skips the copy, which would otherwise write a
  // file onto itself. A model that was never built is reported through ENOENT, with the system's
  // usual text for a missing file.
  if (!SameFile(model, *chosen)) {
    const int error = IsFile(model) ? CopyFileTo(model, *chosen) : ENOENT;
    if (error != 0) {
      ui_.prompter.Error(ModelNotSavedCaption,
                         ModelNotSavedText + model + " в " + *chosen + ": " + std::generic_category().message(error));
      return;
    }
  }
  CopyModelDlls();
  // The libraries are first gathered in the model folder and from there copied beside the saved
  // model, unless both are the same folder.
  if (!SameFile(folder, target)) CopyFilesByMask(folder, target, "*.dll");
  const InstallLayout install(config_->InstallDir);
  CopyFileTo(install.File(InstallFolder::Dll, "_mathtqw.dll"), JoinPath(target, "_mathtqw.dll"));
  // A library is complete at this point; the run with /R+, the help files and model.ini concern
  // the program only.
  if (kind != &ProgramKind) return;
  if (options.tqwAuto) ui_.processes.ExecAndWait(*chosen, {"/R+"}, target);
  for (const char* help : {"em_vis.hlp", "em_vis.cnt"})
    CopyFileTo(install.File(InstallFolder::Help, help), JoinPath(target, help));
  CopyFileTo(options.EmIniFile, JoinPath(target, "model.ini"));
}

}  // namespace tq
