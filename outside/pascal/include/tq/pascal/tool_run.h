#pragma once
// Running a compiler of the toolchain: from an argument vector (never through a shell), in a given
// folder, its standard output and error appended to a log file (or left as they are), waited for.
#include <string>
#include <vector>

namespace tq::pascal {

struct ToolRun {
  bool started = false;
  int error = 0;      // the system error of a failed start (ENOENT for a missing program)
  int exitCode = -1;  // the tool's exit status, or 128 + the signal that ended it
};

// argv[0] is looked up in PATH when it holds no '/'. An empty log path leaves the tool's output and
// error where this program's go.
ToolRun RunTool(const std::vector<std::string>& argv, const std::string& folder, const std::string& logPath);

}  // namespace tq::pascal
