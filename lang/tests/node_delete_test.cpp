// Deleting a stored tree removes every record it made, for every node kind, whether the tree is the
// one the parser built or one loaded again from the base.
#include <tq/base/kernel.h>
#include <tq/base/kernel_testing.h>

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

}  // namespace
}  // namespace tq::testing
