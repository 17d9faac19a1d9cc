/*
 * Holds the options of a project and derives the files and folders that belong to it. The
 * constructor names the settings files beside the project and fills them from templates; Read and
 * Write carry the options between the fields and an INI file. LibPath is one text with semicolons,
 * which LibFolders expands for the folder check, the search text and the duplicate test in
 * AddLibPath. The current options are reached through one global pointer that PrjOptSwitch sets.
 */
#include <tq/platform/prj_opt.h>

#include <filesystem>

#include <tq/base/database.h>
#include <tq/base/exceptions.h>
#include <tq/base/files.h>
#include <tq/base/text.h>
#include <tq/base/textops.h>
#include <tq/platform/ini_file.h>
#include <tq/platform/install_layout.h>
#include <tq/platform/temp_folder.h>
#include <tq/platform/ui_prompter.h>
#include <tq/project/ide_class.h>
#include <tq/project/project_base.h>

namespace tq {

namespace {

// Set only stores the pointer and deletes nothing, so the object's lifetime is up to whoever sets
// it.
TPrjOpt* g_prjOpt = nullptr;
// Exists for its side effect: the switch is registered during static initialization.
const bool g_registered = RegisterClassSwitch<PrjOptSwitch>();

// The path with its extension (from the last '.' of the file name on) replaced by ext.
std::string ReplaceExtension(std::string_view path, std::string_view ext) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  // A dot counts only behind the last slash: with ".ini", /a.b/prj becomes /a.b/prj.ini and
  // /a/prj.x becomes /a/prj.ini.
  const std::size_t cut =
      dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash) ? dot : path.size();
  return std::string(path.substr(0, cut)) + std::string(ext);
}

// The path with the text inserted before its extension.
std::string InsertBeforeExtension(const std::string& path, std::string_view text) {
  // The path must contain a dot, since substr would throw on npos. The callers pass IniFileName(),
  // which ends in ".ini": /p/x.ini with "_em" gives /p/x_em.ini.
  const std::size_t dot = path.rfind('.');
  return path.substr(0, dot) + std::string(text) + path.substr(dot);
}

