// Trees as long and as deep as a text can make them: a chain of a million operators and a hundred
// thousand levels of parentheses are evaluated, checked, printed, stored, loaded, copied, cloned and
// deleted without running out of stack (the test build's frames are the largest).
#include <tq/base/database.h>
#include <tq/base/record_codec.h>
#include <tq/lang/op_result.h>

#include "parser_helper.h"

namespace tq::testing {
namespace {

// Where two long texts first differ (npos when equal), so that a failure does not print megabytes.
std::size_t Mismatch(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return i;
  return a.size() == b.size() ? std::string::npos : n;
}

class DeepTreeTest : public ParserTest {
 protected:
  bool Stored(TOID id) { return db.GetKind(id) != 0; }

  // A tree whose stored nodes name one of them again loads, stopped at the repeated node: it does
  // not evaluate, does not validate, and a strict load refuses it.
  void ExpectLoadsBroken(TOID rootId) {
    Owned<TExpression> loaded = TExpression::LoadOwned(&db, rootId);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Evaluate(), nullptr);
    std::string message;
    EXPECT_FALSE(TExpression::Validate(loaded.get(), message));
    EXPECT_EQ(message, "Неверное выражение");
    LoadCheckScope strict(true);
    EXPECT_EQ(TExpression::LoadOwned(&db, rootId), nullptr);
  }
};

TEST_F(DeepTreeTest, ChainOfAMillionOperators) {
  constexpr int n = 1000000;
  std::string text = "1";
  text.reserve(2 * n + 1);
  for (int i = 0; i < n; ++i) text += i % 2 == 0 ? "+2" : "-1";
  Parsed p = Parse(text);
  ASSERT_NE(p.root, nullptr) << p.message;
  EXPECT_TRUE(IntegerTypes.Contains(p.type)) << ExpTypeName(p.type);
  ValuePtr v = p.root->Evaluate();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(VariantToInt32(v->Value()), 1 + n / 2);
  EXPECT_TRUE(p.root->Check());
  EXPECT_EQ(p.root->GetExpType(), p.type);
  EXPECT_EQ(Mismatch(p.root->AsText(), text), std::string::npos);
  EXPECT_TRUE(p.root->IsConstant());
  // Released in a loop, not in a million nested destructors.
  p.root.reset();
}

// 1-(1-(1-(...(1-x)...))): every level keeps its parentheses in the text, and the tree is as deep as
// the text is nested.
TEST_F(DeepTreeTest, HundredThousandLevelsOfParentheses) {
  constexpr int n = 100000;  // levels of parentheses, one operator more
  std::string text;
  for (int i = 0; i < n; ++i) text += "1-(";
  text += "1-x";
  text += std::string(n, ')');
  double expected = 2.0;  // x
  for (int i = 0; i <= n; ++i) expected = 1 - expected;

  Parsed p = Parse(text);
  ASSERT_NE(p.root, nullptr) << p.message;
  auto value = [](TExpression* e) { return VariantToDouble(e->Evaluate()->Value()); };
  EXPECT_EQ(value(p.root.get()), expected);
  EXPECT_TRUE(p.root->Check());
  EXPECT_EQ(Mismatch(p.root->AsText(), text), std::string::npos);
  EXPECT_TRUE(p.root->RefersTo(scope->Object("x")));
  TtqExpList vars;
  p.root->CollectVars(vars);
  EXPECT_FALSE(vars.empty());

  // Stored, loaded, copied in the base, cloned, and deleted: each walk as deep as the tree.
  p.root->Insert();
  const TOID id = p.root->Oid();
  Owned<TExpression> loaded = TExpression::LoadOwned(&db, id);
  ASSERT_NE(loaded, nullptr);
  EXPECT_FALSE(loaded->IsBroken());
  EXPECT_EQ(Mismatch(loaded->AsText(), text), std::string::npos);
  EXPECT_EQ(value(loaded.get()), expected);
  const TOID copy = TExpression::CopyStored(&db, id);
  ASSERT_TRUE(OidIsAssigned(copy));
  Owned<TExpression> copied = TExpression::LoadOwned(&db, copy);
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(Mismatch(copied->AsText(), text), std::string::npos);
  Owned<TExpression> clone = Own(loaded->CloneStored());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(value(clone.get()), expected);
  loaded->Update();
  EXPECT_EQ(Mismatch(TExpression::LoadOwned(&db, id)->AsText(), text), std::string::npos);

  // The innermost operator of each copy goes with its tree.
  auto innermost = [](TExpression* root) {
    auto* o = static_cast<TOpResult*>(root);
    while (o->Right() != nullptr && o->Right()->NodeKind() == nkOpResult) o = static_cast<TOpResult*>(o->Right());
    return o->Oid();
  };
  const TOID deepest = innermost(loaded.get()), deepestCopy = innermost(copied.get());
  EXPECT_TRUE(Stored(deepest));
  TExpression::DeleteStored(&db, id);
  TExpression::DeleteStored(&db, copy);
  clone->Delete();
  EXPECT_FALSE(Stored(id));
  EXPECT_FALSE(Stored(deepest));
  EXPECT_FALSE(Stored(copy));
  EXPECT_FALSE(Stored(deepestCopy));
}

// A stored chain whose operator node names an ancestor as its operand (a damaged base): loading
// stops at the repeated node, which leaves its parent broken.
TEST_F(DeepTreeTest, StoredCycleOfOperatorsLoadsBroken) {
  Parsed p = Parse("x+(1-(2*x))");
  ASSERT_NE(p.root, nullptr);
  p.root->Insert();
  auto* root = static_cast<TOpResult*>(p.root.get());
  auto* inner = static_cast<TOpResult*>(static_cast<TOpResult*>(root->Right())->Right());
  // The innermost operator's right operand becomes the root itself.
  std::uint8_t rec[9] = {};
  ASSERT_TRUE(db.ReadRecord(inner, inner->Oid(), 18, nkOpResult, rec, 9));
  const TOID rootId = root->Oid();
  PutLE<std::uint32_t>(rec + 5, rootId);
  db.WriteRecord(inner, inner->Oid(), 18, nkOpResult, 9, rec);
  ExpectLoadsBroken(rootId);
}

// The same damage deep in a nested tree: the node named again lies among the first levels being
// loaded or far below them, and every load stops at it all the same.
TEST_F(DeepTreeTest, StoredCycleDeepInATreeLoadsBroken) {
  constexpr int levels = 40;
  std::string text = "x";
  for (int i = 0; i < levels; ++i) text = "1-(" + text + ")";
  Parsed p = Parse(text);
  ASSERT_NE(p.root, nullptr) << p.message;
  p.root->Insert();
  std::vector<TOpResult*> chain{static_cast<TOpResult*>(p.root.get())};
  while (chain.back()->Right()->NodeKind() == nkOpResult)
    chain.push_back(static_cast<TOpResult*>(chain.back()->Right()));
  ASSERT_EQ(chain.size(), static_cast<std::size_t>(levels));
  TOpResult* innermost = chain.back();
  std::uint8_t rec[9] = {};
  ASSERT_TRUE(db.ReadRecord(innermost, innermost->Oid(), 18, nkOpResult, rec, 9));
  const TOID rootId = p.root->Oid();
  for (int named : {0, 5, 20, 38, 39}) {
    SCOPED_TRACE(named);
    PutLE<std::uint32_t>(rec + 5, chain[static_cast<std::size_t>(named)]->Oid());
    db.WriteRecord(innermost, innermost->Oid(), 18, nkOpResult, 9, rec);
    ExpectLoadsBroken(rootId);
  }
}

}  // namespace
}  // namespace tq::testing
