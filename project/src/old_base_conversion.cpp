/*
 * Converts a project base by working on a copy and swapping files at the end. ConvertOldBase
 * copies an empty base, has an external copier fill it from the project, upgrades the copy when
 * its project record shows version 3 or lower, and only then renames files of the project.
 * FileChanges records each step of the swap, and its destructor undoes them unless Commit was
 * reached. Any step can throw Failure, whose reason ends up in the one message the user gets.
 */
#include <tq/project/old_base_conversion.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include <tq/base/exceptions.h>
#include <tq/base/files.h>
#include <tq/base/notice.h>
#include <tq/base/process.h>
#include <tq/model/project.h>
#include <tq/project/base_copier.h>
#include <tq/project/tide_base.h>
#include <tq/project/v3_converter.h>

namespace tq {

namespace {

namespace fs = std::filesystem;

// The texts the user sees.
const char* const kDoneCaption = "Успешное преобразование";
const char* const kDoneOld = "Старая копия сохранена с расширением \".old\"";
const char* const kDoneV3 =
    "Модель, разработанная в версии tqWendor 3.x, преобразована в формат версии tqWendor 4.x. Старая копия "
    "сохранена с расширением \".3.2\"";
const char* const kFailedCaption = "Ошибка";
const char* const kFailed = "Преобразование базы данных проекта не выполнено: ";
const char* const kNoTemplate = "не найдена пустая база данных текущей версии ";
const char* const kNoCopier = "не найдена программа преобразования ";
const char* const kNotStarted = "программа преобразования не запущена (код ошибки ";
const char* const kExitCode = "программа преобразования завершилась с кодом ";
const char* const kFileError = "файл не переименован или не скопирован: ";

// A failure of the conversion with the reason the user is told.
struct Failure {
  // Appended to kFailed in the message. Failure does not derive from std::exception, so
  // ConvertOldBase needs a handler of its own for it.
  std::string reason;
};

// Only the last extension is replaced: "tank.tqb" with ".old" gives "tank.old", while a path
// without an extension gets it appended.
std::string WithExtension(const std::string& path, const std::string& extension) {
  return fs::path(path).replace_extension(extension).string();
}

// A path that cannot be queried counts as absent, since the error code overload answers false
// instead of throwing.
bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// Errors are dropped, so a missing or locked file does not stop a clean-up.
void Remove(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// The file changes that make the conversion visible, made in order and undone in reverse when one
// of them fails; a file that is replaced is first moved aside, and only dropped at the end.
class FileChanges {
 public:
  ~FileChanges() {
    if (!committed_) Undo();
  }
  // The pair is recorded only after the rename worked, so Undo reverses just what took place. If
  // the rename fails, the old target is already listed in aside_ and gets its name back.
  void Rename(const std::string& from, const std::string& to) {
    if (Exists(to)) Aside(to);
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) throw Failure{kFileError + from};
    done_.push_back({from, to});
  }
  void Copy(const std::string& from, const std::string& to) {
    if (Exists(to)) Aside(to);
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) throw Failure{kFileError + from};
    made_.push_back(to);
  }
  // A file written by the conversion itself, to go when the conversion fails.
  void Made(const std::string& path) { made_.push_back(path); }
  // What was moved aside goes for good.
  void Commit() {
    // Set before the deletions: from here on the destructor undoes nothing.
    committed_ = true;
    for (const auto& [original, aside] : aside_) Remove(aside);
  }

 private:
  void Aside(const std::string& path) {
    // "tank.old" is kept as "tank.old.aside" until Commit or Undo.
    const std::string aside = path + ".aside";
    std::error_code ec;
    fs::rename(path, aside, ec);
    if (ec) throw Failure{kFileError + path};
    aside_.push_back({path, aside});
  }
  void Undo() noexcept {
    // One error code serves all steps and is not read, so a step that fails does not keep the
    // others from being tried.
    std::error_code ec;
    // Renames go back first: a made file that was renamed must have its own name again before the
    // next loop can delete it. The files set aside come last, when their names are free again.
    for (auto it = done_.rbegin(); it != done_.rend(); ++it) fs::rename(it->second, it->first, ec);
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) fs::remove(*it, ec);
    for (auto it = aside_.rbegin(); it != aside_.rend(); ++it) fs::rename(it->second, it->first, ec);
  }

