// Deleting a stored tree removes every record it made, for every node kind, whether the tree is the
// one the parser built or one loaded again from the base.
#include <tq/base/kernel.h>
#include <tq/base/kernel_testing.h>
#include <tq/base/kinds.h>
#include <tq/base/record_codec.h>
#include <tq/lang/op_result.h>
#include <tq/lang/varref.h>

#include "parser_helper.h"

namespace tq::testing {
namespace {

class NodeDeleteTest : public ParserTest {
 protected:
  std::size_t Records() { return kernel::testing::RecordIds(db.Handle1(), db.Handle2()).size(); }
};

TEST_F(NodeDeleteTest, DeletedTreeLeavesNoRecordBehind) {
  struct Case {
    const char* text;
    std::uint32_t flags;
  };
  const Case cases[] = {
      {"1.5", 0},
      {"\"ab\"", 0},
      {"x", 0},
      {"x + 1 * n", 0},
      {"sin(x)", 0},
      {"max(n, 2, 3)", 0},
      {"pi", 0},
      {"[1, 2; 3, x]", 0},
      {"v[n]", 0},
      {"m[1, n]", 0},
      {"rec.x * 2", 0},
      {"x'' + d(x)/dt", 0},
      {"[for i in 1..3, j in 1..2 | i*j]", epf::AllowFor},
      {"if c then 1 else 2", epf::AllowIf},
      {"integral(x, x*x, 0, 1, 1E-6)", 0},
      {"root(t, t - 0.5, 0, 1, 1E-6) + maxfun(u, -u*u, -1, 1, 1E-6)", 0},
      // A numerical method inside another's integrand, the inner one naming the outer variable.
      {"integral(y, integral(z, y*z, 0, 1, 1E-6) + minfun(w, y, 0, 1, 1E-6), 0, 1, 1E-6)", 0},
  };
  for (const Case& c : cases) {
    for (bool reload : {false, true}) {
      const std::size_t before = Records();
      Parsed p = Parse(c.text, c.flags);
      ASSERT_TRUE(p.root) << c.text << ": " << p.message;
      if (OidIsNull(p.root->Oid())) p.root->Insert();
      const TOID id = p.root->Oid();
      ASSERT_TRUE(OidIsAssigned(id)) << c.text;
      EXPECT_GT(Records(), before) << c.text;
      if (reload) {
        p.root.reset();
        TExpression::DeleteStored(&db, id);
      } else {
        p.root->Delete();
        p.root.reset();
      }
      EXPECT_EQ(Records(), before) << c.text << (reload ? " (loaded again)" : " (as parsed)");
    }
  }
}

// A reference to a qualified name owns the name's node, and a copy in the base gets a node of its
// own (named with a marker bit): deleting either tree takes its own node and leaves the other's.
TEST_F(NodeDeleteTest, AQualifiedNameGoesWithItsReference) {
  const std::size_t before = Records();
  Owned<TQuaVar> name = MakeOwned<TQuaVar>(&db);
  name->SetVars(scope->Object("n"), scope->Object("x"));
  Owned<TVarRef> ref = MakeOwned<TVarRef>(&db);
  ref->SetVar(name.get());
  ref->Insert();
  const TOID id = ref->Oid();
  ref.reset();
  ASSERT_EQ(Records() - before, 2u);
  const TOID copy = TExpression::CopyStored(&db, id);
  ASSERT_TRUE(OidIsAssigned(copy));
  ASSERT_EQ(Records() - before, 4u);
  TExpression::DeleteStored(&db, copy);
  EXPECT_EQ(Records() - before, 2u);
  EXPECT_NE(db.GetKind(name->Oid()), 0);
  TExpression::DeleteStored(&db, id);
  EXPECT_EQ(Records(), before);
}

// A damaged tree whose operator names its own ancestor: the deletion ends, and takes every node the
// tree still reaches.
TEST_F(NodeDeleteTest, ATreeHoldingItselfIsDeletedAndTheDeletionEnds) {
  Parsed p = Parse("x+(1-(2*x))");
  ASSERT_NE(p.root, nullptr);
  p.root->Insert();
  auto* root = static_cast<TOpResult*>(p.root.get());
  auto* middle = static_cast<TOpResult*>(root->Right());
  auto* inner = static_cast<TOpResult*>(middle->Right());
  const TOID ids[] = {root->Oid(),           root->Left()->Oid(), middle->Oid(),
                      middle->Left()->Oid(), inner->Oid(),        inner->Left()->Oid()};
  std::uint8_t rec[9] = {};
  ASSERT_TRUE(db.ReadRecord(inner, inner->Oid(), kinds::Expression, nkOpResult, rec, 9));
  PutLE<std::uint32_t>(rec + 5, root->Oid());
  db.WriteRecord(inner, inner->Oid(), kinds::Expression, nkOpResult, 9, rec);
  p.root.reset();
  TExpression::DeleteStored(&db, ids[0]);
  for (TOID id : ids) EXPECT_EQ(db.GetKind(id), 0) << id;
}

}  // namespace
}  // namespace tq::testing
