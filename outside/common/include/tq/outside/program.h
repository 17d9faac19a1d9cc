#pragma once
// The frame of an outside program's main: its arguments as texts, and whatever escapes the program's
// body turned into an exit code with its message on standard error (a usage error into 2, anything
// else into 4), so that no program ends by an uncaught exception.
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace tq::outside {

using ProgramBody = std::function<int(const std::vector<std::string>& args)>;

// The arguments after the program's name are given to body; its result is the exit code.
int RunProgram(int argc, char** argv, const ProgramBody& body);
// The same over given arguments and error stream (what tests drive).
int RunProgram(const std::vector<std::string>& args, std::ostream& err, const ProgramBody& body);

}  // namespace tq::outside
