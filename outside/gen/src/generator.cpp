/*
 * Runs a whole generation: clears old output, flattens and causalizes the model, emits Pascal
 * text, writes the files and then the log. GenerateFromFile opens a base and hands it to
 * GenerateFromBase, with the base's own folder as the output folder. Failures in these steps end
 * up as errors in the result instead of reaching the caller as exceptions, and a failed run takes
 * its generated files away again.
 */
#include <tq/gen/generator.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <tq/base/exceptions.h>
#include <tq/outside/atomic_output.h>
#include <tq/outside/diagnostics.h>
#include <tq/project/tide_base.h>

#include "causalize.h"
#include "emit.h"
#include "flatten.h"
#include "gen_error.h"

namespace tq::gen {

namespace fs = std::filesystem;

namespace {

// Only the first star is a wildcard. "mdl_*.pas" accepts "mdl_func.pas"; the length test stops
// head and tail from sharing characters, so "ab*ba" rejects "aba".
bool Matches(const std::string& name, const std::string& pattern) {
  const auto star = pattern.find('*');
  if (star == std::string::npos) return name == pattern;
  const std::string head = pattern.substr(0, star), tail = pattern.substr(star + 1);
  return name.size() >= head.size() + tail.size() && name.compare(0, head.size(), head) == 0 &&
         name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

// Removes what an earlier generation left in the folder.
void RemoveGenerated(const std::string& folder) {
  // With an error code, a folder that cannot be opened simply yields no entries, and a file that
  // cannot be removed is passed over.
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
    if (!e.is_regular_file(ec)) continue;
    const std::string name = e.path().filename().string();
    for (const std::string& p : GeneratedFilePatterns())
      if (Matches(name, p)) fs::remove(e.path(), ec);
  }
}

void WriteLog(const std::string& folder, const GenerateResult& r, std::ostream* echo) {
  outside::DiagnosticList log(echo, r.errors.size() + r.warnings.size() + 1);
  for (const Diagnostic& d : r.errors) log.Add({d.where, 0, 0, outside::Severity::Error, d.message});
  for (const Diagnostic& d : r.warnings) log.Add({d.where, 0, 0, outside::Severity::Warning, d.message});
  // A log that cannot be written must not hide the outcome of the generation, so the exception
  // ends here.
  try {
    log.WriteFile((fs::path(folder) / LogFileName).string());
  } catch (const std::exception&) {}
}

}  // namespace

// RemoveGenerated deletes by this list: an output name missing from it would survive as a stale
// file, and a user's file that matches it would be lost.
const std::vector<std::string>& GeneratedFilePatterns() {
  static const std::vector<std::string> patterns = {"model.dpr",   "tqw_hmod.dpr", "mdl_*.pas",    "dll.tmp",
                                                    "modimage.rc", "modimage.ico", ListingFileName};
  return patterns;
}

GenerateResult GenerateFromBase(TtqlBase& db, const std::string& folder, const GenerateOptions& options) {
  // The place named in errors that carry none of their own; inside the try block the flat model
  // hides this name.
  const std::string model = "model";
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
    std::vector<Warning> warnings = flat.Warnings();
    std::vector<OutputFile> files = EmitPascal(flat, model, emit, warnings);
    files.push_back({ListingFileName, Listing(flat, model, warnings)});
    for (const Warning& w : warnings) result.warnings.push_back({w.where, w.message});
    // The programs last: they exist only when every unit they use does.
    std::stable_partition(files.begin(), files.end(),
                          [](const OutputFile& f) { return f.name != "model.dpr" && f.name != "tqw_hmod.dpr"; });
    // A name enters result.files only after its file has been written. An exception here leaves ok
    // unset, which triggers the removal below.
    for (const OutputFile& f : files) {
      outside::WriteFileAtomically((fs::path(folder) / f.name).string(), f.content);
      result.files.push_back(f.name);
    }
    result.model = std::move(model);
    result.ok = true;
  } catch (const GenError& e) {
    result.errors.push_back({e.Where().empty() ? model : e.Where(), e.what()});
    result.internal = e.Number() == msg::Internal;
  } catch (const std::exception& e) {
    result.errors.push_back({model, Message(msg::Internal, {e.what()})});
    result.internal = true;
  }
  // Failure may come midway through writing, so files already written by this run go too, and no
  // partial program can be mistaken for a finished one.
  if (!result.ok) {
    RemoveGenerated(folder);
    result.files.clear();
  }
  WriteLog(folder, result, options.echo);
  return result;
}

GenerateResult GenerateFromFile(const std::string& baseFile, const std::string& searchFolders,
                                const GenerateOptions& options) {
  // Made absolute first, since a bare file name has an empty parent path.
  const std::string folder = fs::absolute(fs::path(baseFile)).parent_path().string();
  TideBase db;
  try {
    db.SetSearchFolders(searchFolders);
    db.Open(baseFile);
  } catch (const std::exception& e) {
    // Output of an earlier run is removed even when the base does not open, and the log still
    // records why.
    GenerateResult r;
    r.errors.push_back({baseFile, e.what()});
    RemoveGenerated(folder);
    WriteLog(folder, r, options.echo);
    return r;
  }
  GenerateResult r = GenerateFromBase(db, folder, options);
  db.CloseBase(false);
  return r;
}

}  // namespace tq::gen
