// Nodes are made from the blocks of nodes freed before: trees made, freed and made again, of nodes of
// other sizes in between, keep their values, on this thread and on threads that end while nodes they
// made live on (AddressSanitizer sees a block used after it was freed, LeakSanitizer a block that a
// list never gives back).
#include <thread>

#include <tq/lang/op_result.h>

#include "tree_helper.h"

namespace tq::testing {
namespace {

class NodePoolTest : public LangTest {
 protected:
  // x + k * 2 for k = 0 .. count-1, each tree evaluated and freed before the next is made.
  std::string SumsOf(d_Database* base, TestScope& names, int count) {
    std::string out;
    for (int k = 0; k < count; ++k) {
      Owned<TExpression> e = Own<TExpression>(MakeOp(base, op::Add, MakeRef(base, names.Object("x")),
                                                     MakeOp(base, op::Mul, MakeInt(base, k), MakeInt(base, 2))));
      out += ValueText(e.get()) + ";";
    }
    return out;
  }
};

TEST_F(NodePoolTest, NodesMadeFromFreedBlocksKeepTheirValues) {
  VarProcessorScope in(scope.get());
  std::string expected;
  for (int k = 0; k < 300; ++k) expected += std::to_string(2 + 2 * k) + ".000;";
  EXPECT_EQ(SumsOf(&db, *scope, 300), expected);
  EXPECT_EQ(SumsOf(&db, *scope, 300), expected);

  // A thread's nodes freed here, and this thread's freed there; the thread's own lists go with it.
  std::vector<Owned<TExpression>> made;
  std::vector<Owned<TExpression>> ours;
  for (int k = 0; k < 100; ++k) ours.push_back(Own<TExpression>(Int(k)));
  std::thread other([&] {
    for (int k = 0; k < 100; ++k) made.push_back(Own<TExpression>(MakeInt(&db, k)));
    ours.clear();
    for (int k = 0; k < 100; ++k) Own<TExpression>(MakeInt(&db, k)).reset();
  });
  other.join();
  std::string left;
  for (const Owned<TExpression>& e : made) left += ValueText(e.get());
  std::string numbers;
  for (int k = 0; k < 100; ++k) numbers += std::to_string(k);
  EXPECT_EQ(left, numbers);
  made.clear();
  EXPECT_EQ(SumsOf(&db, *scope, 300), expected);
}

#if defined(__SANITIZE_ADDRESS__)
// A freed node's block waits on its list to be made again, and reading it meanwhile is caught all the
// same.
TEST_F(NodePoolTest, ANodeReadAfterItWasFreedIsCaught) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        TLiteral* node = Int(1);
        d_Object::Release(node);
        volatile std::uint8_t kind = node->NodeKind();
        (void)kind;
      },
      "use-after-poison");
}
#endif

}  // namespace
}  // namespace tq::testing
