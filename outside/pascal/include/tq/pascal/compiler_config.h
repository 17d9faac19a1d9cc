#pragma once
// The Pascal compiler step reads the compiler configuration the environment writes beside the model
// ("Dcc32.cfg", one switch a line: /B, /L, /D, /E, /I, /U, /R, the /$ option letters and four /$
// directives) and turns it into the arguments of Free Pascal.
#include <string>
#include <string_view>
#include <vector>

namespace tq::pascal {

struct CompilerConfig {
  bool buildAll = false;                 // /B
  std::vector<std::string> defines;      // /D
  std::string outputDir;                 // /E; empty: the model folder
  std::vector<std::string> includeDirs;  // /I
  std::vector<std::string> unitDirs;     // /U
  bool longStrings = false;              // H+ among the /$ option letters
};

// Folders separated by ";" outside double quotes, each without its quotes and with '\' as '/';
// empty pieces dropped.
std::vector<std::string> SplitFolderList(std::string_view text);

// The lines of the configuration (line ends CR LF or LF; blank lines and switches without a meaning
// here ignored: /L, /R, the stack, image base and application type directives).
CompilerConfig ReadCompilerConfig(const std::vector<std::string>& lines);

enum class SourceKind { Program, Library, Other };
// What the first word of a Pascal project source says it is (comments and a byte-order mark before
// it passed over, the word's case ignored).
SourceKind ReadSourceKind(std::string_view text);

// The result's name for a kind of source: "model.exe" for a program, "tqw_hmod.dll" for a library,
// empty otherwise (the compiler then names it).
std::string ResultName(SourceKind kind);

// The arguments of fpc after its own name: the translated switches, -dTQW_LINUX, -O2, the folder
// for compiled units (unitFolder), the result's name, -Cg for a library, the source last.
std::vector<std::string> FpcArguments(const CompilerConfig& config, SourceKind kind, const std::string& modelFolder,
                                      const std::string& unitFolder, const std::string& source);

}  // namespace tq::pascal
