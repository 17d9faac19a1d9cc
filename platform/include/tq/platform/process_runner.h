#pragma once
// Starting the outside programs of the installation. A program is always started with its argument
// vector, never through a shell, so blanks, quotes and semicolons in paths and arguments reach it as
// they are; the command-line text of a start (JoinArgs, <tq/base/cmdline.h>) is for the log only.
// The child gets no input, writes to the environment's own output and inherits its environment.
// Show modes and new consoles of the original have no meaning here.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <tq/base/strings_buffer.h>

namespace tq {

// A waited-for run: started, with the exit code; or not started, with the system error code (2 when
// the program or the folder does not exist, 13 when it cannot be run).
struct ExecResult {
  bool started = false;
  int exitCode = 0;
};

// A program running on its own. Exit codes: the program's, or 128 + the signal that ended it.
class ChildProcess {
 public:
  virtual ~ChildProcess() = default;
  virtual bool Started() const = 0;
  // The system error code of a failed start, else 0.
  virtual int Error() const = 0;
  virtual std::int64_t Pid() const = 0;
  virtual bool Running() const = 0;
  // Ends the program at once.
  virtual void Terminate() = 0;
  // Blocks until the program has ended; its exit code (-1 when it never started).
  virtual int Wait() = 0;
  // Told once, on the GUI thread's event loop, when the program ends, terminated or not.
  virtual void OnFinished(std::function<void(int exitCode)> callback) = 0;
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Starts the program in the folder (the current one when empty) and waits without limit.
  virtual ExecResult ExecAndWait(const std::string& program, const TStrings& args, const std::string& folder) = 0;
  // Starts the program without waiting. Dropping the child ends a program that still runs.
  virtual std::unique_ptr<ChildProcess> ExecNoWait(const std::string& program, const TStrings& args,
                                                   const std::string& folder) = 0;
};

// The runner of the environment, over QProcess.
class QtProcessRunner : public ProcessRunner {
 public:
  ExecResult ExecAndWait(const std::string& program, const TStrings& args, const std::string& folder) override;
  std::unique_ptr<ChildProcess> ExecNoWait(const std::string& program, const TStrings& args,
                                           const std::string& folder) override;
};

}  // namespace tq
