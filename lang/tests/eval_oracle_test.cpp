// Evaluation against plain C++ arithmetic: random real expressions, shallow and nested past the
// depth at which evaluation leaves recursion for its loop, give exactly the doubles of the same
// operations done directly; the scalar functions evaluated in place give what their boxed bodies give.
#include <cmath>
#include <cstring>
#include <random>

#include <tq/lang/funcall.h>
#include <tq/lang/op_result.h>
#include <tq/lang/predef.h>

#include "parser_helper.h"

namespace tq::testing {
namespace {

// Fully parenthesised texts over x (= 2) and constants, with their values computed in C++.
class RealExpressions {
 public:
  explicit RealExpressions(std::uint32_t seed) : rng_(seed) {}

  std::string Make(int depth, double& value) {
    if (depth <= 0 || Pick(5) == 0) {
      if (Pick(3) == 0) {
        value = 2.0;
        return "x";
      }
      const int n = 1 + Pick(40);
      if (Pick(2) == 0) {
        value = n;  // an integer literal
        return std::to_string(n);
      }
      value = n / 4.0;
      char text[32];
      std::snprintf(text, sizeof text, "%.2f", value);
      return text;
    }
    // One operand goes on as deep, the other stays shallow: deep trees of a few hundred nodes.
    double a = 0, b = 0;
    const bool deepLeft = Pick(2) == 0;
    std::string l = Make(deepLeft ? depth - 1 : Pick(3), a);
    std::string r = Make(deepLeft ? Pick(3) : depth - 1, b);
    switch (Pick(5)) {
      case 0: value = a + b; return "(" + l + "+" + r + ")";
      case 1: value = a - b; return "(" + l + "-" + r + ")";
      case 2: value = a * b; return "(" + l + "*" + r + ")";
      case 3:
        if (b == 0) break;
        value = a / b;
        return "(" + l + "/" + r + ")";
      default: value = 0 - b; return "(-" + r + ")";
    }
    value = a + b;
    return "(" + l + "+" + r + ")";
  }

 private:
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  std::mt19937 rng_;
};

bool SameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(ParserTest, RealExpressionsMatchPlainArithmetic) {
  RealExpressions gen(20261219);
  for (int depth : {3, 8, 60, 120}) {
    for (int k = 0; k < 25; ++k) {
      double expected = 0;
      const std::string text = gen.Make(depth, expected);
      Parsed p = Parse(text);
      ASSERT_NE(p.root, nullptr) << p.message << " in " << text.substr(0, 200);
      ValuePtr v = p.root->Evaluate();
      if (!std::isfinite(expected)) continue;
      ASSERT_NE(v, nullptr) << text.substr(0, 200);
      const double got = VariantToDouble(v->Value());
      EXPECT_TRUE(SameDouble(got, expected)) << got << " vs " << expected << " in " << text.substr(0, 200);
    }
  }
  // A chain deeper than the recursion of evaluation, with an operand that gives no value at its
  // bottom, gives no value; with a zero divisor there, the division error.
  std::string chain = "1/0";
  for (int i = 0; i < 200; ++i) chain = "(" + chain + ")+x";
  Parsed z = Parse(chain);
  ASSERT_NE(z.root, nullptr);
  EXPECT_THROW(z.root->Evaluate(), EDivByZero);
  std::string none = "(-1)**0.5";
  for (int i = 0; i < 200; ++i) none = "x*(" + none + ")";
  Parsed n = Parse(none);
  ASSERT_NE(n.root, nullptr) << n.message;
  EXPECT_EQ(n.root->Evaluate(), nullptr);
}

// The outcome of a call: its value's text, or the text of what it raised.
std::string Outcome(const std::function<ValuePtr()>& f) {
  try {
    ValuePtr v = f();
    if (!v) return "none";
    char text[64];
    std::snprintf(text, sizeof text, "%d:%.17g", static_cast<int>(v->ValType()), VariantToDouble(v->Value()));
    return text;
  } catch (const std::exception& e) {
    return std::string("error: ") + e.what();
  }
}

TEST_F(ParserTest, ScalarFunctionsInPlaceGiveWhatTheirBodiesGive) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> any(-4, 4);
  for (const char* f : {"abs", "sqrt", "sin", "cos", "tg", "ctg", "exp", "ln", "lg", "deg", "rad", "arctg"}) {
    for (int k = 0; k < 20; ++k) {
      const double x = k == 0 ? 0.0 : k == 1 ? -1.0 : any(rng);
      char text[96];
      std::snprintf(text, sizeof text, "%s(x*(%.17g))", f, x / 2);
      Parsed p = Parse(text);
      ASSERT_NE(p.root, nullptr) << p.message << " " << text;
      auto* call = static_cast<TFunCall*>(p.root.get());
      // Evaluate goes through EvalPredef and the boxed body; EvaluateInto in place.
      const std::string boxed = Outcome([&] { return call->Evaluate(); });
      const std::string inPlace = Outcome([&] {
        TEvalValue v;
        call->EvaluateInto(v);
        return std::move(v).Box();
      });
      EXPECT_EQ(inPlace, boxed) << text;
    }
  }
  // A body replaced for the scope is the one that runs.
  PredefBodyScope replaced(
      pdf::SIN, [](const PredefCall&) -> ValuePtr { return std::make_unique<TtqValue>(TValueVariant(42.0)); });
  Parsed p = Parse("sin(x)+0.5");
  ASSERT_NE(p.root, nullptr);
  EXPECT_EQ(VariantToDouble(p.root->Evaluate()->Value()), 42.5);
}

}  // namespace
}  // namespace tq::testing
