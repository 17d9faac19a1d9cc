// The compiled form of real expressions gives the tree's values, folds what does not depend on its
// variables, refuses what it does not cover, and falls back to the tree where the tree raises.
#include <cmath>

#include <tq/lang/exp_compiled.h>
#include <tq/lang/op_result.h>

#include "parser_helper.h"

namespace tq::testing {
namespace {

class CompiledTest : public ParserTest {
 protected:
  // Sets x in the scope and in the slot.
  void SetX(double v) {
    x_ = v;
    scope->At("x").value = Val(v);
  }
  double TreeValue(TExpression* e) { return VariantToDouble(e->Evaluate()->GetVariant()); }
  std::vector<TCompiledExpression::Slot> Slots() { return {{scope->Object("x"), &x_}}; }
  double x_ = 0;
};

TEST_F(CompiledTest, GivesTheTreesValues) {
  const char* const texts[] = {
      "x*x + 3*x - sin(x)/2 + exp(-x)",
      "-x + n * (x - 1) / 4",
      "abs(x - 7) * cos(x) + sqrt(x * x + 1) - ln(x * x + 2)",
      "(n + 2) * x - max(n, 2) / 3",  // max(n, 2) does not depend on x: folded
      "+x - (-x)",
      "m[1, 2] * x + (n div 2) * x",  // m[1, 2] and n div 2 are folded
  };
  for (const char* text : texts) {
    Parsed p = Parse(text);
    ASSERT_TRUE(p.root) << text << ": " << p.message;
    TCompiledExpression c;
    ASSERT_TRUE(c.Compile(p.root.get(), Slots())) << text;
    for (double v : {-3.5, -1.0, 0.0, 0.25, 2.0, 10.0}) {
      SetX(v);
      EXPECT_EQ(c.Evaluate(), TreeValue(p.root.get())) << text << " at " << v;
    }
  }
}

TEST_F(CompiledTest, RefusesWhatItDoesNotCover) {
  for (const char* text :
       {"x ** 2", "x > 1", "tg(x)", "[x, 1]", "round(x) + x", "v[n] * x + integral(t, t * x, 0, 1, 1E-6)"}) {
    Parsed p = Parse(text);
    ASSERT_TRUE(p.root) << text << ": " << p.message;
    TCompiledExpression c;
    EXPECT_FALSE(c.Compile(p.root.get(), Slots())) << text;
    EXPECT_FALSE(c.Compiled());
  }
  // A chain nested deeper than compiling recurses is left to the tree walk; one within it compiles.
  std::string deep = "x", shallow = "x";
  for (int i = 0; i < 5000; ++i) deep += "+x";
  for (int i = 0; i < 200; ++i) shallow += "+x";
  Parsed d = Parse(deep);
  ASSERT_TRUE(d.root) << d.message;
  TCompiledExpression cd;
  EXPECT_FALSE(cd.Compile(d.root.get(), Slots()));
  Parsed s = Parse(shallow);
  TCompiledExpression cs;
  ASSERT_TRUE(cs.Compile(s.root.get(), Slots()));
  SetX(0.5);
  EXPECT_EQ(cs.Evaluate(), TreeValue(s.root.get()));
  // A tree without the variable folds to one constant.
  Parsed k = Parse("n * 2 + sin(1.5)");
  TCompiledExpression c;
  ASSERT_TRUE(c.Compile(k.root.get(), Slots()));
  EXPECT_EQ(c.Evaluate(), TreeValue(k.root.get()));
}

TEST_F(CompiledTest, WhereTheTreeRaisesItRaisesTheSame) {
  Parsed p = Parse("1 / x + sqrt(x - 1) + ln(x)");
  ASSERT_TRUE(p.root) << p.message;
  TCompiledExpression c;
  ASSERT_TRUE(c.Compile(p.root.get(), Slots()));
  SetX(0.0);
  EXPECT_THROW(c.Evaluate(), EDivByZero);
  SetX(0.5);
  EXPECT_EQ(ErrorOf([&] { c.Evaluate(); }), ErrorOf([&] { p.root->Evaluate(); }));
  EXPECT_NE(ErrorOf([&] { c.Evaluate(); }), "");
  SetX(4.0);
  EXPECT_EQ(c.Evaluate(), TreeValue(p.root.get()));
}

}  // namespace
}  // namespace tq::testing