  // Pairs of the old and the new name, in the order of the renames.
  std::vector<std::pair<std::string, std::string>> done_;
  std::vector<std::string> made_;
  std::vector<std::pair<std::string, std::string>> aside_;
  bool committed_ = false;
};

// Binary mode keeps the line ends as they are stored. A file that cannot be opened gives an empty
// text.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first line the copier wrote into its log, when it wrote one.
std::string CopierMessage(const std::string& copy) {
  std::string text = ReadText(CopierLogFile(copy));
  // A log "Error 5\r\nmore" gives "Error 5". A log that starts with a line break gives an empty
  // message, and the caller falls back on the exit code.
  const std::size_t end = text.find_first_of("\r\n");
  return end == std::string::npos ? text : text.substr(0, end);
}

// Empty when either the subfolder or the file in it is not found; the caller turns that into a
// Failure.
std::string InstallFile(const std::string& folder, const char* sub, const char* name) {
  const std::string dir = FindFileNoCase(folder, sub);
  return dir.empty() ? std::string() : FindRegularFileNoCase(dir, name);
}

bool IsNameByte(unsigned char c) {
  // Bytes from 0x80 up count as part of a name, so a word with letters outside ASCII is not split
  // in the middle.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
}

}  // namespace

// Only whole words to the right of a line's first "=" are replaced. With name "Tank" and
// replacement "model", "Tank.x=Tank.h+Tank2" becomes "Tank.x=model.h+Tank2": the key stays, and
// "Tank2" is a different word.
std::string ReplaceIdentifierInValues(const std::string& text, const std::string& name,
                                      const std::string& replacement) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // The line keeps its "\n", so line ends come out unchanged; a last line without one runs to
    // the end of the text.
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(start, end - start);
    start = end;
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos || name.empty()) {
      out += line;
      continue;
    }
    out.append(line, 0, eq + 1);
    for (std::size_t i = eq + 1; i < line.size();) {
      if (!IsNameByte(static_cast<unsigned char>(line[i]))) {
        out += line[i++];
        continue;
      }
      std::size_t j = i;
      while (j < line.size() && IsNameByte(static_cast<unsigned char>(line[j]))) ++j;
      const std::string word = line.substr(i, j - i);
      out += word == name ? replacement : word;
      i = j;
    }
  }
  return out;
}

// "tank.tqb" gives "tank_xxx.tqb" in the same folder, so the final rename stays within one volume.
std::string ConversionCopyPath(const std::string& projectPath) {
  const fs::path p(projectPath);
  return (p.parent_path() / (p.stem().string() + "_xxx.tqb")).string();
}

