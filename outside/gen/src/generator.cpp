#include <tq/gen/generator.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <tq/base/exceptions.h>
#include <tq/project/tide_base.h>

#include "causalize.h"
#include "emit.h"
#include "flatten.h"
#include "gen_error.h"

namespace tq::gen {

namespace fs = std::filesystem;

namespace {

bool Matches(const std::string& name, const std::string& pattern) {
  const auto star = pattern.find('*');
  if (star == std::string::npos) return name == pattern;
  const std::string head = pattern.substr(0, star), tail = pattern.substr(star + 1);
  return name.size() >= head.size() + tail.size() && name.compare(0, head.size(), head) == 0 &&
         name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

// Removes what an earlier generation left in the folder.
void RemoveGenerated(const std::string& folder) {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
    if (!e.is_regular_file(ec)) continue;
    const std::string name = e.path().filename().string();
    for (const std::string& p : GeneratedFilePatterns())
      if (Matches(name, p)) fs::remove(e.path(), ec);
  }
}

// The whole content through a part file renamed at the end.
void WriteWhole(const fs::path& path, const std::string& content) {
  const fs::path part = path.string() + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out) throw Exception("cannot write " + part.string());
  }
  std::error_code ec;
  fs::rename(part, path, ec);
  if (ec) {
    fs::remove(part, ec);
    throw Exception("cannot write " + path.string());
  }
}

void WriteLog(const std::string& folder, const GenerateResult& r) {
  std::string text;
  for (const std::string& e : r.errors) text += e + "\n";
  for (const std::string& w : r.warnings) text += w + "\n";
  try {
    WriteWhole(fs::path(folder) / LogFileName, text);
  } catch (const std::exception&) {
  }
}

std::string Line(const std::string& where, const char* severity, const std::string& message) {
  return (where.empty() ? std::string("model") : where) + ": " + severity + ": " + message;
}

}  // namespace

const std::vector<std::string>& GeneratedFilePatterns() {
  static const std::vector<std::string> patterns = {"model.dpr", "tqw_hmod.dpr", "mdl_*.pas", "dll.tmp",
                                                    ListingFileName};
  return patterns;
}

GenerateResult GenerateFromBase(TtqlBase& db, const std::string& folder, const GenerateOptions& options) {
  GenerateResult result;
  RemoveGenerated(folder);
  try {
    Flattener flat(db);
    flat.Run();
    FlatModel model = flat.Model();
    Causalize(model, flat);
    EmitOptions emit;
    emit.checked = options.checked;
    emit.statementsPerProcedure = options.statementsPerProcedure;
    emit.proceduresPerUnit = options.proceduresPerUnit;
    std::vector<OutputFile> files = EmitPascal(flat, model, emit);
    files.push_back({"dll.tmp", ""});
    files.push_back({ListingFileName, Listing(flat, model)});
    for (const Warning& w : flat.Warnings()) result.warnings.push_back(Line(w.where, "warning", w.message));
    // The program last: it exists only when every unit it uses does.
    std::stable_partition(files.begin(), files.end(), [](const OutputFile& f) { return f.name != "model.dpr"; });
    for (const OutputFile& f : files) {
      WriteWhole(fs::path(folder) / f.name, f.content);
      result.files.push_back(f.name);
    }
    result.model = std::move(model);
    result.ok = true;
  } catch (const GenError& e) {
    result.errors.push_back(Line(e.Where(), "error", e.what()));
  } catch (const std::exception& e) {
    result.errors.push_back(Line("", "error", Message(msg::Internal, {e.what()})));
  }
  if (!result.ok) {
    RemoveGenerated(folder);
    result.files.clear();
  }
  WriteLog(folder, result);
  return result;
}

GenerateResult GenerateFromFile(const std::string& baseFile, const std::string& searchFolders,
                                const GenerateOptions& options) {
  const std::string folder = fs::absolute(fs::path(baseFile)).parent_path().string();
  TideBase db;
  try {
    db.SetSearchFolders(searchFolders);
    db.Open(baseFile);
  } catch (const std::exception& e) {
    GenerateResult r;
    r.errors.push_back(Line("", "error", e.what()));
    RemoveGenerated(folder);
    WriteLog(folder, r);
    return r;
  }
  GenerateResult r = GenerateFromBase(db, folder, options);
  db.CloseBase(false);
  return r;
}

}  // namespace tq::gen
