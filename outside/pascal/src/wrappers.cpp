/*
 * Checks the step's single argument, runs the external tool through RunTool and turns its outcome
 * into an exit code. RunDcc32 does more around that call: it reads the configuration and the
 * source's kind, makes a scratch folder for compiled units, and afterwards copies the log to the
 * output and looks for the result. The log file is shared with the child process, so it is closed
 * before the run and reopened for appending after it.
 */
#include <tq/pascal/wrappers.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

#include <tq/base/files.h>
#include <tq/outside/exit_codes.h>
#include <tq/outside/messages.h>
#include <tq/outside/switches.h>
#include <tq/pascal/compiler_config.h>
#include <tq/pascal/tool_run.h>

namespace tq::pascal {

namespace fs = std::filesystem;
using outside::FormatMessage;

namespace {

constexpr const char* kConfigName = "Dcc32.cfg";
constexpr const char* kLogName = "dcc.log";

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline removes only the LF; a CR stays on the line until ReadCompilerConfig trims it.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The one plain argument, a file of the folder; raises UsageError otherwise.
std::string SourceArgument(const std::vector<std::string>& args, const std::string& folder) {
  if (args.empty()) throw outside::UsageError(outside::Message(outside::msg::MissingArgument, pascal_msg::Source));
  if (args.size() > 1) throw outside::UsageError(outside::Message(outside::msg::ExtraArgument, args[1]));
  const std::string source = outside::PortablePath(args[0]);
  const std::string path = !source.empty() && source.front() == '/' ? source : JoinPath(folder, source);
  if (!fs::is_regular_file(path)) throw outside::UsageError(outside::Message(outside::msg::FileNotFound, path));
  // The check uses the full path, but the name is returned as given: the tool runs in the same
  // folder, so a relative name still fits.
  return source;
}

// The log gets the line even when the step has no stream.
void Say(std::ostream* stream, std::ofstream& log, const std::string& line) {
  if (stream != nullptr) *stream << line << '\n';
  log << line << '\n';
}

// A scratch folder removed with what it holds when the object goes.
class ScratchFolder {
 public:
  explicit ScratchFolder(std::string path) : path_(std::move(path)) {
    std::error_code ec;
    // A folder of this name may remain from an earlier process with the same id. create_directory
    // returns false for an existing folder, so it has to go first.
    fs::remove_all(path_, ec);
    made_ = fs::create_directory(path_, ec) && !ec;
  }
  ~ScratchFolder() {
    std::error_code ec;
    // Only a folder this object made is removed, and the error code keeps the destructor from
    // throwing.
    if (made_) fs::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  bool Made() const { return made_; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  bool made_ = false;
};

}  // namespace

int RunDcc32(const std::vector<std::string>& args, const ToolSetup& setup) {
  const std::string source = SourceArgument(args, setup.folder);
  const std::string logPath = JoinPath(setup.folder, kLogName);
  // Empties the log of the previous run, since RunTool only appends.
  std::ofstream log(logPath, std::ios::binary | std::ios::trunc);

  CompilerConfig config;
  const std::string configPath = FindRegularFileNoCase(setup.folder, kConfigName);
  if (configPath.empty())
    Say(setup.err, log, FormatMessage(pascal_msg::ConfigMissing, {kConfigName}));
  else
    config = ReadCompilerConfig(Lines(ReadWhole(configPath)));
  // FpcArguments falls back to the model folder for the output but not for units, so that default
  // is set here.
  if (config.unitDirs.empty()) config.unitDirs.push_back(setup.folder);

  const SourceKind kind = ReadSourceKind(ReadWhole(source.front() == '/' ? source : JoinPath(setup.folder, source)));
  // Being a local object, the folder is removed on every return below, after a failed start too.
  ScratchFolder units(JoinPath(setup.folder, ".dcu-" + std::to_string(::getpid())));
  if (!units.Made()) {
    Say(setup.err, log, FormatMessage(pascal_msg::CannotMakeFolder, {units.Path()}));
    return outside::ExitInternalError;
  }
  std::vector<std::string> argv{setup.tool};
  for (std::string& a : FpcArguments(config, kind, setup.folder, units.Path(), source)) argv.push_back(std::move(a));
  // Closing writes out the buffered warning, so it stands in the log before fpc's own lines.
  log.close();

  const ToolRun run = RunTool(argv, setup.folder, logPath);
  // This is the whole log, so a warning about a missing configuration reaches the output as well
  // as the error stream.
  const std::string said = ReadWhole(logPath);
  if (setup.out != nullptr) *setup.out << said << std::flush;
  std::ofstream more(logPath, std::ios::binary | std::ios::app);
  if (!run.started) {
    Say(setup.err, more, FormatMessage(pascal_msg::CompilerMissing, {setup.tool + ": " + std::strerror(run.error)}));
    return outside::ExitInstallError;
  }
  if (run.exitCode != 0) return run.exitCode;
  const std::string result = ResultName(kind);
  const std::string resultPath = JoinPath(config.outputDir.empty() ? setup.folder : config.outputDir, result);
  // An exit code of 0 is not enough when a result name is known. A source of another kind has
  // none, and fpc's word is taken.
  if (!result.empty() && !fs::is_regular_file(resultPath)) {
    Say(setup.err, more, FormatMessage(pascal_msg::NoResult, {resultPath}));
    return outside::ExitInputError;
  }
  return outside::ExitSuccess;
}

int RunBrcc32(const std::vector<std::string>& args, const ToolSetup& setup) {
  const std::string script = SourceArgument(args, setup.folder);
  const fs::path path(script);
  // Only the last extension is replaced and the folder is kept: "/m/modimage.rc" gives
  // "/m/modimage.res".
  const std::string res = (path.parent_path() / path.stem()).string() + ".res";
  // fpcres speaks to this program's own output.
  const ToolRun run = RunTool({setup.tool, script, "-of", "res", "-o", res}, setup.folder, "");
  if (!run.started) {
    if (setup.err != nullptr)
      *setup.err << FormatMessage(pascal_msg::ResourceCompilerMissing, {setup.tool + ": " + std::strerror(run.error)})
                 << '\n';
    return outside::ExitInstallError;
  }
  return run.exitCode;
}

}  // namespace tq::pascal
