#pragma once
// The environment's configuration: the person's settings for the whole run (installation folder,
// current project and recent projects, fonts, diagram switches, colours, the main window's bounds,
// the equation editor's box), kept in the registry under "\SOFTWARE\TqWendor\TqWendor4" and its
// subkeys, and the command-state flags through which the windows tell the main window which
// commands can be used. One instance exists while the main window does; every layer reads it.
//
// Reading and writing the registry stop silently at the first failure (a value that must be there
// is missing or of another type, a value or key cannot be written): what was read stays, the rest
// keeps its defaults, and nothing is written back. Only a missing main, "SIZE", "COLORS" or "TQL"
// key (never a missing value) makes the reading write the whole tree afresh.
#include <cstdint>
#include <functional>
#include <string>

#include <tq/base/strings_buffer.h>
#include <tq/base/switches.h>
#include <tq/platform/font_spec.h>
#include <tq/platform/screen_info.h>
#include <tq/platform/window_ids.h>

namespace tq {

class RegistryStore;
class TraceLog;
class UiPrompter;

class TIDEcfg {
 public:
  // The registry keys, below the current user's root.
  static constexpr const char* MainKey = "\\SOFTWARE\\TqWendor\\TqWendor4";
  static constexpr const char* SizeKey = "\\SOFTWARE\\TqWendor\\TqWendor4\\SIZE";
  static constexpr const char* HistoryKey = "\\SOFTWARE\\TqWendor\\TqWendor4\\HISTORY";
  static constexpr const char* ColorsKey = "\\SOFTWARE\\TqWendor\\TqWendor4\\COLORS";
  static constexpr const char* TqlKey = "\\SOFTWARE\\TqWendor\\TqWendor4\\TQL";
  static constexpr const char* EqEditorKey = "\\SOFTWARE\\TqWendor\\TqWendor4\\EQEDITOR";
  static constexpr int HistoryLimit = 8;

  // What the configuration is made with. The registry must outlive it; the rest may be left out.
  struct Setup {
    std::string programPath;  // the program file; its folder gives the installation folder
    RegistryStore* registry = nullptr;
    ScreenInfo screen;           // keeps the equation editor's box on it
    std::string cmdLineProject;  // the project named on the command line
    bool logEnabled = false;     // the trace log was switched on
    TraceLog* log = nullptr;
    UiPrompter* prompter = nullptr;  // CheckIdentifier's box; none: nothing shown
    std::string windowsDir;          // where the solver form of a class's equations goes
    WindowId mainWindow = NoWindow;  // told by SetModelEditing to apply the command states
    // The model type of the open project's options (asked only when a command is to be enabled);
    // without one no project is open.
    std::function<int()> projectModelType;
    // Empties the environment's element copy buffer.
    std::function<void()> clearCopyBuffer;
  };

  // Sets the defaults, reads the registry, takes over the command-line project, opens the log when
  // it is switched on.
  explicit TIDEcfg(Setup setup);
  // Closes the log, then writes the registry.
  ~TIDEcfg();
  TIDEcfg(const TIDEcfg&) = delete;
  TIDEcfg& operator=(const TIDEcfg&) = delete;

  // True when everything was read (or written).
  bool ReadRegistry();
  bool WriteRegistry();
  // Puts ProjectFile on top of History (see the rules there).
  void AddToHistory();

  // low when value < low, else high when value > high, else value; low wins when low > high.
  static std::int32_t Clamp(std::int32_t value, std::int32_t low, std::int32_t high);
  // The program's text of that number (at most 255 bytes); "" for a number it has none of.
  static std::string LoadResText(int number);
  // True when the whole text is one identifier; otherwise an error box says "Identifier expected".
  bool CheckIdentifier(std::string_view text) const;

  void OpenLog();
  void CloseLog();
  // One line in the trace log; nothing while it is closed or switched off.
  void Log(const std::string& text);
  bool LogEnabled() const { return logEnabled_; }

