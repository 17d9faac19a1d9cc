/*
 * Runs a program's body and maps what it throws to an exit code and a line on the error stream.
 */
#include <tq/outside/program.h>

#include <iostream>

#include <tq/outside/exit_codes.h>
#include <tq/outside/messages.h>
#include <tq/outside/switches.h>

namespace tq::outside {

int RunProgram(const std::vector<std::string>& args, std::ostream& err, const ProgramBody& body) {
  try {
    return body(args);
  } catch (const UsageError& e) {
    // UsageError is caught ahead of std::exception so that its text goes out without the internal
    // error prefix.
    err << e.what() << '\n';
    return ExitUsageError;
  } catch (const std::exception& e) {
    err << Message(msg::InternalError, e.what()) << '\n';
  } catch (...) {
    err << Message(msg::InternalError, "?") << '\n';
  }
  return ExitInternalError;
}

int RunProgram(int argc, char** argv, const ProgramBody& body) {
  std::vector<std::string> args;
  // Starts at 1 to skip the program's name.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return RunProgram(args, std::cerr, body);
}

}  // namespace tq::outside
