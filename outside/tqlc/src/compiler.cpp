/*
 * Turns one text file into a project base that stands beside it. The arguments become a request, a
 * template base is copied to a temporary place, and the text is parsed and built into that copy.
 * The copy gets its final name only after a build that reported no error. A fault in the arguments
 * or a missing text file leaves as an exception; the other outcomes become an exit code, with the
 * collected messages written to the .err file first.
 */
#include <tq/tqlc/compiler.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <tq/base/files.h>
#include <tq/base/list.h>
#include <tq/lang/ambient.h>
#include <tq/model/ide_base.h>
#include <tq/outside/atomic_output.h>
#include <tq/outside/exit_codes.h>
#include <tq/outside/messages.h>
#include <tq/outside/switches.h>
#include <tq/project/tide_base.h>
#include <tq/tqlc/messages.h>
#include <tq/tqlc/skeleton_parser.h>

#include "builder.h"

namespace tq::tqlc {

namespace fs = std::filesystem;

namespace {

std::string Trim(std::string_view s) {
  const std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = s.find_last_not_of(" \t");
  return std::string(s.substr(first, last - first + 1));
}

// The size test keeps a lone "/" whole: "/a//" becomes "/a", while "/" stays as it is.
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// For failures that belong to no place in the text, hence the two zeros in place of a position.
void Say(outside::DiagnosticList& list, const std::string& file, const std::string& message) {
  list.Add({file, 0, 0, outside::Severity::Error, message});
}

}  // namespace

CompileRequest ParseCommandLine(const std::vector<std::string>& args) {
  // The flag beside a letter tells whether the switch carries a value: M and L are read with Value
  // below, H and T with Has alone.
  const outside::ParsedArgs a = outside::ParseSwitches(args, {{'M', true}, {'L', true}, {'H', false}, {'T', false}});
  if (!a.Plain().empty()) throw outside::UsageError(outside::Message(outside::msg::ExtraArgument, a.Plain().front()));
  if (!a.Has('M')) throw outside::UsageError(Message(msg::NoTextFile));
  CompileRequest r;
  r.textFile = outside::PortablePath(a.Value('M'));
  r.libraries = a.Value('L');
  r.strict = a.Has('H');
  r.tolerant = a.Has('T');
  return r;
}

// Keeps the request's order and puts the installation's library folder last. For the text
// "/w/p/a.txt" and the libraries "..\x; /y/", the parent is "/w" and the result is "/w/x;/y;"
// followed by the library folder.
std::string SearchFolders(const CompileRequest& request, const outside::InstallLayout& install) {
  const fs::path text = fs::absolute(request.textFile);
  const std::string parent = text.parent_path().parent_path().string();
  std::vector<std::string> folders;
  std::string_view rest = request.libraries;
  // An entry without a semicolon after it is the last one. Blank entries are dropped, so "a;;b"
  // gives two folders.
  for (bool more = !rest.empty(); more;) {
    const std::size_t semicolon = rest.find(';');
    std::string entry = outside::PortablePath(Trim(rest.substr(0, semicolon)));
    // Only the first "..\" of an entry stands for the parent of the text's folder.
    if (entry.compare(0, 3, "../") == 0) entry = JoinPath(parent, entry.substr(3));
    if (!entry.empty()) folders.push_back(WithoutTrailingSlash(entry));
    more = semicolon != std::string_view::npos;
    if (more) rest.remove_prefix(semicolon + 1);
  }
  const std::string lib = WithoutTrailingSlash(install.Path(outside::InstallPlace::LibFolder));
  // Equality is by spelling, which is why both sides lose their trailing slashes first.
  if (!lib.empty() && std::find(folders.begin(), folders.end(), lib) == folders.end()) folders.push_back(lib);
  std::string joined;
  for (const std::string& f : folders) joined += (joined.empty() ? "" : ";") + f;
  return joined;
}

bool BuildText(TtqlBase& db, const std::string& text, const std::string& fileName, const CompileRequest& request,
               outside::DiagnosticList& list) {
  // What the parser returns are offsets into this text, so the Builder below must get the same
  // object.
  const SourceText source(text);
  Reporter report(source, fileName, list);
  // Declared ahead of the parser and the Builder, so that the language it sets holds for both
  // until the function returns.
  LanguageScope language("TQLKW", '"');
  // No name, comment or string of a base may hold a zero byte.
  if (const std::size_t zero = source.Text().find('\0'); zero != std::string_view::npos) {
    report.Error(zero, Message(msg::ZeroByte));
    return false;
  }
  // Filled by reference, so the warnings found before a TextError outlive the throw.
  std::vector<TextFault> warnings;
  PackageText package;
  try {
    package = ReadSkeleton(source, SkeletonOptions{request.strict, FileBaseName(fileName)}, warnings);
  } catch (const TextError& e) {
    for (const TextFault& w : warnings) report.Warning(w.at, w.message);
    // Parsing stops at its first fault, so at most one syntax error is reported per run.
    report.Error(e.Fault().at, e.Fault().message);
    return false;
  }
  for (const TextFault& w : warnings) report.Warning(w.at, w.message);
  Builder(db, source, package, BuildOptions{request.strict, request.tolerant}, report).Run();
  // The Builder gives its faults to the reporter, and they decide the result just as the parser's
  // do.
  return !report.HasErrors();
}

// The .err file is written on success too, before each return.
int Compile(const CompileRequest& request, const outside::InstallLayout& install, outside::DiagnosticList& list) {
  const std::string& textFile = request.textFile;
  // Tested before a file is touched: a mistyped path removes no earlier base.
  if (!fs::is_regular_file(textFile)) throw outside::UsageError(outside::Message(outside::msg::FileNotFound, textFile));
  const std::string basePath = textFile + ".tqb";
  const std::string errPath = textFile + ".err";
  // A base of an earlier run never stands for this one's.
  outside::RemoveFile(basePath);
  const std::string templatePath = install.Path(outside::InstallPlace::TemplateBase);
  if (templatePath.empty() || !fs::is_regular_file(templatePath)) {
    Say(list, textFile, Message(msg::NoTemplate, {templatePath.empty() ? "Lib/new.tqb" : templatePath}));
    list.WriteFile(errPath);
    return outside::ExitInstallError;
  }
  std::string text;
  {
    // Binary mode keeps line ends as they are in the file, so offsets match its bytes; the
    // skeleton parser drops the '\r' itself.
    std::ifstream in(textFile, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
  }
  outside::AtomicOutput out(basePath);
  bool built = false;
  try {
    fs::copy_file(templatePath, out.PartPath(), fs::copy_options::overwrite_existing);
    OwnElementsScope ownElements(true);
    TideBase db;
    // Needed before the build, which looks library classes up in these folders.
    db.SetSearchFolders(SearchFolders(request, install));
    // A template that does not open as a project base is no template.
    bool opened = false;
    try {
      db.Open(out.PartPath());
      opened = db.IsOpen() && !db.Refused();
    } catch (const Exception&) {}
    if (!opened) {
      Say(list, textFile, Message(msg::NoTemplate, {templatePath}));
      list.WriteFile(errPath);
      return outside::ExitInstallError;
    }
    SwitchScope<IdeBaseSwitch> ide(&db);
    built = BuildText(db, text, textFile, request, list);
    db.CloseBase(built);
    // The base is closed first, since its file must be finished before it takes the final name.
    // Without a commit no base stands beside the text, the earlier one having been removed above.
    if (built) out.Commit();
  } catch (const std::exception& e) {
    // Added to whatever the build had already reported, so those messages reach the .err file as
    // well.
    Say(list, textFile, Message(msg::InternalError, {e.what()}));
    list.WriteFile(errPath);
    return outside::ExitInternalError;
  }
  list.WriteFile(errPath);
  return built ? outside::ExitSuccess : outside::ExitInputError;
}

// A UsageError from either step is not caught here and is left to the caller.
int Main(const std::vector<std::string>& args, const outside::InstallLayout& install, std::ostream& err) {
  const CompileRequest request = ParseCommandLine(args);
  outside::DiagnosticList list(&err);
  return Compile(request, install, list);
}

}  // namespace tq::tqlc
