// Round trip of generated expressions: parse, print, parse the printed text again. The second tree
// prints the same text and evaluates to the same value (numbers within rounding: a+(b-c) prints
// a+b-c, which groups differently).
#include <cmath>
#include <random>

#include <tq/lang/op_result.h>

#include "parser_helper.h"

namespace tq::testing {
namespace {

// Expressions of three kinds that stay well typed however the parser regroups them: integer texts
// hold only integer operators, real texts integers and reals, boolean texts comparisons of either.
class ExpressionGenerator {
 public:
  // The seed fixes the sequence of picks, and calls widens the ranges picked from in Int and Real
  // so that their last cases, the function calls, can come up.
  ExpressionGenerator(std::uint32_t seed, bool calls) : rng_(seed), calls_(calls) {}

  std::string Int(int depth) {
    // Depth bounds the recursion, since each nested call passes depth - 1. The extra one-in-four
    // chance of a leaf gives short operands next to deep ones.
    if (depth <= 0 || Pick(4) == 0) {
      switch (Pick(4)) {
        case 0: return std::to_string(Pick(300));
        case 1: return "n";
        // The brackets are needed: the parser refuses a sign directly after an operator, as in "x
        // * -n".
        case 2: return "(-" + std::to_string(Pick(50)) + ")";
        default: return "$" + std::string(1, "0123456789ABCDEF"[Pick(16)]);
      }
    }
    const int d = depth - 1;
    // Without calls the pick is 0 to 6, so the default case with max is never reached.
    switch (Pick(calls_ ? 8 : 7)) {
      case 0: return Int(d) + " + " + Int(d);
      case 1: return Int(d) + " - " + Int(d);
      case 2: return Int(d) + " * " + Int(d);
      // The divisor is a literal from 1 to 9, so no division by zero arises here or in the mod
      // case.
      case 3: return Int(d) + " div " + std::to_string(1 + Pick(9));
      case 4: return Int(d) + " mod " + std::to_string(1 + Pick(9));
      case 5: return "(" + Int(d) + ")";
      case 6: return "(-" + Int(d) + ")";
      default: return "max(" + Int(d) + ", " + Int(d) + ")";
    }
  }

  std::string Real(int depth) {
    if (depth <= 0 || Pick(4) == 0) {
      switch (Pick(4)) {
        case 0: return "x";
        case 1: return std::to_string(Pick(100)) + "." + std::to_string(Pick(10));
        case 2: return "2.5E-1";
        default: return Int(0);
      }
    }
    const int d = depth - 1;
    switch (Pick(calls_ ? 10 : 8)) {
      case 0: return Real(d) + " + " + Real(d);
      case 1: return Real(d) + " - " + Real(d);
      case 2: return Real(d) + " * " + Real(d);
      // Appending ".5" gives divisors from 1.5 to 9.5, again never zero.
      case 3: return Real(d) + " / " + std::to_string(1 + Pick(9)) + ".5";
      case 4: return Real(d) + " ** " + std::to_string(Pick(3));
      case 5: return "(" + Real(d) + ")";
      case 6: return "(-" + Real(d) + ")";
      case 7: return Int(d);
      case 8: return "sin(" + Real(d) + ")";
      default: return "abs(" + Real(d) + ")";
    }
  }

  std::string Bool(int depth) {
    if (depth <= 0 || Pick(5) == 0) {
      switch (Pick(3)) {
        case 0: return "c";
        case 1: return "true";
        default: return "false";
      }
    }
    const int d = depth - 1;
    static const char* const kCompare[] = {" < ", " > ", " = ", " <> ", " >= ", " <= ", " /= "};
    switch (Pick(6)) {
      case 0: return Real(d) + kCompare[Pick(7)] + Real(d);
      case 1: return Int(d) + kCompare[Pick(7)] + Int(d);
      case 2: return Bool(d) + " and " + Bool(d);
      case 3: return Bool(d) + " or " + Bool(d);
      // The operand is bracketed because "not not c" is a type error to the parser, and Bool may
      // itself return a text starting with not.
      case 4: return "not (" + Bool(d) + ")";
      default: return "(" + Bool(d) + ")";
    }
  }

  std::string Any(int depth) {
    switch (Pick(3)) {
      case 0: return Int(depth);
      case 1: return Real(depth);
      default: return Bool(depth);
    }
  }

 private:
  // Gives 0 to n - 1; n must be positive, as it is the divisor of the remainder.
  int Pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }
  std::mt19937 rng_;
  bool calls_;
};

// The value as text, or the error the evaluation raised.
std::string Outcome(TExpression* e, double& number, bool& numeric) {
  numeric = false;
  try {
    ValuePtr v = e->Evaluate();
    if (!v) return "nil";
    const TValueVariant var = v->GetVariant();
    // Booleans, strings and empty values stay non-numeric, so the caller compares them as text. A
    // failed conversion leaves numeric false too, and the text is still returned.
    if (!std::holds_alternative<bool>(var) && !std::holds_alternative<std::string>(var) && !v->IsEmpty()) {
      try {
        number = VariantToDouble(var);
        numeric = true;
      } catch (const std::exception&) {}
    }
    return v->ToString();
  } catch (const std::exception& ex) {
    return std::string("error: ") + ex.what();
  }
}

TEST_F(ParserTest, GeneratedExpressionsRoundTrip) {
  // Probes once whether function calls parse in this setup; if not, the generator leaves them out
  // instead of failing the test.
  const bool calls = Parse("sqrt(4)").root != nullptr;
  ExpressionGenerator gen(20261218u, calls);
  int checked = 0;
  for (int i = 0; i < 4000; ++i) {
    // The depth cycles from 1 to 5: i = 7 gives 1 + 7 % 5 = 3.
    const std::string text = gen.Any(1 + i % 5);
    Parsed first = Parse(text);
    ASSERT_TRUE(first.root) << text << ": " << first.message;
    const std::string printed = first.root->AsText();
    Parsed second = Parse(printed);
    ASSERT_TRUE(second.root) << text << " printed as " << printed << ": " << second.message;
    EXPECT_EQ(second.root->AsText(), printed) << text;
    EXPECT_EQ(second.type, first.type) << text << " printed as " << printed;
    double a = 0, b = 0;
    bool na = false, nb = false;
    // Evaluation errors become text as well, so a tree that raises must raise the same message
    // after the round trip.
    const std::string va = Outcome(first.root.get(), a, na);
    const std::string vb = Outcome(second.root.get(), b, nb);
    // The tolerance is relative above 1 and absolute below: for a = 1000 the values may differ by
    // 1e-6, for a = 0.5 by 1e-9. If just one side is numeric, the texts are compared.
    if (na && nb)
      EXPECT_LE(std::fabs(a - b), 1e-9 * std::max(1.0, std::fabs(a))) << text << " printed as " << printed;
    else
      EXPECT_EQ(va, vb) << text << " printed as " << printed;
    ++checked;
  }
  EXPECT_EQ(checked, 4000);
}

}  // namespace
}  // namespace tq::testing
