// The gap buffer of the node cache against a plain vector, over a random run of edits.
#include <gtest/gtest.h>

#include <random>

#include "list_cache.h"
#include "list_fixture.h"

namespace tq::listtest {
namespace {

TEST_F(ListTest, NodeCacheKeepsOrderThroughEdits) {
  NodeCache cache;
  std::vector<TOID> model;
  std::mt19937 rng(99);
  TOID next = 1;
  for (int step = 0; step < 3000; ++step) {
    const std::size_t n = model.size();
    if (n == 0 || rng() % 3 != 0) {
      // Bursts at one place and jumps elsewhere.
      const std::size_t at = step % 50 < 40 && n > 0 ? n / 2 : rng() % (n + 1);
      Owned<TListNode> node = MakeOwned<TListNode>(&db);
      node->element = next;
      model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), next++);
      cache.insert(at, std::move(node));
    } else {
      const std::size_t at = rng() % n;
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
      cache.erase(at);
    }
    ASSERT_EQ(cache.size(), model.size());
    if (step % 97 == 0 || step > 2990) {
      for (std::size_t i = 0; i < model.size(); ++i) {
        ASSERT_EQ(cache[i]->element, model[i]) << step << " " << i;
      }
    }
  }
  if (!model.empty()) {
    EXPECT_EQ(cache.front()->element, model.front());
    EXPECT_EQ(cache.back()->element, model.back());
  }
}

}  // namespace
}  // namespace tq::listtest
