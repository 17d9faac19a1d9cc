/*
 * Holds the environment's settings during a run: the constructor sets default fonts, reads the
 * stored settings over them and opens the log if asked, and the destructor closes the log and
 * writes the settings back. Registry access goes through a helper that throws a private type at
 * the first failure, which the read and write methods turn into false. The build, run and stop
 * flags depend on each other, so they have to be changed through their setters.
 */
#include <tq/platform/ide_cfg.h>

#include <algorithm>

#include <QStandardPaths>

#include <tq/base/variant.h>
#include <tq/lang/scanner.h>
#include <tq/platform/install_layout.h>
#include <tq/platform/messages.h>
#include <tq/platform/msg_event.h>
#include <tq/platform/registry_store.h>
#include <tq/platform/trace_log.h>
#include <tq/platform/ui_prompter.h>
#include <tq/platform/version.h>

namespace tq {

namespace {

TIDEcfg* g_ideCfg = nullptr;
// Exists for the side effect of its initialiser, which registers the switch during static
// initialisation.
const bool g_registered = RegisterClassSwitch<IdeCfgSwitch>();

// Ends a registry exchange at its first failure.
struct Stop {};

// The reads and writes of one key, each one that fails ending the exchange.
class KeyAccess {
 public:
  KeyAccess(RegistryStore& registry, const char* key) : r_(registry), key_(key) {}

  // A missing text reads as empty.
  std::string Text(std::string_view name) const {
    RegValue<std::string> v = r_.ReadString(key_, name);
    if (v.status == RegStatus::WrongType) throw Stop{};
    return std::move(v.value);
  }
  std::int32_t Int(std::string_view name) const {
    // Stricter than Text: any status but success ends the exchange, so numbers that may be absent
    // are read through IfThere.
    const RegValue<std::int32_t> v = r_.ReadInt(key_, name);
    if (!v.Ok()) throw Stop{};
    return v.value;
  }
  bool Bool(std::string_view name) const { return Int(name) != 0; }
  // Only a value that is there is read.
  template <class T>
  void IfThere(std::string_view name, T& target) const {
    // A missing value leaves target as it was, so a default set beforehand survives.
    if (!r_.ValueExists(key_, name)) return;
    if constexpr (std::is_same_v<T, bool>)
      target = Bool(name);
    else
      target = Int(name);
  }
  void Font(std::string_view name, FontSpec& font) const {
    try {
      TextToFont(Text(name), font);
    } catch (const ConvertError&) {
      // Bad font text becomes the one failure type that callers catch. The font is unchanged then,
      // since TextToFont assigns it last.
      throw Stop{};
    }
  }

  // The argument's type picks the overload and so the stored type. Pass texts as std::string or
  // string_view: a plain char pointer would convert to bool in preference to string_view.
  void Write(std::string_view name, std::string_view text) {
    if (!r_.WriteString(key_, name, text)) throw Stop{};
  }
  void Write(std::string_view name, std::int32_t value) {
    if (!r_.WriteInt(key_, name, value)) throw Stop{};
  }
  void Write(std::string_view name, bool value) {
    if (!r_.WriteBool(key_, name, value)) throw Stop{};
  }