// The folder without one trailing '/' (the root stays "/").
std::string_view WithoutTrailingSlash(std::string_view folder) {
  if (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  return folder;
}

bool FileExists(const std::string& path) {
  // With the error code, a path that can't be examined answers false instead of throwing.
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// A settings file the project has not got yet is seeded from the template of that name in its folder.
void SeedFromTemplate(const std::string& target, const std::string& folder, std::string_view templateName) {
  // A file that exists is left as it is, so the project's own settings win over the template.
  if (FileExists(target)) return;
  const std::string source = JoinPath(folder, templateName);
  if (FileExists(source)) CopyFileTo(source, target);
}

}  // namespace

TPrjOpt* PrjOpt() { return g_prjOpt; }
TPrjOpt* PrjOptSwitch::Get() { return g_prjOpt; }
void PrjOptSwitch::Set(TPrjOpt* value) { g_prjOpt = value; }

TPrjOpt::TPrjOpt(std::string projectFile, std::string installDir, UiPrompter* prompter)
    : projectFile_(std::move(projectFile)), installDir_(std::move(installDir)), prompter_(prompter) {
  const std::string folder = ParentDir(projectFile_);
  // Seeding comes before the backup, so a freshly seeded file is backed up too. For /p/a.x the
  // files are /p/a_em.ini, its backup /p/a_em.bak, and /p/a_opt.ini, which gets no backup.
  EmIniFile = InsertBeforeExtension(IniFileName(), "_em");
  SeedFromTemplate(EmIniFile, folder, "model.ini");
  if (FileExists(EmIniFile)) CopyFileTo(EmIniFile, EmBackupFile());
  OptIniFile = InsertBeforeExtension(IniFileName(), "_opt");
  SeedFromTemplate(OptIniFile, folder, "optimization.ini");
}

std::string TPrjOpt::EmBackupFile() const { return ReplaceExtension(EmIniFile, ".bak"); }

std::string TPrjOpt::IniFileName() const { return ReplaceExtension(projectFile_, ".ini"); }

void TPrjOpt::Read(const IniFile& ini) {
  // The cast keeps the low 8 bits, so a stored 256 reads as 0; the same holds for ModelType.
  Style = static_cast<std::uint8_t>(ini.ReadInteger(GeneralSection, "Style", 0));
  Pragma = true;
  CheckBounds = ini.ReadBool(GeneralSection, "CheckBounds", true);
  DebugInfo = ini.ReadBool(GeneralSection, "DebugInfo", true);
  tqwAuto = ini.ReadBool(GeneralSection, "tqwAuto", false);
  FullCheck = ini.ReadBool(GeneralSection, "FullCheck", true);
  ModelType = static_cast<std::uint8_t>(ini.ReadInteger(GeneralSection, "ModelType", 0));
  Page = ini.ReadInteger(GeneralSection, "Page", 0);
  WinMax = ini.ReadBool(GeneralSection, "WinMax", false);
  LibPath = ini.ReadString(DirectoriesSection, "LibPath", "");
  // LibPath must be set by now, because LibFolders splits it. A missing folder causes a warning
  // but stays in the list; without a prompter nothing is said.
  for (const std::string& folder : LibFolders())
    if (!DirExists(folder) && prompter_ != nullptr) prompter_->Warning(BadLibPathCaption, folder);
}

bool TPrjOpt::Write(IniFile& ini) const {
  // The writes form one update, and only the result of EndUpdate tells the caller whether it
  // worked.
  ini.BeginUpdate();
  ini.WriteInteger(GeneralSection, "Style", Style);
  ini.WriteBool(GeneralSection, "Pragma", Pragma);
  ini.WriteBool(GeneralSection, "CheckBounds", CheckBounds);
  ini.WriteBool(GeneralSection, "DebugInfo", DebugInfo);
  ini.WriteBool(GeneralSection, "tqwAuto", tqwAuto);
  ini.WriteBool(GeneralSection, "FullCheck", FullCheck);
  ini.WriteInteger(GeneralSection, "ModelType", ModelType);
  ini.WriteInteger(GeneralSection, "Page", Page);
  ini.WriteBool(GeneralSection, "WinMax", WinMax);
  ini.WriteString(DirectoriesSection, "LibPath", LibPath);
  return ini.EndUpdate();
}

std::string TPrjOpt::GetModelDir(const d_Database& base) const {
  // A read-only base gets the program's temporary folder; otherwise Tmp beside the project file is
  // used and made on demand.
  if (base.ReadOnly()) return ProgramTempDir();
  const std::string dir = JoinPath(ParentDir(projectFile_), "Tmp");
  if (!DirExists(dir)) ForceDir(dir);
  return dir;
}

TStrings TPrjOpt::LibFolders() const {
  // The parent of the project folder, with its '/'.
  const std::string projectFolder = ParentDir(projectFile_);
  const std::string_view folder = WithoutTrailingSlash(projectFolder);
  const std::size_t slash = folder.rfind('/');
  const std::string parent(slash == std::string_view::npos ? std::string_view() : folder.substr(0, slash + 1));
  TStrings folders;
  std::string rest = LibPath;
  while (!rest.empty()) {
    const std::string entry = CutToken(rest, ';');
    // Doubled semicolons leave empty entries, which are dropped.
    if (entry.empty()) continue;
    // Only one leading step up is resolved: for a project in /w/app, ../lib becomes /w/lib. Other
    // entries pass unchanged.
    if (entry.starts_with("../") || entry.starts_with("..\\"))
      folders.push_back(parent + entry.substr(3));
    else
      folders.push_back(entry);
  }
  return folders;
}

std::string TPrjOpt::LibFolder() const { return InstallLayout(installDir_).Folder(InstallFolder::Lib); }

std::string TPrjOpt::SearchFolderText() const {
  // The installation's Lib folder comes first, ahead of the project's own folders.
  std::string text = LibFolder();
  for (const std::string& folder : LibFolders()) text += ";" + folder;
  return text;
}

void TPrjOpt::AddLibPath(std::string_view folder, d_Database* base) {
  folder = WithoutTrailingSlash(folder);
  // The installation's Lib folder is already part of the search text, so it is not added to
  // LibPath.
  if (folder.empty() || AsciiEqualNoCase(folder, WithoutTrailingSlash(LibFolder()))) return;
  // Folders are compared whole: a package folder whose name merely contains another's is another
  // folder.
  for (const std::string& known : LibFolders())
    if (AsciiEqualNoCase(WithoutTrailingSlash(known), folder)) return;
  if (!LibPath.empty()) LibPath += ";";
  LibPath += folder;
  // Reached only when LibPath has grown, so a known folder doesn't touch the base. With a null
  // base the folder is just recorded.
  if (base != nullptr) base->SetSearchFolders(SearchFolderText());
}

TOID TPrjOpt::FindObjectId(TtqlBase& base, std::string_view name) const {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return base.FindClassOid(name);
  // The head has no dot, so this call goes straight to FindClassOid. For A.B.C, A is looked up in
  // the base and B.C is then followed inside its schema.
  const TOID head = FindObjectId(base, name.substr(0, dot));
  if (OidIsNull(head)) return NullOid;
  try {
    Owned<TideADOClass> cls = FetchSchemaAs<TideADOClass>(&base, head);
    Owned<TideADOClass> local = cls->FindLocalClassByPath(name.substr(dot + 1));
    return local ? local->Oid() : NullOid;
  } catch (const tqb_Error&) {
    // A damaged record names no class.
    return NullOid;
  }
}

}  // namespace tq
