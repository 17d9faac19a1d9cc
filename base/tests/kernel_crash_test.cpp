// A process killed in the middle of saving leaves the old state or the new one, never a mix.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

#include "kernel_fixture.h"

namespace tq::kernel::test {
namespace {

constexpr int kRecords = 40;

std::string Payload(long gen, int i) {
  std::string s = std::to_string(gen) + ":" + std::to_string(i) + ":";
  // Some records are large enough to be compressed.
  s.resize(i % 5 == 0 ? 3000 : 120, char('a' + gen % 26));
  return s;
}

long GenOf(const std::string& s) { return std::stol(s.substr(0, s.find(':'))); }

// Rewrites every record with the next generation, replaces one record by a new one, and saves,
// over and over until it is killed. Writes a byte to done after every save.
[[noreturn]] void SaveForever(const std::string& path, int done) {
  std::int32_t h1 = -1, h2 = -1;
  for (int tries = 0; tries < 1000 && h1 < 0; ++tries) {
    OpenTQBase(path, h1, h2);
    if (h1 < 0) usleep(1000);
  }
  if (h1 < 0) _exit(3);
  SetTQBaseMode(h1, h2, ModeCompress, 1);
  std::vector<TOID> ids = testing::RecordIds(h1, h2);
  std::vector<TOID> data(ids.begin() + 1, ids.end());  // without the root list
  for (;;) {
    std::string first(GetTQBObjLength(h1, h2, data[0]), '\0');
    ReadTQBObj(h1, h2, data[0], 3, 0, first.data(), std::uint32_t(first.size()));
    long gen = GenOf(first) + 1;
    for (int i = 0; i < int(data.size()) - 1; ++i) {
      std::string p = Payload(gen, i);
      WriteTQBObj(h1, h2, data[i], 3, 0, std::uint32_t(p.size()), p.data());
    }
    DelTQBObj(h1, h2, data.back(), 3, 0);
    std::string p = Payload(gen, int(data.size()) - 1);
    data.back() = CreateTQBObj(h1, h2, p.data(), 3, 0, std::uint32_t(p.size()));
    if (!SaveTQBase(h1, h2)) _exit(4);
    if (write(done, "s", 1) != 1) _exit(5);
  }
}

// Runs work in a forked child, which writes to the descriptor it is given after each step it
// completes, and kills the child delay after its first step: whether it got that far, and how it
// ended.
struct KilledChild {
  bool stepped = false;
  int status = 0;
};

template <class Work>
KilledChild KillAfterFirstStep(Work work, useconds_t delay) {
  KilledChild child;
  int done[2];
  if (pipe(done) != 0) {
    ADD_FAILURE() << "no pipe";
    return child;
  }
  pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "no fork";
    close(done[0]);
    close(done[1]);
    return child;
  }
  if (pid == 0) {
    close(done[0]);
    work(done[1]);
  }
  close(done[1]);
  pollfd p{done[0], POLLIN, 0};
  child.stepped = poll(&p, 1, 20000) == 1;
  usleep(delay);
  kill(pid, SIGKILL);
  if (waitpid(pid, &child.status, 0) != pid) ADD_FAILURE() << "the child was not reaped";
  close(done[0]);
  return child;
}

TEST(KernelCrash, KilledDuringSaveLeavesOldOrNewState) {
  TempDir dir;
  std::string path = dir / "crash.tqb";
  ASSERT_TRUE(CreateTQBase(path));
  {
    Handle b(path);
    for (int i = 0; i < kRecords; ++i) ASSERT_NE(b.Create(Payload(0, i)), NullOid);
    ASSERT_TRUE(b.Save());
  }
  // How long one round of rewriting and saving takes here, so that the kills spread over whole
  // saves however fast or loaded the machine is.
  long cycleUs = 0;
  {
    Handle b(path);
    auto start = std::chrono::steady_clock::now();
    std::vector<TOID> ids = testing::RecordIds(b.h1, b.h2);
    for (std::size_t i = 1; i < ids.size(); ++i) b.Write(ids[i], Payload(0, int(i) - 1));
    ASSERT_TRUE(b.Save());
    cycleUs =
        long(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
  }
  std::mt19937 rng(4242);
  long lastGen = 0;
  int midCommit = 0;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    // After the child's first save, kill it somewhere in the next few.
    KilledChild child = KillAfterFirstStep([&](int done) { SaveForever(path, done); },
                                           useconds_t(rng() % std::uint32_t(3 * cycleUs + 1)));
    ASSERT_TRUE(child.stepped) << "the child never saved";
    ASSERT_TRUE(WIFSIGNALED(child.status)) << "the child stopped by itself, status " << child.status;

    // A journal left behind means the kill came in the middle of a commit.
    if (std::filesystem::exists(path + "-journal")) ++midCommit;
    Handle b(path);
    ASSERT_TRUE(b.ok()) << "error " << OpenError();
    std::vector<TOID> ids = testing::RecordIds(b.h1, b.h2);
    ASSERT_EQ(ids.size(), std::size_t(kRecords + 1));
    long gen = GenOf(b.Read(ids[1]));
    for (int i = 0; i < kRecords; ++i) EXPECT_EQ(b.Read(ids[std::size_t(i) + 1]), Payload(gen, i));
    EXPECT_GT(gen, lastGen) << "the child's saves were lost";
    lastGen = gen;
    b.Close();
    EXPECT_EQ(RawText(path, "PRAGMA integrity_check"), "ok");
  }
  EXPECT_GT(midCommit, 0) << "no kill came during a commit";
  std::cout << "kills during a commit: " << midCommit << " of 40\n";
}

// The names in dir other than those given.
std::vector<std::string> OtherFiles(const std::string& dir, const std::vector<std::string>& known) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    if (std::find(known.begin(), known.end(), n) == known.end()) names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Copies the base to target over and over until it is killed; a byte to done after every copy.
[[noreturn]] void KeepForever(const std::string& path, const std::string& target, int done) {
  std::int32_t h1 = -1, h2 = -1;
  SetTQBaseMode(-1, 0, ModeReadOnly, 1);
  OpenTQBase(path, h1, h2);
  if (h1 < 0) _exit(3);
  for (;;) {
    if (!KeepTQBase(h1, h2, target)) _exit(4);
    if (write(done, "k", 1) != 1) _exit(5);
  }
}

// A copy killed midway leaves its temporary file and journal beside the target; the next copy to
// that target, or the next open of it, removes them.
TEST(KernelCrash, KilledDuringKeepLeavesNothingAfterTheNextKeepOrOpen) {
  TempDir dir;
  std::string path = dir / "source.tqb", target = dir / "target.tqb";
  ASSERT_TRUE(CreateTQBase(path));
  {
    Handle b(path);
    for (int i = 0; i < 3000; ++i) ASSERT_NE(b.Create(Payload(1, i)), NullOid);
    ASSERT_TRUE(b.Save());
  }
  long cycleUs = 0;
  {
    Handle b(path);
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(KeepTQBase(b.h1, b.h2, target));
    cycleUs =
        long(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
  }
  const std::vector<std::string> known{"source.tqb", "target.tqb"};
  std::mt19937 rng(777);
  int leftBehind = 0;
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    KilledChild child = KillAfterFirstStep([&](int done) { KeepForever(path, target, done); },
                                           useconds_t(rng() % std::uint32_t(2 * cycleUs + 1)));
    ASSERT_TRUE(child.stepped) << "the child never kept a copy";
    if (!OtherFiles(dir.path(), known).empty()) ++leftBehind;
    if (round % 2 == 0) {
      Handle t(target);
      EXPECT_TRUE(t.ok()) << "error " << OpenError();
    } else {
      Handle b(path);
      EXPECT_TRUE(KeepTQBase(b.h1, b.h2, target));
    }
    EXPECT_EQ(OtherFiles(dir.path(), known), std::vector<std::string>{});
  }
  EXPECT_GT(leftBehind, 0) << "no kill came in the middle of a copy";
  std::cout << "kills that left a temporary file: " << leftBehind << " of 30\n";
}

// Only what a process that is gone left behind is removed: the temporary files of a live copy, and
// those of other targets, stay.
TEST(KernelCrash, StaleTemporaryFilesAreThoseOfGoneProcesses) {
  TempDir dir;
  std::string target = dir / "t.tqb";
  ASSERT_TRUE(CreateTQBase(target));
  pid_t gone = fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  pid_t alive = fork();
  ASSERT_GE(alive, 0);
  if (alive == 0) {
    pause();
    _exit(0);
  }
  auto name = [](pid_t pid, const char* rest) { return ".t.tqb." + std::to_string(pid) + rest; };
  const std::vector<std::string> stale{name(gone, ".0badf00d.tmp"), name(gone, ".0badf00d.tmp-journal"),
                                       name(gone, ".12345678.tmp-journal")};
  const std::vector<std::string> kept{name(alive, ".0badf00d.tmp"), name(alive, ".0badf00d.tmp-journal"),
                                      name(gone, ".0badf00.tmp"),   ".u.tqb." + std::to_string(gone) + ".0badf00d.tmp",
                                      name(gone, ".0badf00d.tmpx"), "t.tqb." + std::to_string(gone) + ".0badf00d.tmp"};
  for (const auto* list : {&stale, &kept})
    for (const std::string& n : *list) std::ofstream(dir / n).put('x');
  {
    Handle t(target);
    EXPECT_TRUE(t.ok());
  }
  kill(alive, SIGKILL);
  waitpid(alive, nullptr, 0);
  std::vector<std::string> left = OtherFiles(dir.path(), {"t.tqb"});
  std::vector<std::string> want = kept;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(left, want);
}

}  // namespace
}  // namespace tq::kernel::test
