#pragma once
// The code generator: a project base turned into the Pascal sources of a program that simulates its
// model. It flattens the model class into its tree of instances, takes the equation analysis of every
// class (the environment's own), sorts all equations into blocks and writes into the model folder
// the units, the program model.dpr and the model library tqw_hmod.dpr, the list of libraries dll.tmp
// (the libraries of the external functions the model calls), the model's icon and its resource
// script when the model class has an icon, and the listing model.lst; its
// diagnostics go to tqw_gen.log there. On any error it writes none of the program's files (and
// removes those an earlier run left), so a stale model.dpr is never compiled.
#include <iosfwd>
#include <string>
#include <vector>

#include <tq/gen/flat_model.h>

namespace tq {
class TtqlBase;
}
namespace tq::outside {
class InstallLayout;
}

namespace tq::gen {

struct GenerateOptions {
  // A checked build: the units check ranges and overflows.
  bool checked = false;
  // The most statements in one procedure and procedures in one unit of the generated sources.
  int statementsPerProcedure = 500;
  int proceduresPerUnit = 20;
  // Where the diagnostics are echoed as they are written (nullptr: nowhere).
  std::ostream* echo = nullptr;
};

// One line of the log: where (the node and its class, "model.r1 (Resistor)") and what.
struct Diagnostic {
  std::string where;
  std::string message;
  // "<where>: error: <message>"
  std::string Text(bool warning = false) const { return where + (warning ? ": warning: " : ": error: ") + message; }
};

struct GenerateResult {
  bool ok = false;
  // The failure was not the input's fault (exit code 4).
  bool internal = false;
  std::vector<Diagnostic> errors;
  std::vector<Diagnostic> warnings;
  FlatModel model;
  // The files written, by name.
  std::vector<std::string> files;
};

// Generates from an open project base into folder.
GenerateResult GenerateFromBase(TtqlBase& db, const std::string& folder, const GenerateOptions& options = {});
// Opens the base (its external bases found through searchFolders, ";"-separated), generates into the
// base's folder and closes the base without saving. A base that does not open is an error of the
// result.
GenerateResult GenerateFromFile(const std::string& baseFile, const std::string& searchFolders,
                                const GenerateOptions& options = {});

// The program tqw_gen: the arguments after its name ("<model folder>/tmp.tqb" and "no" or "yes"), the
// installation it belongs to, where its diagnostics are echoed; its exit code (0 done, 1 the model
// is refused, 2 a wrong command line or a missing base, 4 an internal error). The search folders of
// the base are TQW_SEARCH_FOLDERS, else the installation's Lib folder and the project folder (the
// parent of the model folder).
int Main(const std::vector<std::string>& args, const outside::InstallLayout& install, std::ostream& err);

// The names of the files a generation writes into the model folder, patterns with "*".
const std::vector<std::string>& GeneratedFilePatterns();
inline constexpr const char* LogFileName = "tqw_gen.log";
inline constexpr const char* ListingFileName = "model.lst";

}  // namespace tq::gen