// True only after the files were swapped. The prompter may be null, and then the result is the
// only report.
bool ConvertOldBase(const std::string& projectPath, const OldBaseConversion& settings, UserNotice* prompter) {
  const std::string copy = ConversionCopyPath(projectPath);
  // The copy and what may stand beside it: its undo and backup files, the copier's work file and
  // log, and the journals a killed writer leaves.
  auto dropCopy = [&copy] {
    const std::string work = CopierWorkFile(copy);
    for (const std::string& f :
         {copy, copy + "-journal", copy + ".und", work, work + "-journal", CopierLogFile(copy), copy + ".bak"})
      Remove(f);
  };
  try {
    // Declared inside the try block, so its destructor has undone the changes before a handler
    // below runs.
    FileChanges changes;
    // The copy, filled by the copier.
    const std::string empty = InstallFile(settings.installFolder, "Lib", "tqp4.tqb");
    if (empty.empty()) throw Failure{kNoTemplate + JoinPath(settings.installFolder, "Lib/tqp4.tqb")};
    const std::string copier = InstallFile(settings.installFolder, "Bin", "dbcopy.exe");
    if (copier.empty()) throw Failure{kNoCopier + JoinPath(settings.installFolder, "Bin/dbcopy.exe")};
    // A log left by an earlier run would otherwise be reported as the message of this one.
    Remove(CopierLogFile(copy));
    if (CopyFileTo(empty, copy) != 0) throw Failure{kFileError + empty};
    int exitCode = 0;
    const bool started = ExecArgvAndWait({copier, "/1" + projectPath, "/2" + copy, "/H", "/M"}, exitCode);
    Remove(copy + ".und");
    // When the program did not start, exitCode holds the error code of the start, not an exit
    // status.
    if (!started) throw Failure{kNotStarted + std::to_string(exitCode) + ")"};
    if (exitCode != 0) {
      const std::string said = CopierMessage(copy);
      throw Failure{said.empty() ? kExitCode + std::to_string(exitCode) : said};
    }

    // A base of version 3 is converted in the copy, before any file of the project is touched.
    std::string oldInstance;
    bool version3 = false;
    {
      // The block ends the life of base before the copy is renamed; Windows may refuse to rename a
      // file that is still open.
      TideBase base;
      base.SetSearchFolders(settings.searchFolders);
      base.Open(copy);
      try {
        version3 = base.PrjH()->VersionMajor() <= 3;
        if (version3) {
          oldInstance = ConvertProjectV3ToV4(base);
          base.CloseBase(true);
        } else {
          base.CloseBase(false);
        }
      } catch (...) {
        // The base is closed before the exception travels on, so that the handlers can delete the
        // copy.
        base.CloseBase(false);
        throw;
      }
    }

    // The files of the project: the ini files kept for version 3, then the renames.
    const fs::path project(projectPath);
    const std::string folder = project.parent_path().string();
    const std::string visual = (project.parent_path() / (project.stem().string() + "_em.ini")).string();
    // Stays empty when there is nothing to rewrite; the last rename depends on that.
    std::string visualText;
    if (version3) {
      const std::string ini = WithExtension(projectPath, ".ini");
      if (Exists(ini)) changes.Copy(ini, ini + ".3.2");
      const std::string modelIni = FindRegularFileNoCase(JoinPath(folder, "Tmp"), "model.ini");
      // Without a "_em.ini" beside the project, Tmp/model.ini takes its place and is backed up
      // under the same name.
      if (Exists(visual)) {
        changes.Copy(visual, visual + ".3.2");
      } else if (!modelIni.empty()) {
        changes.Copy(modelIni, visual);
        changes.Copy(visual, visual + ".3.2");
      }
      if (!oldInstance.empty() && Exists(visual)) {
        visualText = ReplaceIdentifierInValues(ReadText(visual), oldInstance, "model");
        // Written beside the original, which is replaced only by the rename at the end.
        std::ofstream(visual + ".new", std::ios::binary) << visualText;
        changes.Made(visual + ".new");
      }
    }
    const std::string old = WithExtension(projectPath, ".old");
    // The project must move away before the copy takes its name. The other way round, the old base
    // would only be set aside, and Commit would delete it. "tank.tqb" becomes "tank.tqb.3.2" for
    // version 3, otherwise "tank.old".
    changes.Rename(projectPath, version3 ? projectPath + ".3.2" : old);
    changes.Rename(copy, projectPath);
    if (!visualText.empty()) changes.Rename(visual + ".new", visual);
    changes.Commit();
    // The copy now bears the project's name, so only its companion files are left to remove.
    dropCopy();
    if (prompter != nullptr) prompter->Warning(kDoneCaption, version3 ? kDoneV3 : kDoneOld);
    return true;
  } catch (const Failure& f) {
    // The undo has already given the copy its own name back if it had been renamed, so it is found
    // and deleted here.
    dropCopy();
    if (prompter != nullptr) prompter->Error(kFailedCaption, kFailed + f.reason);
  } catch (const std::exception& e) {
    dropCopy();
    if (prompter != nullptr) prompter->Error(kFailedCaption, kFailed + std::string(e.what()));
  }
  return false;
}

}  // namespace tq
