#pragma once
// The options of the open project: the build options kept in the project's own ini file (the base
// path with ".ini" for its extension), the folders searched for imported packages, the paths of the
// model-settings and optimisation-settings ini files beside it, and the state of the project panel
// and tree that the project manager keeps for the project. One instance exists while a project is
// open; the editor windows and the shell read it.
#include <cstdint>
#include <string>
#include <string_view>

#include <tq/base/oid.h>
#include <tq/base/strings_buffer.h>
#include <tq/base/switches.h>

namespace tq {

class d_Database;
class IniFile;
class TtqlBase;
class UiPrompter;

class TPrjOpt {
 public:
  static constexpr const char* GeneralSection = "GENERAL";
  static constexpr const char* DirectoriesSection = "DIRECTORIES";
  // The warning's caption for a package folder of LibPath that does not exist.
  static constexpr const char* BadLibPathCaption = "Неверный путь к импортируемому пакету";

  // The options of the project whose base is at projectFile, in the installation at installDir
  // (whose "Lib" folder is always searched first). Prepares the settings files: when the project has
  // no model settings of its own ("<name>_em.ini") but its folder holds "model.ini", that is copied
  // there, and the model settings then present are copied to "<name>_em.bak" (from which the project
  // manager restores them when the project closes unsaved); the optimisation settings
  // ("<name>_opt.ini") are seeded from "optimization.ini" the same way. A copy that fails is passed
  // over. prompter shows the warnings of Read; none: nothing shown.
  TPrjOpt(std::string projectFile, std::string installDir, UiPrompter* prompter = nullptr);

  const std::string& ProjectFile() const { return projectFile_; }
  // The project's own ini file: the base path with its extension replaced by ".ini".
  std::string IniFileName() const;

  // The keys of GENERAL and DIRECTORIES with their defaults; Pragma becomes true without being
  // read. Each folder LibPath names that is not an existing folder is then reported in a warning
  // whose text is that folder; LibPath keeps its text as read.
  void Read(const IniFile& ini);
  // The same keys from the members, flags as "1" and "0"; false when the file could not be written.
  bool Write(IniFile& ini) const;

  // The folder where models are built and run: for a project base in read-only mode the program's
  // own temporary folder, else "Tmp" in the project folder, made when missing.
  std::string GetModelDir(const d_Database& base) const;

  // The folders LibPath names, in order: an entry beginning with "../" or "..\" stands for the rest
  // of it in the parent of the project folder (only that first step is resolved); empty entries
  // name nothing.
  TStrings LibFolders() const;
  // The search folders of the project base: the installation's "Lib" folder, then the folders of
  // LibPath as LibFolders gives them, joined by ";".
  std::string SearchFolderText() const;
  // Adds the folder of a newly imported package to LibPath, unless it is the installation's "Lib"
  // folder or one of LibFolders already (compared whole, without ASCII case, a trailing '/' aside);
  // then gives base (when there is one) the new search folders.
  void AddLibPath(std::string_view folder, d_Database* base);

  // The id of the class an editor window's desktop names: "Model" the project's model class; a name
  // without a dot the first class of the project's class list of exactly that name; a dotted name
  // the local class that the rest names (a path through own and inherited local classes) inside the
  // class its first part names. The null id when nothing matches.
  TOID FindObjectId(TtqlBase& base, std::string_view name) const;

  std::uint8_t Style = 0;  // GENERAL "Style": read and written back
  std::string EmIniFile;   // the model settings: "<project>_em.ini"
  // The copy of the model settings made when the options were made: "<project>_em.bak".
  std::string EmBackupFile() const;
  std::string OptIniFile;      // the optimisation settings: "<project>_opt.ini"
  std::string LibPath;         // DIRECTORIES "LibPath": package folders separated by ";"
  bool Pragma = false;         // GENERAL "Pragma": layout pragmas in the project's text; true once read
  bool CheckBounds = true;     // GENERAL "CheckBounds": read and written back
  bool DebugInfo = true;       // GENERAL "DebugInfo": read and written back
  bool tqwAuto = false;        // GENERAL "tqwAuto": the model offers the automation interface
  bool FullCheck = false;      // GENERAL "FullCheck": full checks of equations and functions (true once read)
  std::uint8_t ModelType = 0;  // GENERAL "ModelType": 0 program, 1 library (build only), 2 and more neither
  std::int32_t Page = 0;       // GENERAL "Page": the page last shown in the project options dialog
  bool WinMax = false;         // GENERAL "WinMax": editor windows open maximised
  // Kept by the project manager in PRJMAN.
  bool PrjManVis = true;
  std::int32_t PrjManSize = 100;
  bool PkgNClassEx = false, PkgNConEx = false, PkgNFunEx = false, PkgNLibEx = false;

 private:
  std::string LibFolder() const;

  std::string projectFile_;
  std::string installDir_;
  UiPrompter* prompter_;
};

// The options of the open project, nullptr while none is open. They change only through
// SwitchScope<PrjOptSwitch>.
TPrjOpt* PrjOpt();
struct PrjOptSwitch {
  using Type = TPrjOpt*;
  static constexpr std::string_view Name = "PrjOpt";
  static Type Get();
  static void Set(Type value);
};
using PrjOptScope = SwitchScope<PrjOptSwitch>;

}  // namespace tq
