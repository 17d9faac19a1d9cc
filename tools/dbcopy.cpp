// bin/dbcopy.exe, the base copier of the installation: dbcopy /1<old base> /2<new base> /H /M. It
// rewrites a project base of an earlier version into the new base (a copy of the installation's
// empty base of the current version): exit code 0 when that base is complete; otherwise the exit
// code of the outside programs and the reason on standard error and in the new base's log file.
// The old base is never written. /H (copy the header and the named roots) and /M (keep the new
// base's version and schema records) are what the environment always passes: both are required.
#include <iostream>
#include <string>
#include <vector>

#include <tq/lang/install.h>
#include <tq/outside/atomic_output.h>
#include <tq/outside/exit_codes.h>
#include <tq/outside/messages.h>
#include <tq/outside/program.h>
#include <tq/outside/switches.h>
#include <tq/project/base_copier.h>
#include <tq/translate/install.h>

namespace {

int CopyBase(const std::vector<std::string>& args) {
  using namespace tq::outside;
  const ParsedArgs parsed = ParseSwitches(args, {{'1', true}, {'2', true}, {'H', false}, {'M', false}});
  if (!parsed.Plain().empty()) throw UsageError(Message(msg::ExtraArgument, parsed.Plain().front()));
  const std::pair<char, const char*> required[] = {
      {'1', "ключ /1 (старая база)"}, {'2', "ключ /2 (новая база)"}, {'H', "ключ /H"}, {'M', "ключ /M"}};
  for (const auto& [letter, what] : required)
    if (!parsed.Has(letter)) throw UsageError(Message(msg::MissingArgument, what));
  const std::string oldBase = PortablePath(parsed.Value('1'));
  const std::string newBase = PortablePath(parsed.Value('2'));
  const std::string log = tq::CopierLogFile(newBase);
  RemoveFile(log);
  const tq::CopierResult result = tq::CopyOldBase(oldBase, newBase);
  if (result.outcome == tq::CopyOutcome::Done) return ExitSuccess;
  std::cerr << "dbcopy: " << result.message << '\n';
  try {
    WriteFileAtomically(log, result.message + "\n");
  } catch (const std::exception&) {
    // The exit code and standard error still say it.
  }
  switch (result.outcome) {
    case tq::CopyOutcome::BadInput: return ExitInputError;
    case tq::CopyOutcome::MissingFile: return ExitUsageError;
    case tq::CopyOutcome::NotCurrent: return ExitInstallError;
    default: return ExitInternalError;
  }
}

}  // namespace

int main(int argc, char** argv) {
  tq::InstallLanguage();
  tq::InstallTranslation();
  return tq::outside::RunProgram(argc, argv, CopyBase);
}
