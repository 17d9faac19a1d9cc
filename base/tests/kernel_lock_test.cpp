// The kernel's lock between threads, and failures asked for ahead of the calls they stop.
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kernel_fixture.h"

namespace tq::kernel::test {
namespace {

class KernelLock : public FreshBase {};

// Every thread creates, rewrites, reads back and deletes records of one base at once: a lock that
// let two calls in together would hand out an identifier twice, lose a record or a count.
TEST_F(KernelLock, ThreadsWorkingOnOneBaseLoseNothing) {
  constexpr int kThreads = 8, kRecords = 1500;
  Handle b(path);
  ASSERT_TRUE(b.ok());
  const std::uint64_t callsBefore = testing::TotalCalls();
  std::vector<std::vector<TOID>> kept(kThreads);
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRecords; ++i) {
        const std::string text = std::to_string(t) + "-" + std::to_string(i);
        const TOID id = b.Create(text);
        if (id == NullOid || !b.Write(id, text + "!") || b.Read(id) != text + "!") ++wrong[t];
        if (i % 3 == 0) {
          if (!DelTQBObj(b.h1, b.h2, id, 3, 0)) ++wrong[t];
        } else {
          kept[t].push_back(id);
        }
      }
    });
  for (std::thread& th : threads) th.join();
  // Per record: create, write, the length and the read, and a deletion for every third.
  constexpr std::uint64_t kDeleted = (kRecords + 2) / 3;
  EXPECT_EQ(testing::TotalCalls() - callsBefore, std::uint64_t(kThreads) * (4 * kRecords + kDeleted));
  const testing::Counters c = testing::GetCounters(b.h1, b.h2);
  EXPECT_EQ(c.creates, std::uint64_t(kThreads) * kRecords);
  EXPECT_EQ(c.deletes, std::uint64_t(kThreads) * kDeleted);
  std::set<TOID> ids;
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(wrong[t], 0) << "thread " << t;
    for (std::size_t k = 0; k < kept[t].size(); ++k) {
      ids.insert(kept[t][k]);
      const int i = int(k / 2 * 3 + k % 2 + 1);  // the records kept are those of i % 3 != 0
      EXPECT_EQ(b.Read(kept[t][k]), std::to_string(t) + "-" + std::to_string(i) + "!");
    }
  }
  const std::vector<TOID> held = testing::RecordIds(b.h1, b.h2);
  std::set<TOID> heldSet(held.begin(), held.end());
  EXPECT_EQ(ids.size(), std::size_t(kThreads) * (kRecords - kDeleted));
  for (TOID id : ids) EXPECT_TRUE(heldSet.contains(id)) << id;
}

// A failure asked for waits for its own operation, whatever other one is taken first.
TEST_F(KernelLock, AFailureAskedForWaitsForItsOperation) {
  Handle b(path);
  ASSERT_TRUE(b.ok());
  testing::FailNext(testing::Fail::Save);
  testing::FailNext(testing::Fail::Create);
  EXPECT_EQ(b.Create("a"), NullOid);
  EXPECT_EQ(b.LastCode(), ErrInjected);
  EXPECT_NE(b.Create("b"), NullOid) << "taken once";
  EXPECT_FALSE(b.Save()) << "the save's failure is still pending after the creation took its own";
  EXPECT_EQ(b.LastCode(), ErrInjected);
  EXPECT_TRUE(b.Save());
  EXPECT_NE(b.Create("c"), NullOid);
}

}  // namespace
}  // namespace tq::kernel::test
