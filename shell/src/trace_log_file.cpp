/*
 * Keeps a dated text log in one file that successive runs add to. Open writes the line that starts
 * a run and Close the one that ends it; lines given outside that span are dropped. One mutex
 * guards the open state and is held while writing, so threads sharing the object do not mix their
 * lines. Append takes no lock itself and relies on its callers to hold it.
 */
#include <tq/shell/trace_log_file.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <QStandardPaths>

#include <tq/base/files.h>
#include <tq/platform/version.h>
#include <tq/shell/system_info.h>

namespace tq {

std::string TraceLogFile::DefaultDir() {
  if (const char* dir = std::getenv("TQW_LOG_DIR"); dir != nullptr && *dir != '\0') return dir;
  return JoinPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString(),
                  "TqWendor/TqWendor4");
}

std::string TraceLogFile::StartLine() { return "TQWendor " + VersionText() + "(" + VersionDateText + ") run"; }

// path_ is made from dir_ because dir has been moved from by then, so dir_ must be declared before
// path_. A clock passed in is not owned and must outlive the log.
TraceLogFile::TraceLogFile(std::string dir, const Clock* clock, std::function<TStrings()> header)
    : dir_(std::move(dir)),
      path_(JoinPath(dir_, FileName)),
      clock_(clock != nullptr ? clock : &systemClock_),
      header_(header ? std::move(header) : std::function<TStrings()>(GetSystemInfoLines)) {}

bool TraceLogFile::IsOpen() const {
  const std::lock_guard<std::mutex> held(lock_);
  return open_;
}

void TraceLogFile::Open() {
  const std::lock_guard<std::mutex> held(lock_);
  if (open_) return;
  // Tells that the run is logging, not that the file exists: if the file cannot be created this
  // stays true and Append gives up quietly.
  open_ = true;
  if (!DirExists(dir_)) ForceDir(dir_);
  // Only the run that creates the file heads it.
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd >= 0) {
    ::close(fd);
    TStrings lines;
    try {
      // The lock is held here, so header_ must not log to or query this same object: the mutex
      // cannot be taken twice.
      lines = header_();
    } catch (...) {
      // A description that cannot be gathered leaves the header out.
      lines.clear();
    }
    lines.push_back(Separator);
    Append(lines);
  }
  Append({DatedLine(StartLine())});
}

void TraceLogFile::Close() {
  const std::lock_guard<std::mutex> held(lock_);
  if (!open_) return;
  Append({DatedLine(StopLine)});
  open_ = false;
}

void TraceLogFile::Log(const std::string& text) { WriteLogLine(DatedLine(text)); }

std::string TraceLogFile::DatedLine(const std::string& text) const {
  return clock_->Now().toString("dd.MM.yyyy hh:mm:ss").toStdString() + ":  " + text;
}

void TraceLogFile::WriteLogLine(const std::string& line) { WriteLogLines({line}); }

void TraceLogFile::WriteLogLines(const TStrings& lines) {
  const std::lock_guard<std::mutex> held(lock_);
  if (open_) Append(lines);
}

void TraceLogFile::Append(const TStrings& lines) {
  std::string block;
  for (const std::string& line : lines) block += line + "\n";
  // The file is opened for appending only: one removed while the program runs stays removed.
  const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return;
  std::size_t done = 0;
  // write may take only part of the block, so the loop goes on from what is done. An interrupted
  // call is repeated; after another error the rest of the block is dropped.
  while (done < block.size()) {
    const ssize_t n = ::write(fd, block.data() + done, block.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

}  // namespace tq