  // Command-state flags.
  bool CanEditAsText() const { return canEditAsText_; }
  bool CanUndo() const { return canUndo_; }
  bool CanBuild() const { return canBuild_; }
  bool CanPaste() const { return canPaste_; }
  bool CanCopy() const { return canCopy_; }
  bool CanAlign() const { return canAlign_; }
  bool CanMove() const { return canMove_; }
  bool CanRun() const { return canRun_; }
  bool CanStop() const { return canStop_; }
  bool ModelEditing() const { return modelEditing_; }
  void SetCanEditAsText(bool v) { canEditAsText_ = v; }
  void SetCanUndo(bool v) { canUndo_ = v; }
  void SetCanCopy(bool v) { canCopy_ = v; }
  void SetCanAlign(bool v) { canAlign_ = v; }
  void SetCanMove(bool v) { canMove_ = v; }
  // False also empties the element copy buffer.
  void SetCanPaste(bool v);
  // True only for a model type of at most 2 while no model runs; then CanRun, by its own rule, to
  // what CanBuild became.
  void SetCanBuild(bool v);
  // True only for a model type other than 1 while no model runs; becoming true clears CanStop.
  void SetCanRun(bool v);
  // True clears CanRun.
  void SetCanStop(bool v);
  // Also tells the main window to apply the command states.
  void SetModelEditing(bool v);

  // Settings, with their defaults.
  std::string InstallDir;  // registry "SYS" (written, never read back)
  std::string WindowsDir;
  std::string ProjectFile;        // "PRJ"
  bool MarkInherited = true;      // "MARKINH"
  std::int32_t UndoMax = 10;      // "UNDOMAX"
  std::int32_t EnvOptPage = 0;    // "ENVOPTPAGE"
  FontSpec WindowFont;            // "FONT"
  FontSpec EditorFont;            // "EDFONT"
  std::int32_t GridStep = 10;     // not stored
  bool ShowLocCompName = false;   // "SHOWLOCCOMPNAME"
  bool ShowFootnotes = true;      // "SHOWFOOTNOTES"
  bool ShowGrid = true;           // "SHOWGRID"
  bool UseEqEditor = true;        // "USEEQEDITOR"
  bool AutoPosForExtVars = true;  // "AutoPosForExtVars"
  bool RectLineStyle = true;      // "rectLineStyle"
  std::int32_t ModelKind = 0;     // "ModelKind"
  // Recently opened projects, newest first, at most HistoryLimit ("HISTORY": "NUMBER", "P0"...).
  TStrings History;
  std::int32_t MainLeft = 0, MainTop = 0, MainHeight = 300, MainWidth = 400;  // "SIZE"
  bool MainMaximized = true;                                                  // "SIZE" \ "MAXIMIZED"
  std::int32_t ColorOwn = 0, ColorInherited = 0, ColorOverridden = 0;  // "COLORS": "OWN", "INHERITED", "OVERRIDED"
  bool IconsAsText = true;                                             // "TQL" \ "IconsAsText"
  std::int32_t EqEditorTop = 100, EqEditorLeft = 100, EqEditorWidth = 500, EqEditorHeight = 400;  // "EQEDITOR"
  bool EqEditorMaximized = false;  // "EQEDITOR" \ "Maximized"
  bool Closing = false;            // the main window is closing: AddToHistory does nothing
  bool ModelRunning = false;

 private:
  int ProjectModelType() const;

  Setup setup_;
  bool logEnabled_ = false;
  bool canEditAsText_ = false, canUndo_ = false, canBuild_ = false, canPaste_ = false, canCopy_ = false,
       canAlign_ = false, canMove_ = false, canRun_ = false, canStop_ = false, modelEditing_ = false;
};

// The configuration in use (the one the main window made), nullptr when there is none. It changes
// only through SwitchScope<IdeCfgSwitch>.
TIDEcfg* IdeCfg();
struct IdeCfgSwitch {
  using Type = TIDEcfg*;
  static constexpr std::string_view Name = "IdeCfg";
  static Type Get();
  static void Set(Type value);
};
using IdeCfgScope = SwitchScope<IdeCfgSwitch>;

}  // namespace tq
