// Diagnostic item trees and the checkers' exception.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <tq/model/diagnostics.h>

namespace tq {
namespace {

// Covers item trees, where AddItem returns a plain pointer to a child that its parent owns, and an
// exception that carries its message by length, zero bytes included.
TEST(Diagnostics, AddItemReturnsTheChildSoThatGrandchildrenCanBeAdded) {
  auto root = std::make_unique<TErrorInfo>(0, "class C");
  TErrorInfo* child = root->AddItem(7, "a");
  TErrorInfo* grandchild = child->AddItem(8, "b");
  ASSERT_EQ(root->Items().size(), 1u);
  EXPECT_EQ(root->Items()[0].get(), child);
  EXPECT_EQ(child->Code(), 7);
  EXPECT_EQ(grandchild->Message(), "b");
  TErrorInfo* warning = root->AddItem(std::make_unique<TWarningInfo>(9, "warn"));
  EXPECT_NE(dynamic_cast<TWarningInfo*>(warning), nullptr);
  EXPECT_EQ(root->Items().size(), 2u);
  // Destroying the root frees the whole tree (the sanitizers check it).
  root.reset();
  auto empty = std::make_unique<TErrorInfo>(1, "");
  EXPECT_TRUE(empty->Items().empty());
}

TEST(Diagnostics, ADeepTreeIsFreedWithoutRecursion) {
  auto root = std::make_unique<TErrorInfo>(0, "root");
  TErrorInfo* at = root.get();
  // Each item hangs under the one before, 200000 levels deep, so a destructor calling itself once
  // per level could exhaust the stack.
  for (int i = 0; i < 200000; ++i) at = at->AddItem(i, "x");
  for (int i = 0; i < 3; ++i) root->AddItem(i, "wide")->AddItem(i, "under");
  EXPECT_NO_THROW(root.reset());
}

TEST(Diagnostics, TheExceptionKeepsAMessageWithAZeroByte) {
  // The explicit length keeps the text after the zero byte, where a plain pointer would stop. The
  // - 1 leaves out the terminating zero that sizeof counts.
  const std::string message("Неопределенный идентификатор: q\0q|", sizeof("Неопределенный идентификатор: q\0q|") - 1);
  try {
    throw TideException(message);
  } catch (const Exception& e) {
    const auto& ide = dynamic_cast<const TideException&>(e);
    EXPECT_EQ(ide.Message(), message);
    EXPECT_EQ(ide.Message().size(), message.size());
  }
}

}  // namespace
}  // namespace tq
