// Small blocks taken on one thread and given back on another, and lists that end with their
// thread: every byte of every block taken must be its own (the sanitizers check each one written)
// and every block must go back to the heap in the end (the leak check).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <tq/base/memos.h>
#include <tq/base/small_blocks.h>
#include <tq/base/values.h>

namespace tq {
namespace {

using Blocks = std::vector<std::pair<void*, std::size_t>>;

// Sizes below, at and above a grain and the largest kept, and some that are never kept.
constexpr std::size_t kSizes[] = {0, 1, 16, 17, 112, 120, 239, 240, 241, 495, 496, 497, 1000};

Blocks TakeEach(unsigned char fill) {
  Blocks taken;
  for (int round = 0; round < 3; ++round)
    for (std::size_t size : kSizes) {
      void* p = TakeSmallBlock(size);
      std::memset(p, fill, size);
      taken.emplace_back(p, size);
    }
  return taken;
}

void GiveAll(const Blocks& blocks) {
  for (auto [p, size] : blocks) GiveSmallBlock(p, size);
}

TEST(SmallBlocks, BlocksCrossThreadsAndOutliveTheListsThatKeptThem) {
  Blocks fromThread;
  std::thread([&] { fromThread = TakeEach(0xAB); }).join();
  GiveAll(fromThread);                 // kept here, though taken on a thread now gone
  const Blocks here = TakeEach(0xCD);  // served from what was just kept, each as large as asked
  std::thread([&] {
    GiveAll(here);  // kept by a thread whose lists end with it
    GiveAll(TakeEach(0xEF));
  }).join();
  GiveSmallBlock(nullptr, 16);

  // Strings and memos made on one thread and released on another keep their values to the end.
  std::vector<Owned<d_String>> strings;
  std::vector<Owned<d_SMemo>> memos;
  std::thread([&] {
    for (int i = 0; i < 50; ++i) {
      strings.push_back(MakeOwned<d_String>(nullptr));
      strings.back()->SetValue("a name longer than a short string's buffer " + std::to_string(i));
      memos.push_back(MakeOwned<d_SMemo>(nullptr));
      memos.back()->Lines() = {"comment", std::to_string(i)};
    }
  }).join();
  for (std::size_t i = 0; i < strings.size(); ++i) {
    EXPECT_EQ(strings[i]->Value(), "a name longer than a short string's buffer " + std::to_string(i));
    EXPECT_EQ(memos[i]->Lines(), (TStrings{"comment", std::to_string(i)}));
  }
  strings.clear();
  memos.clear();
}

}  // namespace
}  // namespace tq
