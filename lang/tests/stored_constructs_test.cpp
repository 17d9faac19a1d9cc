// Every construct of the language, stored, saved, reopened in another handle, loaded and evaluated,
// gives the value and the text of the tree it was parsed into; so do a clone and a stored copy of the
// loaded tree. One row per node kind, scalars and matrices.
#include <tq/base/database.h>

#include "parser_helper.h"

namespace tq::testing {
namespace {

class StoredConstructsTest : public ParserTest {
 protected:
  // The value's text, or the text of what evaluation raised.
  static std::string Outcome(TExpression* e) {
    std::string text;
    std::string error = ErrorOf([&] { text = ValueText(e); });
    return error.empty() ? text : "error: " + error;
  }
};

TEST_F(StoredConstructsTest, ReloadedTreesGiveTheirValuesAndTexts) {
  struct Row {
    const char* kind;
    const char* text;
    std::uint32_t flags;
  } rows[] = {
      {"literals", "2.5 + 1E2", 0},
      {"string literal", "\"a\" + s", 0},
      {"boolean literal", "true and c", 0},
      {"references", "x * n - 1", 0},
      {"matrix reference", "m * 2", 0},
      {"operators", "-(x ** 2) / 4 + (7 div 2) + (7 mod 3)", 0},
      {"comparison", "not (x > n) or x = 2", 0},
      {"transposition", "transp([1, 2, 3])", 0},
      {"scalar call", "sin(x) + abs(-1) + max(1, n, 2)", 0},
      {"matrix call", "zeros(2, 3) + ones(2, 3)", 0},
      {"integral", "integral(t, t * t, 0, 3, 1E-9)", 0},
      {"root", "root(t, t * t - 2, 0, 2, 1E-9)", 0},
      {"minfun", "minfun(t, (t - 1) ** 2, 0, 3, 1E-6)", 0},
      {"maxfun", "maxfun(t, -(t - 1) ** 2 + x, 0, 3, 1E-6)", 0},
      {"nested methods", "integral(t, integral(u, u * t, 0, 1, 1E-9), 0, 2, 1E-9)", 0},
      {"matrix literal", "[1, x; n, 4]", 0},
      {"indexed", "v[2] + m[2, 1]", 0},
      {"qualified name", "rec.x + 1", 0},
      {"iterative literal", "[for i in 1..3, j in 1..2 | i * j]", epf::AllowFor},
      {"iterative vector", "[for i in 2..4 | i * x]", epf::AllowFor},
      {"conditional", "if c then n else 2.5", epf::AllowIf},
      {"conditional matrix", "if not c then v else v * 2", epf::AllowIf},
      {"derivative", "x' + 1", 0},
  };
  const std::string copyPath = dir_ / "reopened.tqb";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    Parsed p = Parse(row.text, row.flags);
    ASSERT_NE(p.root, nullptr) << p.message;
    const std::string text = p.root->AsText();
    const std::string value = Outcome(p.root.get());
    EXPECT_EQ(value.rfind("error", 0), std::string::npos) << value;
    p.root->Insert();
    const TOID id = p.root->Oid();
    p.root.reset();

    db.SaveTo(copyPath);
    d_Database reopened;
    reopened.Open(copyPath);
    {
      Owned<TExpression> loaded = TExpression::LoadOwned(&reopened, id);
      ASSERT_NE(loaded, nullptr);
      EXPECT_EQ(loaded->AsText(), text);
      EXPECT_EQ(Outcome(loaded.get()), value);
      EXPECT_TRUE(loaded->Check());
      Owned<TExpression> clone = Own(loaded->CloneStored());
      ASSERT_NE(clone, nullptr);
      EXPECT_EQ(clone->AsText(), text);
      EXPECT_EQ(Outcome(clone.get()), value);
      const TOID copy = TExpression::CopyStored(&reopened, id);
      Owned<TExpression> copied = TExpression::LoadOwned(&reopened, copy);
      ASSERT_NE(copied, nullptr);
      EXPECT_EQ(copied->AsText(), text);
      EXPECT_EQ(Outcome(copied.get()), value);
    }
    reopened.CloseBase(false);
  }
}

}  // namespace
}  // namespace tq::testing
