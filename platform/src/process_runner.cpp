/*
 * Runs other programs through QProcess, either until they end or as a child the caller can watch.
 * Both ways share Prepare and wait without a time limit for the start, so the caller learns at
 * once whether it worked. A failed start is turned into a system error code, and an ended process
 * into a single exit number.
 */
#include <tq/platform/process_runner.h>

#include <cerrno>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace tq {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// QProcess tells only that a start failed; the system error code is found the way the system would.
int StartError(const std::string& program, const std::string& folder) {
  // The working folder is tested first, so a missing one gives ENOENT even if the program exists.
  if (!folder.empty() && !QFileInfo(Q(folder)).isDir()) return ENOENT;
  // A name with a slash is taken as a path; a bare name is searched for in PATH.
  const QString path = program.find('/') != std::string::npos ? Q(program) : QStandardPaths::findExecutable(Q(program));
  if (path.isEmpty() || !QFileInfo::exists(path)) return ENOENT;
  // The file is there but didn't start, which is reported as a lack of permission.
  return EACCES;
}

std::unique_ptr<QProcess> Prepare(const std::string& program, const TStrings& args, const std::string& folder) {
  auto process = std::make_unique<QProcess>();
  process->setProgram(Q(program));
  QStringList arguments;
  for (const std::string& a : args) arguments << Q(a);
  process->setArguments(arguments);
  if (!folder.empty()) process->setWorkingDirectory(Q(folder));
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  // A child that reads its input meets end of file at once instead of waiting.
  process->setStandardInputFile(QProcess::nullDevice());
  return process;
}

int ExitCodeOf(const QProcess& process) {
  // A crash is shown the way shells show a signal: code 9 becomes 137.
  return process.exitStatus() == QProcess::CrashExit ? 128 + process.exitCode() : process.exitCode();
}

// error_ is settled at construction. If it isn't 0, the methods that report state answer without
// asking process_.
class QtChildProcess : public ChildProcess {
 public:
  QtChildProcess(std::unique_ptr<QProcess> process, int error) : process_(std::move(process)), error_(error) {}

  bool Started() const override { return error_ == 0; }
  int Error() const override { return error_; }
  std::int64_t Pid() const override { return Started() ? process_->processId() : 0; }
  bool Running() const override { return Started() && process_->state() != QProcess::NotRunning; }
  void Terminate() override {
    // kill gives the child no chance to clean up, and the call doesn't wait for its end.
    if (Running()) process_->kill();
  }
  int Wait() override {
    if (!Started()) return -1;
    // Skipped once the child has ended, so Wait can be called again and gives the same code.
    if (process_->state() != QProcess::NotRunning) process_->waitForFinished(-1);
    return ExitCodeOf(*process_);
  }
  void OnFinished(std::function<void(int)> callback) override {
    // Only a finished signal sent after this connection reaches the callback; an earlier end is
    // not reported again.
    QObject::connect(
        process_.get(), &QProcess::finished, process_.get(),
        [this, callback = std::move(callback)](int, QProcess::ExitStatus) { callback(ExitCodeOf(*process_)); });
  }

 private:
  std::unique_ptr<QProcess> process_;
  int error_;
};

}  // namespace

ExecResult QtProcessRunner::ExecAndWait(const std::string& program, const TStrings& args, const std::string& folder) {
  std::unique_ptr<QProcess> process = Prepare(program, args, folder);
  process->start();
  // The second member depends on the first: an error code when the start failed, the exit code
  // otherwise.
  if (!process->waitForStarted(-1)) return {false, StartError(program, folder)};
  process->waitForFinished(-1);
  return {true, ExitCodeOf(*process)};
}

std::unique_ptr<ChildProcess> QtProcessRunner::ExecNoWait(const std::string& program, const TStrings& args,
                                                          const std::string& folder) {
  std::unique_ptr<QProcess> process = Prepare(program, args, folder);
  process->start();
  const int error = process->waitForStarted(-1) ? 0 : StartError(program, folder);
  // A failed start also yields an object, never null; callers have to ask Started().
  return std::make_unique<QtChildProcess>(std::move(process), error);
}

}  // namespace tq
