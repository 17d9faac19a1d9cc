// Starting programs by argument vector: paths and arguments with blanks, quotes and semicolons
// reach the program as they are, in the folder asked for; exit codes, start failures with their
// system codes, and programs that run on their own until they end or are ended.
#include <filesystem>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QtTest/QTest>

#include <tq/platform/process_runner.h>
#include <tq/testing/temp_dir.h>

namespace tq::testing {
namespace {

// Runs a copy of a probe program through the runner and compares what the probe saw with what was
// passed. SetUp puts the copy under an awkward path and names a report file in the environment;
// the probe leaves its arguments and folder there and, on a normal end, exits with the number of
// its arguments. A test therefore has to see the program end before it calls Report. Failed starts
// are checked through both ExecAndWait and the child object that ExecNoWait returns.
class ProcessRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(Odd());
    std::filesystem::create_directories(dir / "work folder; 2");
    std::filesystem::copy_file(TQ_ARGV_PROBE, Program());
    // Set in the test's own environment, which the started program inherits, so this has to come
    // before any start.
    setenv("TQ_ARGV_PROBE_OUT", (dir / "out").c_str(), 1);
  }
  void TearDown() override { unsetenv("TQ_ARGV_PROBE_OUT"); }

  std::string Odd() const { return dir / "a folder; with 'quotes' and \"more\""; }
  std::string Program() const { return Odd() + "/my \"prog\";x.exe"; }
  // What the probe reported: its arguments, then its folder.
  TStrings Report() const {
    const std::string bytes = TempDir::Read(dir / "out");
    TStrings parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
      if (bytes[i] == '\0') {
        // Each zero byte ends one argument, and an empty argument gives an empty part instead of
        // vanishing. For "x\0y\0/w\n" the parts are "x", "y" and, from the push after the loop,
        // "/w\n".
        parts.push_back(bytes.substr(start, i - start));
        start = i + 1;
      }
    parts.push_back(bytes.substr(start));
    return parts;
  }

  TempDir dir{"tq-processes"};
  QtProcessRunner runner;
};

TEST_F(ProcessRunnerTest, ArgumentsAndFolderReachTheProgramAsGiven) {
  // A shell would split, expand or run several of these, so they arrive unchanged only if none
  // comes between. There are 11 arguments, the empty one included, so the exit code has to be 11.
  const TStrings args = {"a b",   "\"quoted\"",  "semi;colon", "",    "it's",      "$HOME",
                         "*.tqb", "back\\slash", "Класс 1",    "/R+", "a && b | c"};
  const ExecResult r = runner.ExecAndWait(Program(), args, dir / "work folder; 2");
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, static_cast<int>(args.size()));
  TStrings expected = args;
  expected.push_back(dir / "work folder; 2\n");
  EXPECT_EQ(Report(), expected);
}

TEST_F(ProcessRunnerTest, WithoutAFolderTheProgramRunsInTheCurrentOne) {
  const ExecResult r = runner.ExecAndWait(Program(), {}, "");
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(Report(), (TStrings{std::filesystem::current_path().string() + "\n"}));
}

TEST_F(ProcessRunnerTest, AFailedStartGivesTheSystemsCode) {
  dir.Write("not a program.txt", "echo hello\n");
  struct Case {
    const char* name;
    std::string program, folder;
    int code;
  };
  // On Linux 2 is ENOENT and 13 is EACCES. A missing working folder gives 2 as well, although the
  // program itself exists.
  const Case cases[] = {
      {"a missing program", dir / "missing.exe", "", 2},
      {"a missing program on the search path", "tq-no-such-program-anywhere", "", 2},
      {"a file that cannot run", dir / "not a program.txt", "", 13},
      {"a folder", dir.path(), "", 13},
      {"a missing folder", Program(), dir / "no such folder", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ExecResult r = runner.ExecAndWait(c.program, {}, c.folder);
    EXPECT_FALSE(r.started);
    EXPECT_EQ(r.exitCode, c.code);
    const auto child = runner.ExecNoWait(c.program, {}, c.folder);
    EXPECT_FALSE(child->Started());
    EXPECT_EQ(child->Error(), c.code);
    EXPECT_FALSE(child->Running());
    // With no process to wait for, Wait gives -1, which no exit code or 128 + signal can equal.
    EXPECT_EQ(child->Wait(), -1);
  }
}

TEST_F(ProcessRunnerTest, AProgramEndedByASignalGives128PlusItsNumber) {
  const ExecResult r = runner.ExecAndWait(Program(), {"--signal"}, "");
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 128 + 9);
}

TEST_F(ProcessRunnerTest, AProgramRunsOnItsOwnUntilItIsEnded) {
  const auto child = runner.ExecNoWait(Program(), {"--sleep"}, "");
  ASSERT_TRUE(child->Started());
  EXPECT_EQ(child->Error(), 0);
  EXPECT_GT(child->Pid(), 0);
  EXPECT_TRUE(child->Running());
  std::vector<int> ends;
  child->OnFinished([&](int code) { ends.push_back(code); });
  child->Terminate();
  // Signal 9 gives 137, the same code that the callback has to receive below.
  EXPECT_EQ(child->Wait(), 128 + 9);
  EXPECT_FALSE(child->Running());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !ends.empty(); }, 5000));
  EXPECT_EQ(ends, (std::vector<int>{128 + 9}));
}

TEST_F(ProcessRunnerTest, TheEndOfAProgramIsToldOnTheEventLoop) {
  const auto child = runner.ExecNoWait(Program(), {"x", "y"}, "");
  ASSERT_TRUE(child->Started());
  std::vector<int> ends;
  // The probe may already have ended by now; the callback has to be told even so.
  child->OnFinished([&](int code) { ends.push_back(code); });
  EXPECT_TRUE(QTest::qWaitFor([&] { return !ends.empty(); }, 10000));
  EXPECT_EQ(ends, (std::vector<int>{2}));
  // Wait still gives the code after the end has been told: 2, for the two arguments.
  EXPECT_EQ(child->Wait(), 2);
  EXPECT_EQ(Report(), (TStrings{"x", "y", std::filesystem::current_path().string() + "\n"}));
}

}  // namespace
}  // namespace tq::testing