 private:
  RegistryStore& r_;
  const char* key_;
};

std::string DefaultWindowsDir() {
  return QStandardPaths::writableLocation(QStandardPaths::CacheLocation).toStdString();
}

}  // namespace

TIDEcfg* IdeCfg() { return g_ideCfg; }
TIDEcfg* IdeCfgSwitch::Get() { return g_ideCfg; }
void IdeCfgSwitch::Set(TIDEcfg* value) { g_ideCfg = value; }

TIDEcfg::TIDEcfg(Setup setup) : setup_(std::move(setup)) {
  WindowsDir = setup_.windowsDir.empty() ? DefaultWindowsDir() : setup_.windowsDir;
  InstallDir = ResolveInstallDir(setup_.programPath);
  // The main form's font, made the window font; the editor font is its fixed-pitch sibling.
  WindowFont.pixelsPerInch = setup_.screen.pixelsPerInch > 0 ? setup_.screen.pixelsPerInch : 96;
  WindowFont.name = "MS Sans Serif";
  WindowFont.color = 0;
  WindowFont.SetSize(8);
  WindowFont.pitch = FontPitch::Default;
  // The copy takes over the resolution, which SetSize needs below: 10 points at 96 pixels per inch
  // become a height of -13.
  EditorFont = WindowFont;
  EditorFont.pitch = FontPitch::Fixed;
  EditorFont.name = "Courier New";
  EditorFont.SetSize(10);
  EditorFont.color = 0;
  ReadRegistry();
  if (!setup_.cmdLineProject.empty()) {
    // AddToHistory records the current ProjectFile, so the project from the registry must go in
    // before the command line's replaces it.
    if (!ProjectFile.empty()) AddToHistory();
    ProjectFile = setup_.cmdLineProject;
  }
  Closing = false;
  ModelRunning = false;
  // Each run's new-project dialog first offers the first kind, whatever the last run chose.
  ModelKind = 0;
  logEnabled_ = setup_.logEnabled;
  if (logEnabled_) OpenLog();
}

TIDEcfg::~TIDEcfg() {
  // An exception leaving a destructor would end the program. The two steps have their own try
  // blocks so that a failure to close the log does not keep the settings from being written.
  try {
    CloseLog();
  } catch (...) {}
  try {
    WriteRegistry();
  } catch (...) {}
}

// Returns false without a store or at the first failure; what was read up to then stays in the
// members. A missing main, size, colours or TQL key asks for a full write at the end, while a
// missing history or equation editor key does not.
bool TIDEcfg::ReadRegistry() {
  if (setup_.registry == nullptr) return false;
  RegistryStore& r = *setup_.registry;
  bool rewrite = false;
  try {
    if (r.KeyExists(MainKey)) {
      KeyAccess main(r, MainKey);
      // Reading also writes: the stored folder is brought in line with this run's, and VERSION is
      // stamped further down.
      if (main.Text("SYS") != InstallDir) main.Write("SYS", InstallDir);
      if (ProjectFile.empty()) ProjectFile = main.Text("PRJ");
      MarkInherited = main.Bool("MARKINH");
      UndoMax = main.Int("UNDOMAX");
      EnvOptPage = main.Int("ENVOPTPAGE");
      main.Font("FONT", WindowFont);
      main.Font("EDFONT", EditorFont);
      main.IfThere("SHOWLOCCOMPNAME", ShowLocCompName);
      main.IfThere("SHOWFOOTNOTES", ShowFootnotes);
      main.IfThere("USEEQEDITOR", UseEqEditor);
      main.IfThere("AutoPosForExtVars", AutoPosForExtVars);
      main.IfThere("rectLineStyle", RectLineStyle);
      main.IfThere("ModelKind", ModelKind);
      main.Write("VERSION", VersionText());
      main.IfThere("SHOWGRID", ShowGrid);
    } else {
      rewrite = true;
    }
    if (r.KeyExists(SizeKey)) {
      const KeyAccess size(r, SizeKey);
      MainLeft = size.Int("MLEFT");
      MainTop = size.Int("MTOP");
      MainHeight = size.Int("MHEIGHT");
      MainWidth = size.Int("MWIDTH");
      MainMaximized = size.Bool("MAXIMIZED");
    } else {
      rewrite = true;
    }
    std::int32_t n = 0;
    if (r.KeyExists(HistoryKey)) {
      const KeyAccess history(r, HistoryKey);
      n = history.Int("NUMBER");
      // The list never holds more than its limit; a larger count is not read (a damaged count
      // would have the reading go on for billions of values).
      for (std::int32_t i = 0; i < std::min(n, HistoryLimit); ++i)
        History.push_back(history.Text("P" + std::to_string(i)));
    }
    // The example project is used only when no project is known and the stored history count is 0;
    // with a history the project stays empty.
    if (ProjectFile.empty() && n == 0) ProjectFile = InstallLayout(InstallDir).ExampleProject();
    if (r.KeyExists(ColorsKey)) {
      const KeyAccess colors(r, ColorsKey);
      ColorOwn = colors.Int("OWN");
      ColorInherited = colors.Int("INHERITED");
      ColorOverridden = colors.Int("OVERRIDED");
    } else {
      rewrite = true;
    }
    if (r.KeyExists(TqlKey)) {
      IconsAsText = KeyAccess(r, TqlKey).Bool("IconsAsText");
    } else {
      rewrite = true;
    }
    if (r.KeyExists(EqEditorKey)) {
      const KeyAccess eq(r, EqEditorKey);
      const ScreenInfo& screen = setup_.screen;
      // Keeps the corner at least 50 from the edge and no further than half the screen: on a
      // screen 1920 wide, a stored Left of 1500 becomes 960.
      EqEditorTop = Clamp(eq.Int("Top"), 50, screen.height / 2);
      EqEditorLeft = Clamp(eq.Int("Left"), 50, screen.width / 2);
      EqEditorWidth = Clamp(eq.Int("Width"), 0, screen.width);
      EqEditorHeight = Clamp(eq.Int("Height"), 0, screen.height);
      EqEditorMaximized = eq.Bool("Maximized");
    }
  } catch (const Stop&) {
    return false;
  }
  // Comes after all reads, so keys that were there get their loaded values back and missing ones
  // are created from the current members.
  if (rewrite) WriteRegistry();
  return true;
}

// Stops at the first failure and returns false; values written before it are not taken back.
bool TIDEcfg::WriteRegistry() {
  if (setup_.registry == nullptr) return false;
  RegistryStore& r = *setup_.registry;
  auto open = [&r](const char* key) {
    if (!r.CreateKey(key)) throw Stop{};
    return KeyAccess(r, key);
  };
  try {
    KeyAccess main = open(MainKey);
    main.Write("SYS", InstallDir);
    main.Write("PRJ", ProjectFile);
    main.Write("MARKINH", MarkInherited);
    main.Write("UNDOMAX", UndoMax);
    main.Write("ENVOPTPAGE", EnvOptPage);
    main.Write("FONT", FontToText(WindowFont));
    main.Write("EDFONT", FontToText(EditorFont));
    main.Write("SHOWLOCCOMPNAME", ShowLocCompName);
    main.Write("SHOWFOOTNOTES", ShowFootnotes);
    main.Write("SHOWGRID", ShowGrid);
    main.Write("USEEQEDITOR", UseEqEditor);
    main.Write("AutoPosForExtVars", AutoPosForExtVars);
    main.Write("rectLineStyle", RectLineStyle);
    main.Write("ModelKind", ModelKind);

    KeyAccess size = open(SizeKey);
    size.Write("MLEFT", MainLeft);
    size.Write("MTOP", MainTop);
    size.Write("MHEIGHT", MainHeight);
    size.Write("MWIDTH", MainWidth);
    size.Write("MAXIMIZED", MainMaximized);

    // Numbered entries of a longer, older list would otherwise stay behind: going from 5 projects
    // to 3 would leave P3 and P4.
    if (!r.DeleteKey(HistoryKey)) throw Stop{};
    KeyAccess history = open(HistoryKey);
    history.Write("NUMBER", static_cast<std::int32_t>(History.size()));
    for (std::size_t i = 0; i < History.size(); ++i) history.Write("P" + std::to_string(i), History[i]);

    KeyAccess colors = open(ColorsKey);
    colors.Write("OWN", ColorOwn);
    colors.Write("INHERITED", ColorInherited);
    colors.Write("OVERRIDED", ColorOverridden);
    open(TqlKey).Write("IconsAsText", IconsAsText);
    KeyAccess eq = open(EqEditorKey);
    eq.Write("Top", EqEditorTop);
    eq.Write("Left", EqEditorLeft);
    eq.Write("Width", EqEditorWidth);
    eq.Write("Height", EqEditorHeight);
    eq.Write("Maximized", EqEditorMaximized);
  } catch (const Stop&) {
    return false;
  }
  return r.Flush();
}

// Puts ProjectFile at the front, except while closing or when it is already there. Only the front
// entry is compared, so a project further down is entered again.
void TIDEcfg::AddToHistory() {
  if (Closing) return;
  if (!History.empty() && History.front() == ProjectFile) return;
  // Makes room before the insertion by dropping the oldest entries, so the list never grows past
  // HistoryLimit here.
  if (History.size() >= static_cast<std::size_t>(HistoryLimit)) History.resize(HistoryLimit - 1);
  History.insert(History.begin(), ProjectFile);
}

// The low bound wins when the bounds cross: with a screen height of 0, Clamp(700, 50, 0) gives 50.
// std::clamp has undefined behaviour for such bounds.
std::int32_t TIDEcfg::Clamp(std::int32_t value, std::int32_t low, std::int32_t high) {
  return std::max(low, std::min(value, high));
}

std::string TIDEcfg::LoadResText(int number) {
  switch (number) {
    case 1: return "Identifier expected";
    default: return "";
  }
}

// The language scanner decides what an identifier is. Without a prompter a refusal shows no box,
// and the result is still false.
bool TIDEcfg::CheckIdentifier(std::string_view text) const {
  TStringScaner scanner(soCyrillic);
  scanner.SetText(text);
  if (scanner.ReadSingleLexem().kind == lkIdent) return true;
  if (setup_.prompter != nullptr) setup_.prompter->Error("Error", LoadResText(1));
  return false;
}

void TIDEcfg::OpenLog() {
  if (setup_.log != nullptr) setup_.log->Open();
}

void TIDEcfg::CloseLog() {
  if (setup_.log != nullptr) setup_.log->Close();
}

// Text is dropped when the setup left logging off, even if OpenLog was called separately.
void TIDEcfg::Log(const std::string& text) {
  if (logEnabled_ && setup_.log != nullptr) setup_.log->Log(text);
}

// -1 means there is nothing to ask. It would pass the type tests in SetCanBuild and SetCanRun,
// which is why both also check that the callback is set.
int TIDEcfg::ProjectModelType() const { return setup_.projectModelType ? setup_.projectModelType() : -1; }

// Withdrawing paste also empties the copy buffer; allowing it leaves the buffer alone.
void TIDEcfg::SetCanPaste(bool v) {
  canPaste_ = v;
  if (!v && setup_.clearCopyBuffer) setup_.clearCopyBuffer();
}

void TIDEcfg::SetCanBuild(bool v) {
  // With no model running, types 0 and 2 can be built and run, while type 1 can be built but
  // SetCanRun refuses it.
  canBuild_ = v && !ModelRunning && setup_.projectModelType && ProjectModelType() <= 2;
  // Run follows what Build became: a project of model type 3 can do neither.
  SetCanRun(canBuild_);
}

// Run and Stop are never both on after these setters, though both may be off. The mutual calls end
// at once, because only a flag that turned on calls the other setter, and it passes false.
void TIDEcfg::SetCanRun(bool v) {
  canRun_ = v && !ModelRunning && setup_.projectModelType && ProjectModelType() != 1;
  if (canRun_) SetCanStop(false);
}

void TIDEcfg::SetCanStop(bool v) {
  canStop_ = v;
  if (v) SetCanRun(false);
}

void TIDEcfg::SetModelEditing(bool v) {
  // Stored before the message is posted, so that its handler finds the new state.
  modelEditing_ = v;
  PostMsg(setup_.mainWindow, MsgApplyCommandStates);
}

}  // namespace tq
