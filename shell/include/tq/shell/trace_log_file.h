#pragma once
// The trace log: "TQWLog.txt" in the log folder, into which the environment writes one dated line
// per notable event. The file is never truncated; lines accumulate across runs. A file this run
// creates first receives the description of the machine and a line of 14 asterisks; each run then
// begins with its start line and ends with its stop line.
//
// Every line (or block of lines) is appended under the log's lock with one write of the whole
// block, the file opened and closed around it, so lines written from several threads (or several
// programs) never mix inside a line. Failures of the file are swallowed: a log that cannot be
// written leaves the environment running with an empty or missing log.
#include <functional>
#include <mutex>
#include <string>

#include <tq/base/strings_buffer.h>
#include <tq/platform/clock.h>
#include <tq/platform/trace_log.h>

namespace tq {

class TraceLogFile : public TraceLog {
 public:
  static constexpr const char* FileName = "TQWLog.txt";
  static constexpr const char* Separator = "**************";
  static constexpr const char* StopLine = "TQWendor stopped";

  // The folder of the log: TQW_LOG_DIR when it is set, else "TqWendor/TqWendor4" in the user's
  // data folder.
  static std::string DefaultDir();
  // "TQWendor <version>(<version date>) run".
  static std::string StartLine();

  // The log in that folder (made when missing), its lines dated by the clock, a new file headed by
  // the lines header gives (the machine's description when none is given).
  explicit TraceLogFile(std::string dir = DefaultDir(), const Clock* clock = nullptr,
                        std::function<TStrings()> header = {});
  TraceLogFile(const TraceLogFile&) = delete;
  TraceLogFile& operator=(const TraceLogFile&) = delete;

  const std::string& Path() const { return path_; }
  bool IsOpen() const;

  // Nothing while open. Otherwise opens the log; a file that does not exist yet is created and
  // receives the header lines and the asterisks in one write; then the start line.
  void Open() override;
  // While open: the stop line, then closed.
  void Close() override;
  // The dated line of the text: "dd.mm.yyyy hh:mm:ss:  text"; nothing while closed.
  void Log(const std::string& text) override;
  std::string DatedLine(const std::string& text) const;

  // The line, or every line of the list in one write, each with its line end; nothing while closed.
  void WriteLogLine(const std::string& line);
  void WriteLogLines(const TStrings& lines);

 private:
  // Appends the lines; the lock is held.
  void Append(const TStrings& lines);

  std::string dir_;
  std::string path_;
  SystemClock systemClock_;
  const Clock* clock_;
  std::function<TStrings()> header_;
  mutable std::mutex lock_;
  bool open_ = false;  // guarded by lock_
};

}  // namespace tq
