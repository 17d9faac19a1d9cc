#include <cstdlib>
#include <filesystem>
#include <ostream>

#include <tq/gen/generator.h>
#include <tq/outside/exit_codes.h>
#include <tq/outside/install_layout.h>
#include <tq/outside/messages.h>
#include <tq/outside/switches.h>

namespace tq::gen {

namespace fs = std::filesystem;

int Main(const std::vector<std::string>& args, const outside::InstallLayout& install, std::ostream& err) {
  // No switches: the arguments are a path (absolute paths begin with "/", which is no switch here)
  // and the kind of build.
  const std::vector<std::string>& plain = args;
  if (plain.empty()) throw outside::UsageError(outside::Message(outside::msg::MissingArgument, "tmp.tqb"));
  if (plain.size() > 2) throw outside::UsageError(outside::Message(outside::msg::ExtraArgument, plain[2]));
  const std::string base = outside::PortablePath(outside::StripQuotes(plain[0]));
  GenerateOptions options;
  if (plain.size() == 2) {
    const std::string mode = outside::StripQuotes(plain[1]);
    if (mode != "no" && mode != "yes") throw outside::UsageError(outside::Message(outside::msg::ExtraArgument, mode));
    options.checked = mode == "yes";
  }
  std::error_code ec;
  if (!fs::is_regular_file(base, ec)) throw outside::UsageError(outside::Message(outside::msg::FileNotFound, base));
  std::string folders;
  if (const char* given = std::getenv("TQW_SEARCH_FOLDERS"); given != nullptr && *given != '\0') {
    folders = given;
  } else {
    // The installation's libraries, then the project folder, the parent of the model folder.
    if (install.Known()) folders = install.Path(outside::InstallPlace::LibFolder) + ";";
    folders += fs::absolute(base, ec).parent_path().parent_path().string();
  }
  options.echo = &err;
  const GenerateResult r = GenerateFromFile(base, folders, options);
  if (r.ok) return outside::ExitSuccess;
  return r.internal ? outside::ExitInternalError : outside::ExitInputError;
}

}  // namespace tq::gen
