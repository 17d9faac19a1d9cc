#pragma once
// The Pascal compiler step ("D3/Dcc32.exe model.dpr", run in the model folder) and the resource
// step ("D3/brcc32.exe modimage.rc") over Free Pascal's compiler and resource compiler.
//
// Dcc32 reads "Dcc32.cfg" of the folder (missing: a warning, and the compile runs with the folder as
// output and unit folder), runs fpc with the translated switches, the compiled units going to a
// scratch folder that is removed afterwards, and writes what fpc says to "dcc.log" in the folder and
// to its output. Its exit code is fpc's, and 0 only when the result ("model.exe" for a program,
// "tqw_hmod.dll" for a library) exists. brcc32 runs "fpcres <rc> -of res -o <rc less its
// extension>.res" and passes fpcres's exit code on. A compiler that cannot be started is an
// installation error (exit code 3) named in the message.
#include <iosfwd>
#include <string>
#include <vector>

namespace tq::pascal {

struct ToolSetup {
  std::string folder;  // the current folder of the step
  std::string tool;    // the program started: fpc (TQW_FPC, else "fpc" on PATH), or fpcres
  std::ostream* out = nullptr;
  std::ostream* err = nullptr;
};

// The messages of the two wrappers.
namespace pascal_msg {
inline constexpr const char* CompilerMissing = "Не найден компилятор Free Pascal: %s";
inline constexpr const char* ConfigMissing = "Файл %s не найден; компиляция с ключами по умолчанию";
inline constexpr const char* NoResult = "Компилятор не создал %s";
inline constexpr const char* ResourceCompilerMissing = "Не найден компилятор ресурсов: %s";
inline constexpr const char* CannotMakeFolder = "Не удаётся создать папку %s";
inline constexpr const char* Source = "исходный файл";
}  // namespace pascal_msg

// The arguments after the program's name: the project source (relative to the folder or absolute).
int RunDcc32(const std::vector<std::string>& args, const ToolSetup& setup);
// The arguments after the program's name: the resource script.
int RunBrcc32(const std::vector<std::string>& args, const ToolSetup& setup);

}  // namespace tq::pascal
