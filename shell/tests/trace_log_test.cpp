// The trace log: nothing at all while it is switched off; a new file headed once by the machine's
// description; start and stop lines of each run; dated lines; failures that never reach the
// environment; and lines written from several threads at once that stay whole.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>

#include <tq/platform/ide_cfg.h>
#include <tq/shell/system_info.h>
#include <tq/shell/trace_log_file.h>
#include <tq/testing/temp_dir.h>
#include <tq/testing/ui_fakes.h>

namespace tq::testing {
namespace {

namespace fs = std::filesystem;

// Splits the file at its newlines and keeps empty lines, so "a\n\nb\n" gives "a", "" and "b": the
// final newline adds no empty entry, and an empty file gives an empty list.
TStrings LinesOf(const std::string& path) {
  TStrings lines;
  std::string text = TempDir::Read(path);
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    // Without a final newline end is npos, and substr cuts the oversized count down to what is
    // left of the text.
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// The clock belongs to the fixture, not to a log, so time goes on from one run to the next within
// a test and stands still unless the test moves it.
class TraceLogTest : public ::testing::Test {
 protected:
  // A fixed header in place of the real machine's, so that whole files can be compared. With the
  // row of asterisks the log adds below it, it takes four lines, and the start line has index 4.
  TStrings Header() const { return {"processor     : Probe", "", "tqWendor ver.: 4.0.11"}; }
  std::unique_ptr<TraceLogFile> MakeLog() {
    // The log keeps a pointer to the fixture's clock and a callback into the fixture, so it must
    // not outlive the test.
    return std::make_unique<TraceLogFile>(dir / "logs", &clock, [this] { return Header(); });
  }
  // One run of the environment: the configuration made with the switch, a line logged, the end.
  void Run(bool logEnabled, TraceLogFile& log, const std::string& line) {
    TIDEcfg::Setup setup;
    setup.programPath = "/opt/tq/bin/tqide";
    setup.log = &log;
    setup.logEnabled = logEnabled;
    // The configuration opens the log as it is made and closes it as it is destroyed, so its
    // lifetime is the run and its start and stop lines come from here.
    TIDEcfg cfg(std::move(setup));
    clock.now = clock.now.addSecs(61);
    cfg.Log(line);
    // The configuration is destroyed only after this step, so the stop line is dated one second
    // after the logged line.
    clock.now = clock.now.addSecs(1);
  }

  TempDir dir{"tq-log"};
  ManualClock clock;
};

TEST_F(TraceLogTest, SwitchedOffTheLogCreatesNoFile) {
  auto log = MakeLog();
  Run(false, *log, "Project /w/P.tqb is opened");
  EXPECT_FALSE(fs::exists(log->Path()));
  // Not even the folder may appear, since the fixture does not make it.
  EXPECT_FALSE(fs::exists(dir / "logs"));
  // Direct calls, past the configuration's switch, are dropped as well while the log is not open.
  log->Log("not open");
  log->WriteLogLines({"a", "b"});
  EXPECT_FALSE(fs::exists(log->Path()));
}

TEST_F(TraceLogTest, TheFirstRunHeadsTheFileAndEveryRunAppendsItsStartAndStopLines) {
  auto log = MakeLog();
  EXPECT_EQ(log->Path(), dir / "logs/TQWLog.txt");
  Run(true, *log, "Project /w/P.tqb is opened");
  EXPECT_FALSE(log->IsOpen());
  // The clock starts at 12:00:00; 61 seconds later the line is logged at 12:01:01, and one more
  // second dates the stop 12:01:02.
  const TStrings first{
      "processor     : Probe",
      "",
      "tqWendor ver.: 4.0.11",
      "**************",
      "29.06.2006 12:00:00:  TQWendor 4.0.11(29 июня 2006) run",
      "29.06.2006 12:01:01:  Project /w/P.tqb is opened",
      "29.06.2006 12:01:02:  TQWendor stopped",
  };
  EXPECT_EQ(LinesOf(log->Path()), first);

  // The next run (a new log object, as in a new process) finds the file and adds no header.
  auto next = MakeLog();
  Run(true, *next, "Project /w/Q.tqb is closed");
  TStrings both = first;
  // The second run starts at 12:01:02, where the first left the clock, so its line falls at
  // 12:02:03 and its stop at 12:02:04.
  both.push_back("29.06.2006 12:01:02:  TQWendor 4.0.11(29 июня 2006) run");
  both.push_back("29.06.2006 12:02:03:  Project /w/Q.tqb is closed");
  both.push_back("29.06.2006 12:02:04:  TQWendor stopped");
  EXPECT_EQ(LinesOf(log->Path()), both);
}

TEST_F(TraceLogTest, OpeningTwiceAndClosingTwiceChangeNothing) {
  auto log = MakeLog();
  log->Open();
  log->Open();
  // These lines go in as they are, without the date that Log puts before its text.
  log->WriteLogLines({"one", "two"});
  log->Close();
  log->Close();
  log->WriteLogLine("after the end");
  EXPECT_EQ(LinesOf(log->Path()), (TStrings{"processor     : Probe", "", "tqWendor ver.: 4.0.11", "**************",
                                            "29.06.2006 12:00:00:  TQWendor 4.0.11(29 июня 2006) run", "one", "two",
                                            "29.06.2006 12:00:00:  TQWendor stopped"}));
}

TEST_F(TraceLogTest, LinesAreDatedWithTheFixedFormats) {
  auto log = MakeLog();
  // One-digit day, month, hour, minute and second show the padding with zeros, and 5 January shows
  // that the day comes before the month.
  clock.now = QDateTime(QDate(2007, 1, 5), QTime(9, 3, 4));
  EXPECT_EQ(log->DatedLine("text"), "05.01.2007 09:03:04:  text");
  clock.now = QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59));
  EXPECT_EQ(log->DatedLine(""), "31.12.2024 23:59:59:  ");
  EXPECT_EQ(TraceLogFile::StartLine(), "TQWendor 4.0.11(29 июня 2006) run");
}

TEST_F(TraceLogTest, AFileThatCannotBeWrittenLeavesTheEnvironmentRunning) {
  // The log's folder is taken by a file: nothing can be created below it.
  dir.Write("logs", "a file");
  auto log = MakeLog();
  Run(true, *log, "lost");
  EXPECT_FALSE(fs::exists(log->Path()));

  // The log's name is taken by a folder: neither created nor appended to.
  TempDir other("tq-log");
  fs::create_directory(other / "TQWLog.txt");
  TraceLogFile taken(other.path(), &clock, [] { return TStrings{"header"}; });
  taken.Open();
  // The log counts as open although its file could not be made, so the calls after this do try to
  // write and must fail quietly.
  EXPECT_TRUE(taken.IsOpen());
  taken.Log("lost");
  taken.Close();
  EXPECT_TRUE(fs::is_directory(other / "TQWLog.txt"));
  EXPECT_TRUE(fs::is_empty(other / "TQWLog.txt"));
}

TEST_F(TraceLogTest, TheLogsFolderIsNamedByTheEnvironmentOrLiesInTheUsersDataFolder) {
  const char* kept = std::getenv("TQW_LOG_DIR");
  // The value is copied at once, because the setenv and unsetenv below may invalidate the pointer
  // getenv gave.
  const std::string before = kept != nullptr ? kept : "";
  setenv("TQW_LOG_DIR", "/somewhere/logs", 1);
  EXPECT_EQ(TraceLogFile::DefaultDir(), "/somewhere/logs");
  unsetenv("TQW_LOG_DIR");
  const std::string data = std::getenv("XDG_DATA_HOME");
  EXPECT_EQ(TraceLogFile::DefaultDir(), data + "/TqWendor/TqWendor4");
  setenv("TQW_LOG_DIR", before.c_str(), 1);
}

// Lines are written whole from several threads at once, each thread's in its own order, and a
// close while they write ends the file with the stop line.
TEST_F(TraceLogTest, LinesFromSeveralThreadsAtOnceStayWhole) {
  auto log = MakeLog();
  log->Open();
  constexpr int threads = 8, lines = 400;
  std::vector<std::thread> writers;
  for (int t = 0; t < threads; ++t)
    writers.emplace_back([&log, t] {
      // Long lines make a mixed write show.
      const std::string body(300 + 37 * t, static_cast<char>('a' + t));
      // Number, counter and body all follow from the thread: thread 0 writes 300 times "a", thread
      // 7 writes 559 times "h". A piece of another thread's line would break the letter or the
      // length.
      for (int i = 0; i < lines; ++i) log->Log("t" + std::to_string(t) + " " + std::to_string(i) + " " + body);
    });
  for (std::thread& w : writers) w.join();
  log->Close();

  const TStrings all = LinesOf(log->Path());
  // Four header lines, the start line, 8 * 400 lines and the stop line: 3206.
  ASSERT_EQ(all.size(), 4u + 1 + threads * lines + 1);
  const QRegularExpression line(QRegularExpression::anchoredPattern(R"(29\.06\.2006 12:00:00:  t(\d) (\d+) ([a-h]+))"));
  std::vector<int> next(threads, 0);
  // Begins after the header and start line, and leaves out the stop line at the end.
  for (std::size_t k = 5; k + 1 < all.size(); ++k) {
    const QRegularExpressionMatch m = line.match(QString::fromStdString(all[k]));
    ASSERT_TRUE(m.hasMatch()) << "line " << k << " is not whole";
    const int t = m.captured(1).toInt();
    // Threads may interleave in any way, but each one's counter must rise by one from 0, so a
    // lost, doubled or swapped line shows here.
    EXPECT_EQ(m.captured(2).toInt(), next[t]++) << "line " << k;
    EXPECT_EQ(m.captured(3).toStdString(), std::string(300 + 37 * t, static_cast<char>('a' + t))) << "line " << k;
  }
  for (int t = 0; t < threads; ++t) EXPECT_EQ(next[t], lines);
  EXPECT_EQ(all.back(), "29.06.2006 12:00:00:  TQWendor stopped");
}

TEST_F(TraceLogTest, ACloseWhileThreadsWriteIsTheLastLine) {
  auto log = MakeLog();
  log->Open();
  // Counts finished calls of Log, not lines in the file, so it goes on rising after the close.
  std::atomic<int> written{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([&] {
      while (!stop) {
        log->Log("busy " + std::string(200, 'x'));
        ++written;
      }
    });
  while (written < 200) std::this_thread::yield();
  log->Close();
  const int atClose = written;
  while (written < atClose + 200) std::this_thread::yield();
  stop = true;
  for (std::thread& w : writers) w.join();

  const TStrings all = LinesOf(log->Path());
  // A line let through after the close would stand below the stop line and fail here.
  EXPECT_EQ(all.back(), "29.06.2006 12:00:00:  TQWendor stopped");
  for (std::size_t k = 5; k + 1 < all.size(); ++k)
    ASSERT_EQ(all[k], "29.06.2006 12:00:00:  busy " + std::string(200, 'x')) << "line " << k;
}

// The pattern must cover the whole text, so anything extra before or after it fails.
bool Matches(const std::string& text, const char* pattern) {
  return QRegularExpression(QRegularExpression::anchoredPattern(pattern))
      .match(QString::fromStdString(text))
      .hasMatch();
}

TEST(SystemInfo, TheHeaderDescribesThisMachineInNineLabelledLines) {
  const TStrings lines = GetSystemInfoLines();
  ASSERT_EQ(lines.size(), 9u);
  const char* labels[] = {
      "processor     : ", "phys.memory   : ", "oper.system   : ", "video card    : ", "command line  : "};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_TRUE(lines[i].starts_with(labels[i])) << lines[i];
  EXPECT_EQ(lines[5], "");
  EXPECT_EQ(lines[6], "tqWendor ver.: 4.0.11");
  // Only the beginning is compared: the line holds the path of the program file and may go on
  // after it.
  EXPECT_TRUE(lines[7].starts_with("working dir  : " + QCoreApplication::applicationFilePath().toStdString()))
      << lines[7];
  // Accepts for example "disk (/)    : 100 Gb (20.5 Gb free)".
  EXPECT_TRUE(Matches(lines[8], R"(disk \(/.*\)    : [0-9.]+ (bytes|Kb|Mb|Gb) \([0-9.]+ (bytes|Kb|Mb|Gb) free\))"))
      << lines[8];
  EXPECT_TRUE(Matches(GetMemoryText(), R"([0-9.]+ (Mb|Gb))")) << GetMemoryText();
  EXPECT_FALSE(GetProcessorText().empty());
  EXPECT_TRUE(Matches(GetVideoText(), R"(.*: \d+ x \d+ - .*)")) << GetVideoText();
  // The command line must name the test program, so this check depends on the name it is built
  // under.
  EXPECT_NE(lines[4].find("tq_shell_tests"), std::string::npos) << lines[4];
}

}  // namespace
}  // namespace tq::testing
