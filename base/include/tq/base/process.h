#pragma once
// Starting outside programs. A program is started from an argument vector with posix_spawn, never
// through a shell; a command-line text is split into that vector by the command-line rules (double
// quotes group, blanks separate). The child inherits the environment and the current folder but no
// descriptor beyond standard input, output and error. A failure to start is reported, not raised.
#include <optional>
#include <string>
#include <string_view>

#include <tq/base/strings_buffer.h>

namespace tq {

// A started child process. It can be waited for, terminated and asked for its exit code; a handle
// dropped without waiting still reaps its child (in a detached waiter), so no zombie is left.
// Exit code: the child's exit status, or 128 + the signal number when a signal ended it.
class ProcessHandle {
 public:
  ProcessHandle() = default;
  ProcessHandle(const ProcessHandle&) = delete;
  ProcessHandle& operator=(const ProcessHandle&) = delete;
  ProcessHandle(ProcessHandle&& other) noexcept;
  ProcessHandle& operator=(ProcessHandle&& other) noexcept;
  ~ProcessHandle();

  bool Started() const { return pid_ > 0; }
  int Pid() const { return pid_; }
  // A descriptor that becomes readable when the child ends (-1 when the system has none); the shell
  // watches it to learn of the end.
  int Fd() const { return fd_; }
  // The system error code of a failed start (errno; ENOENT = 2 for a missing program), else 0.
  int Error() const { return error_; }

  // Blocks until the child ends; its exit code. -1 for a handle without a child.
  int Wait();
  // Waits at most timeoutMs milliseconds (0: only looks); true and the exit code once it ended.
  bool WaitFor(int timeoutMs, int& exitCode);
  bool Running();
  // Kills the child (SIGKILL); false when it had already ended or there is none. Wait afterwards.
  bool Terminate();
  std::optional<int> ExitCode() const { return exitCode_; }
  // Gives up the handle; an unwaited child is reaped in the background.
  void Close() noexcept;

  // Starts argv[0] (looked up in PATH when it has no '/') with the arguments.
  static ProcessHandle Spawn(const TStrings& argv);

 private:
  void Reaped(int status);
  int pid_ = -1;
  int fd_ = -1;
  int error_ = 0;
  std::optional<int> exitCode_;
};

// The argument vector of a command-line text: double quotes group and are dropped, blanks separate,
// empty elements are dropped unless they were quoted ("").
TStrings CommandLineToArgv(std::string_view commandLine);

// Starts the program and waits without limit. True when it started, with its exit code; false when it
// could not start, with the system error code in exitCode.
bool ExecAndWait(std::string_view commandLine, int& exitCode);
bool ExecArgvAndWait(const TStrings& argv, int& exitCode);
// The show mode and the new console of the original have no meaning here and are ignored.
bool ExecAndWaitShow(std::string_view commandLine, int showMode, int& exitCode);
// Starts the program without waiting; the handle goes to the caller (on failure its Error() holds the
// system error code).
bool ExecNoWait(std::string_view commandLine, ProcessHandle& process);
// As ExecNoWait, also giving the identifier of the process's main thread: its pid (0 when it failed).
bool ExecNoWaitEx(std::string_view commandLine, ProcessHandle& process, int& threadId);

}  // namespace tq
