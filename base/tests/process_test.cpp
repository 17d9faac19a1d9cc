#include <gtest/gtest.h>
#include <tq/base/process.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace tq {
namespace {

// The state letter of /proc/<pid>/stat, or 0 when the process no longer exists.
char ProcState(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all;
  if (!std::getline(in, all)) return 0;
  auto p = all.rfind(')');
  return p == std::string::npos || p + 2 >= all.size() ? 0 : all[p + 2];
}

// Waits until the pid has left the process table (reaped) or a generous limit passes.
bool Gone(int pid) {
  for (int i = 0; i < 500; ++i) {
    if (ProcState(pid) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(Process, ExitCodes) {
  int code = -1;
  EXPECT_TRUE(ExecAndWait("sh -c \"exit 3\"", code));
  EXPECT_EQ(code, 3);
  EXPECT_TRUE(ExecArgvAndWait({"sh", "-c", "exit 0"}, code));
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(ExecAndWaitShow("sh -c \"kill -TERM $$\"", 1, code));
  EXPECT_EQ(code, 128 + 15);  // killed by a signal
}

TEST(Process, MissingProgramIsNotStarted) {
  int code = 0;
  EXPECT_FALSE(ExecAndWait("/nonexistent/program arg", code));
  EXPECT_EQ(code, 2);  // ENOENT
  EXPECT_FALSE(ExecAndWait("no-such-program-of-ours", code));
  EXPECT_EQ(code, 2);
  EXPECT_FALSE(ExecAndWait("", code));
  ProcessHandle h;
  int tid = 7;
  EXPECT_FALSE(ExecNoWaitEx("/nonexistent/program", h, tid));
  EXPECT_EQ(tid, 0);
  EXPECT_EQ(h.Error(), 2);
  EXPECT_EQ(h.Wait(), -1);
  EXPECT_FALSE(h.Terminate());
}

TEST(Process, NoShellInBetween) {
  // Shell syntax reaches the program as plain text.
  int code = -1;
  EXPECT_TRUE(ExecArgvAndWait({"sh", "-c", "test \"$1\" = 'a;b $(x)'", "sh", "a;b $(x)"}, code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(CommandLineToArgv("prog \"a b\"  \"\" c"), (TStrings{"prog", "a b", "", "c"}));
}

TEST(Process, TerminateAndWaitReaps) {
  ProcessHandle h;
  int tid = 0;
  ASSERT_TRUE(ExecNoWaitEx("sleep 30", h, tid));
  EXPECT_EQ(tid, h.Pid());
  EXPECT_TRUE(h.Running());
  EXPECT_TRUE(h.Terminate());
  EXPECT_EQ(h.Wait(), 128 + 9);
  EXPECT_FALSE(h.Running());
  EXPECT_FALSE(h.Terminate());  // already ended: no signal to anyone
  EXPECT_EQ(ProcState(tid), 0);
}

TEST(Process, DroppedHandleLeavesNoZombie) {
  int pidEnded, pidRunning;
  {
    ProcessHandle h;
    ASSERT_TRUE(ExecNoWait("true", h));
    pidEnded = h.Pid();
    // Ended but not yet reaped: a zombie until the handle goes.
    for (int i = 0; i < 500 && ProcState(pidEnded) != 'Z'; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ProcState(pidEnded), 'Z');
    ProcessHandle h2;
    ASSERT_TRUE(ExecNoWait("sleep 0.2", h2));
    pidRunning = h2.Pid();
    h = ProcessHandle();  // never waited for by anyone but the handle
  }
  EXPECT_TRUE(Gone(pidEnded));
  EXPECT_TRUE(Gone(pidRunning));
}

TEST(Process, WaitForTimesOutAndMoves) {
  ProcessHandle h = ProcessHandle::Spawn({"sleep", "30"});
  ASSERT_TRUE(h.Started());
  int code = -1;
  EXPECT_FALSE(h.WaitFor(20, code));
  ProcessHandle moved = std::move(h);
  EXPECT_FALSE(h.Started());
  EXPECT_TRUE(moved.Terminate());
  EXPECT_TRUE(moved.WaitFor(10000, code));
  EXPECT_EQ(code, 137);
}

}  // namespace
}  // namespace tq
