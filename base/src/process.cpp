/*
 * Starts child programs through posix_spawnp and follows them with a handle that holds the pid, a
 * pidfd and, once the child is reaped, its exit code. Spawn fills the handle, while Wait, WaitFor
 * and Close reap through WaitPid. A set exitCode_ means that the pid is no longer ours, so no
 * later call waits on it or signals it. The Exec functions split a command line into arguments and
 * pass these to Spawn.
 */
#include <tq/base/process.h>

#include <spawn.h>
#include <cerrno>
#include <csignal>
// glibc 2.36 declares these without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

extern char** environ;

namespace tq {
namespace {

int StatusToCode(int status) {
  // An exit with 3 gives 3, and death by SIGKILL (9) gives 137, the convention of the shells.
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// waitpid that survives signals. The pid cannot be reused by another process before it is reaped,
// and only this handle (or its waiter) reaps it.
int WaitPid(int pid, int& status, int flags) {
  int r;
  do {
    r = ::waitpid(pid, &status, flags);
  } while (r < 0 && errno == EINTR);
  // The pid once reaped, 0 under WNOHANG while the child still runs, -1 on an error. Callers
  // compare with the pid, so the last two both count as not reaped.
  return r;
}

}  // namespace

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : pid_(other.pid_), fd_(other.fd_), error_(other.error_), exitCode_(other.exitCode_) {
  // The source must let go of the child, or its destructor would close the descriptor and reap the
  // child under the new owner. A moved-from optional keeps its value, hence the reset.
  other.pid_ = -1;
  other.fd_ = -1;
  other.exitCode_.reset();
}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
  if (this != &other) {
    // The child held so far is released first. On self-assignment this would lose the very child
    // being moved, hence the test above.
    Close();
    pid_ = other.pid_;
    fd_ = other.fd_;
    error_ = other.error_;
    exitCode_ = other.exitCode_;
    other.pid_ = -1;
    other.fd_ = -1;
    other.exitCode_.reset();
  }
  return *this;
}

ProcessHandle::~ProcessHandle() { Close(); }

void ProcessHandle::Reaped(int status) {
  exitCode_ = StatusToCode(status);
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

int ProcessHandle::Wait() {
  // A child can be reaped once only, so repeated calls answer from the stored code.
  if (exitCode_) return *exitCode_;
  if (pid_ <= 0) return -1;
  int status = 0;
  if (WaitPid(pid_, status, 0) == pid_) {
    Reaped(status);
    return *exitCode_;
  }
  return -1;
}

bool ProcessHandle::WaitFor(int timeoutMs, int& exitCode) {
  if (!exitCode_ && pid_ > 0) {
    if (fd_ >= 0 && timeoutMs > 0) {
      // A pidfd becomes readable when its process ends. The result of poll is not looked at: the
      // waitpid below decides whether the child has ended.
      pollfd p{fd_, POLLIN, 0};
      int r;
      do {
        r = ::poll(&p, 1, timeoutMs);
      } while (r < 0 && errno == EINTR);
    }
    int status = 0;
    if (WaitPid(pid_, status, WNOHANG) == pid_) Reaped(status);
  }
  if (!exitCode_) return false;
  exitCode = *exitCode_;
  return true;
}

bool ProcessHandle::Running() {
  int code;
  // WaitFor with 0 does not block, but it reaps a child that has ended, so this query may store
  // the exit code and close the descriptor.
  return pid_ > 0 && !WaitFor(0, code);
}

bool ProcessHandle::Terminate() {
  // After the reaping the system may give the pid to another process, which must not receive the
  // signal.
  if (pid_ <= 0 || exitCode_) return false;
  if (fd_ >= 0) return ::pidfd_send_signal(fd_, SIGKILL, nullptr, 0) == 0;
  return ::kill(pid_, SIGKILL) == 0;
}

// Lets go of the child without killing it or blocking. One that still runs passes to a detached
// thread, which waits for its end so that no zombie stays behind.
void ProcessHandle::Close() noexcept {
  if (pid_ > 0 && !exitCode_) {
    // Copies for the thread, which may outlive this handle and so must not capture it.
    int pid = pid_, fd = fd_;
    int status = 0;
    if (WaitPid(pid, status, WNOHANG) == pid) {
      if (fd >= 0) ::close(fd);
    } else {
      try {
        std::thread([pid, fd] {
          int st = 0;
          WaitPid(pid, st, 0);
          if (fd >= 0) ::close(fd);
        }).detach();
      } catch (...) {
        // No thread to be had: the child is left to be reaped at our own exit.
        if (fd >= 0) ::close(fd);
      }
    }
  } else if (fd_ >= 0) {
    ::close(fd_);
  }
  pid_ = -1;
  fd_ = -1;
  exitCode_.reset();
}

ProcessHandle ProcessHandle::Spawn(const TStrings& argv) {
  ProcessHandle h;
  if (argv.empty() || argv[0].empty()) {
    h.error_ = ENOENT;
    return h;
  }
  // The pointers refer to the strings of argv, which stay alive through the spawn. The array must
  // end with a null pointer.
  std::vector<char*> av;
  av.reserve(argv.size() + 1);
  for (const auto& a : argv) av.push_back(const_cast<char*>(a.c_str()));
  av.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&fa);
  posix_spawnattr_init(&attr);
  // No descriptor of ours beyond the standard three reaches the child.
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  // Signal dispositions and mask back to their defaults: an ignored SIGPIPE of ours is not the child's.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  // Without these flags the signal set and mask given above would be ignored.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, av[0], &fa, &attr, av.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  // posix_spawnp returns the error number itself and does not report through errno.
  if (rc != 0) {
    h.error_ = rc;
    return h;
  }
  h.pid_ = pid;
  h.fd_ = ::pidfd_open(pid, 0);  // -1 on a kernel without pidfds; kill() by pid serves then
  return h;
}

TStrings CommandLineToArgv(std::string_view commandLine) {
  TStrings r;
  std::string cur;
  bool quoted = false, hadQuote = false;
  auto flush = [&] {
    // hadQuote keeps an argument written as "" although it is empty, while a run of blanks yields
    // nothing.
    if (!cur.empty() || hadQuote) r.push_back(cur);
    cur.clear();
    hadQuote = false;
  };
  for (char c : commandLine) {
    if (c == '"') {
      // A quote only toggles the mode and is not copied: a" "b becomes the single argument a b. A
      // backslash is an ordinary character, and an unclosed quote reaches to the end of the line.
      quoted = !quoted;
      hadQuote = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      flush();
    } else {
      cur += c;
    }
  }
  flush();
  return r;
}

bool ExecArgvAndWait(const TStrings& argv, int& exitCode) {
  ProcessHandle h = ProcessHandle::Spawn(argv);
  if (!h.Started()) {
    // exitCode carries the spawn error here, so only the return value tells it from a code of the
    // child.
    exitCode = h.Error();
    return false;
  }
  exitCode = h.Wait();
  return true;
}

bool ExecAndWait(std::string_view commandLine, int& exitCode) {
  return ExecArgvAndWait(CommandLineToArgv(commandLine), exitCode);
}

bool ExecAndWaitShow(std::string_view commandLine, int /*showMode*/, int& exitCode) {
  return ExecAndWait(commandLine, exitCode);
}

bool ExecNoWait(std::string_view commandLine, ProcessHandle& process) {
  // The move assignment closes whatever child process held before.
  process = ProcessHandle::Spawn(CommandLineToArgv(commandLine));
  return process.Started();
}

bool ExecNoWaitEx(std::string_view commandLine, ProcessHandle& process, int& threadId) {
  bool ok = ExecNoWait(commandLine, process);
  // The process id stands in for a thread id, 0 when nothing started.
  threadId = ok ? process.Pid() : 0;
  return ok;
}

}  // namespace tq
