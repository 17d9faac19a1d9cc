// Diagnostics lines and files, outputs that appear only when complete, and the frame of a program's
// main.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>

#include <tq/outside/atomic_output.h>
#include <tq/outside/diagnostics.h>
#include <tq/outside/exit_codes.h>
#include <tq/outside/program.h>
#include <tq/outside/switches.h>
#include <tq/testing/temp_dir.h>

namespace tq::outside {
namespace {

namespace fs = std::filesystem;

// The three cases are a full place, a line of 0 that leaves the place out, and a message with a
// line break, whose two characters become two spaces.
TEST(Diagnostics, LinesCarryFilePlaceSeverityAndMessage) {
  EXPECT_EQ(FormatDiagnostic({"a.tql", 3, 7, Severity::Error, "Неверная прагма"}), "a.tql:3:7: error: Неверная прагма");
  EXPECT_EQ(FormatDiagnostic({"a.tql", 0, 0, Severity::Warning, "x"}), "a.tql: warning: x");
  EXPECT_EQ(FormatDiagnostic({"a.tql", 1, 1, Severity::Error, "two\r\nlines"}), "a.tql:1:1: error: two  lines");
}

TEST(Diagnostics, EchoedKeptUpToTheLimitAndWrittenOrRemoved) {
  testing::TempDir dir("tq-diag");
  std::ostringstream echo;
  // The limit of 3 counts warnings and errors together.
  DiagnosticList list(&echo, 3);
  list.Add({"f", 1, 1, Severity::Warning, "w"});
  EXPECT_FALSE(list.HasErrors());
  for (int i = 0; i < 5; ++i) list.Add({"f", 2 + i, 1, Severity::Error, "e"});
  EXPECT_TRUE(list.Full());
  EXPECT_EQ(list.Items().size(), 3u);
  EXPECT_EQ(list.ErrorCount(), 2u);
  // The echo stops at the limit too, so it shows the same three lines as the list.
  EXPECT_EQ(echo.str(), "f:1:1: warning: w\nf:2:1: error: e\nf:3:1: error: e\n");
  const std::string path = dir / "t.err";
  list.WriteFile(path);
  // The file's text equals the echo, since both are made by FormatDiagnostic with a line feed
  // after each.
  EXPECT_EQ(testing::TempDir::Read(path), echo.str());
  EXPECT_FALSE(fs::exists(path + ".part"));
  // An empty list must delete the file the full list has just written.
  DiagnosticList().WriteFile(path);
  EXPECT_FALSE(fs::exists(path));
}

TEST(AtomicOutput, TheTargetAppearsOnlyOnCommit) {
  testing::TempDir dir("tq-atomic");
  const std::string target = dir.Write("out.tqb", "old");
  // Stands for a part left by a run that ended before its Commit.
  dir.Write("out.tqb.part", "stale");
  {
    AtomicOutput out(target);
    EXPECT_FALSE(fs::exists(out.PartPath()));  // the stale part is gone
    dir.Write("out.tqb.part", "new");
    // The new content is complete in the part, yet the target still reads as before.
    EXPECT_EQ(testing::TempDir::Read(target), "old");
    out.Commit();
  }
  EXPECT_EQ(testing::TempDir::Read(target), "new");
  {
    AtomicOutput out(target);
    // This scope ends without Commit, so the destructor has to delete the part and leave the
    // target alone.
    dir.Write("out.tqb.part", "abandoned");
  }
  EXPECT_FALSE(fs::exists(target + ".part"));
  EXPECT_EQ(testing::TempDir::Read(target), "new");

  WriteFileAtomically(dir / "a.txt", "text");
  EXPECT_EQ(testing::TempDir::Read(dir / "a.txt"), "text");
  // The part cannot be opened in a folder that does not exist, which must surface as an exception.
  EXPECT_THROW(WriteFileAtomically(dir / "missing/a.txt", "text"), Exception);
  EXPECT_TRUE(RemoveFile(dir / "a.txt"));
  // The second call finds nothing and still succeeds, so callers need not check for the file
  // first.
  EXPECT_TRUE(RemoveFile(dir / "a.txt"));
  fs::create_directory(dir / "folder");
  // A folder is refused even when empty, and the next check shows it is still there.
  EXPECT_FALSE(RemoveFile(dir / "folder"));
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
}

TEST(Program, WhatEscapesTheBodyBecomesAnExitCode) {
  std::ostringstream err;
  // One argument plus 10 gives 11: the body's own result passes through unchanged.
  EXPECT_EQ(RunProgram({"a"}, err, [](const auto& args) { return static_cast<int>(args.size()) + 10; }), 11);
  EXPECT_EQ(RunProgram({}, err, [](const auto&) -> int { throw UsageError("Неизвестный ключ: /Q"); }), ExitUsageError);
  EXPECT_EQ(RunProgram({}, err, [](const auto&) -> int { throw std::runtime_error("boom"); }), ExitInternalError);
  // A thrown int has no text to show, so its message carries "?".
  EXPECT_EQ(RunProgram({}, err, [](const auto&) -> int { throw 5; }), ExitInternalError);
  // All the runs share one stream, so this also shows that the successful run wrote nothing.
  EXPECT_EQ(err.str(), "Неизвестный ключ: /Q\nВнутренняя ошибка: boom\nВнутренняя ошибка: ?\n");
}

}  // namespace
}  // namespace tq::outside
