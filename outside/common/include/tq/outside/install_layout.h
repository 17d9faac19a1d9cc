#pragma once
// Where an outside program finds the installation it belongs to, and the places in it. The
// installation folder is TQW_INSTALL_DIR when that is set, else the parent of the program's own
// folder when that folder is named "bin" or "D3" (ASCII case ignored), else unknown. Each place has
// one canonical spelling; an existing entry that differs only in ASCII case is taken instead, since
// the installation's folders were once spelt in several cases.
#include <string>
#include <string_view>

namespace tq::outside {

enum class InstallPlace {
  LibFolder,      // Lib: the template bases and the class libraries
  TemplateBase,   // Lib/new.tqb: the empty project every new base is copied from
  SystemLibrary,  // Lib/DuvUvo.tqb: the library of the root class "CDevice"
};

class InstallLayout {
 public:
  static constexpr const char* kEnvironment = "TQW_INSTALL_DIR";

  InstallLayout() = default;
  explicit InstallLayout(std::string dir);
  // The installation of the program at programPath, with the override given (nullptr or empty:
  // none), as the rule above says.
  static InstallLayout ForProgram(std::string_view programPath, const char* overrideDir);
  // The installation of the running program (its path from the system, TQW_INSTALL_DIR honoured).
  static InstallLayout ForThisProgram();
  // The path of the running program's file.
  static std::string ThisProgramPath();

  bool Known() const { return !dir_.empty(); }
  const std::string& Dir() const { return dir_; }
  // The path of the place: each part that exists in another ASCII case is taken as it exists; the
  // canonical spelling otherwise. Empty when the installation is unknown.
  std::string Path(InstallPlace place) const;

 private:
  std::string dir_;
};

}  // namespace tq::outside
