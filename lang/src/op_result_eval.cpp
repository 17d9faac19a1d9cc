// Evaluation of the operator node. Integer results are exact (computed in 64 bits) and stay integers
// while below 2147483647 in magnitude; a zero divisor raises EDivByZero for integers and reals alike,
// so no quotient is ever inf.
#include <tq/lang/op_result.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace tq {

namespace {

// The operand groups the operator cases test in pairs. Evaluate also uses Other as the placeholder
// kind of a left operand that is absent.
enum class Kind { Other, Real, Int, Str, Enum, Bool, Date, Matrix, Undef };

// The dynamic type is tested before the type code, so a TtqMatrixValue counts as Matrix whatever
// ValType() reports. A type code outside the list becomes Other, which no operator case accepts,
// so the result is no value.
Kind KindOf(const TtqValue& v) {
  if (dynamic_cast<const TtqMatrixValue*>(&v) != nullptr) return Kind::Matrix;
  switch (v.ValType()) {
    case undefET: return Kind::Undef;
    case realET:
    case floatET:
    case doubleET: return Kind::Real;
    case byteET:
    case shortET:
    case integerET:
    case intET:
    case wordET:
    case longwordET:
    case int64ET: return Kind::Int;
    case charET:
    case stringET: return Kind::Str;
    case enumET: return Kind::Enum;
    case booleanET: return Kind::Bool;
    case dateET:
    case datetimeET: return Kind::Date;
    case matrixET: return Kind::Matrix;
    default: return Kind::Other;
  }
}

// Content that is not an integer, a bool included, reads as 0 without an error, so test for
// Kind::Int before relying on the result.
std::int64_t IntOf(const TtqValue& v) {
  return std::visit(
      [](const auto& x) -> std::int64_t {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>)
          return static_cast<std::int64_t>(x);
        else
          return 0;
      },
      v.Value());
}
// A date is read as its day count, which lets dates share the real-number paths for comparing,
// adding and subtracting.
double RealOf(const TtqValue& v) {
  if (const auto* d = std::get_if<Date>(&v.Value())) return d->days;
  return VariantToDouble(v.Value());
}
// std::get throws std::bad_variant_access when the value holds another alternative, so callers
// settle the kind first. The same goes for StrOf.
bool BoolOf(const TtqValue& v) { return std::get<bool>(v.Value()); }
const std::string& StrOf(const TtqValue& v) { return std::get<std::string>(v.Value()); }
std::int32_t OrdinalOf(const TtqValue& v) {
  if (const auto* e = dynamic_cast<const TtqEnumValue*>(&v)) return e->Ordinal();
  return static_cast<std::int32_t>(IntOf(v));
}
// The cast is unchecked: the argument must really be a TtqMatrixValue.
const TtqMatrixValue& MatOf(const TtqValue& v) { return static_cast<const TtqMatrixValue&>(v); }

ValuePtr Make(TValueVariant v) { return std::make_unique<TtqValue>(std::move(v)); }
ValuePtr Real(double d) { return Make(d); }
ValuePtr Bool(bool b) { return Make(b); }
// An integer below 2147483647 in magnitude, else the same number as a real.
ValuePtr IntOrReal(std::int64_t r) {
  // Both bounds are exclusive: 2147483646 stays an integer, while 2147483647 and -2147483647
  // become reals.
  if (r > -2147483647LL && r < 2147483647LL) return Make(static_cast<std::int32_t>(r));
  return Real(static_cast<double>(r));
}
// Turns a null matrix result into a null ValuePtr, which is how this evaluator says "no value".
ValuePtr Mat(std::unique_ptr<TtqMatrixValue> m) { return m ? ValuePtr(std::move(m)) : nullptr; }

// True when at least one side is real and the other is numeric. Two integers give false, because
// they have to take the exact 64-bit path.
bool RealPair(Kind a, Kind b) {
  return (a == Kind::Real && b == Kind::Real) || (a == Kind::Real && b == Kind::Int) ||
         (a == Kind::Int && b == Kind::Real);
}
bool Num(Kind k) { return k == Kind::Real || k == Kind::Int; }

// Exact integer arithmetic: the 64-bit result, or nothing when even that overflows.
std::optional<std::int64_t> Exact(char opc, std::int64_t x, std::int64_t y) {
  std::int64_t r = 0;
  bool overflow = false;
  switch (opc) {
    // The builtins report overflow instead of running into undefined signed arithmetic.
    case '+': overflow = __builtin_add_overflow(x, y, &r); break;
    case '-': overflow = __builtin_sub_overflow(x, y, &r); break;
    case '*': overflow = __builtin_mul_overflow(x, y, &r); break;
  }
  if (overflow) return std::nullopt;
  return r;
}

// Two limits apply in turn. 2147483646 + 1 fits 64 bits but fails the bound in IntOrReal and comes
// back as the real 2147483647.0; only a result too big for 64 bits is recomputed in doubles.
ValuePtr IntArith(char opc, std::int64_t x, std::int64_t y) {
  if (auto r = Exact(opc, x, y)) return IntOrReal(*r);
  double dx = static_cast<double>(x), dy = static_cast<double>(y);
  return Real(opc == '+' ? dx + dy : opc == '-' ? dx - dy : dx * dy);
}

// base ** n for a real base and an integer exponent n > 1: plain products for small n (the results
// match the repeated multiplication exactly), squaring beyond.
double RealPowInt(double base, std::int64_t n) {
  if (n <= 64) {
    double r = base;
    for (std::int64_t k = 1; k < n; ++k) r *= base;
    return r;
  }
  double r = 1, b = base;
  // Walks the bits of n from the lowest, with b holding base to the 1, 2, 4 and so on. For n = 70
  // = 64 + 4 + 2 the result collects base**2, base**4 and base**64 in seven rounds.
  for (std::int64_t e = n; e > 0; e >>= 1) {
    if (e & 1) r *= b;
    b *= b;
  }
  return r;
}

// Chooses the method by the operand kinds, and a null result means the power has no value. Integer
// exponents are kept apart from real ones because they allow negative bases.
ValuePtr Power(const TtqValue& l, Kind a, const TtqValue& r, Kind b) {
  if (a == Kind::Real && b == Kind::Int) {
    double x = RealOf(l);
    std::int64_t n = IntOf(r);
    if (n > 1) return Real(RealPowInt(x, n));
    if (n == 1) return Real(x);
    if (n == 0) return Make(std::int32_t{1});
    // A negative exponent needs a positive base: 2.0 ** -2 gives 0.25, while a base of zero or
    // below falls through to no value.
    if (x > 0) return Real(std::pow(x, static_cast<double>(n)));
    return nullptr;
  }
  if (a == Kind::Int && b == Kind::Int) {
    std::int64_t x = IntOf(l), n = IntOf(r);
    if (x > 0) {
      // The double result only decides which path to take. 2 ** 30 is below the limit and is
      // recomputed as an integer; 2 ** 31 and 2 ** -1 are returned as the reals 2147483648.0 and
      // 0.5.
      double p = std::pow(static_cast<double>(x), static_cast<double>(n));
      if (n >= 1 && std::fabs(p) < 2147483647.0) {
        std::int64_t v = x;
        // A base of 1 skips the loop, which would otherwise run n times to no effect. For a base
        // of 2 or more the test above keeps n at 30 or less.
        for (std::int64_t k = 1; k < n && x != 1; ++k) v *= x;  // below 2^31 by the test above
        return Make(static_cast<std::int32_t>(v));
      }
      return Real(p);
    }
    if (n >= 1) {
      // x <= 0: the repeated product as an integer, nothing when it leaves 32 bits.
      if (x == 0) return Make(std::int32_t{0});
      // Settled by parity, since the product of -1 never leaves 32 bits and the loop below would
      // run the full n rounds.
      if (x == -1) return Make(std::int32_t{n % 2 == 0 ? 1 : -1});
      std::int64_t v = x;
      for (std::int64_t k = 1; k < n; ++k) {
        v *= x;
        // Checked after each product so that growth stops early. -2 ** 31 gives the integer
        // -2147483648, but -2 ** 32 has no value, unlike 2 ** 32, which becomes a real.
        if (v < -2147483648LL || v > 2147483647LL) return nullptr;
      }
      return Make(static_cast<std::int32_t>(v));
    }
    // A base of 0 or below with an exponent of 0 or below: 1 for the exponent 0 (as for a positive
    // base), no value for a negative one (as for a real base).
    if (n == 0) return Real(1.0);
    return nullptr;
  }
  if (Num(a) && b == Kind::Real) {
    double x = RealOf(l), e = RealOf(r);
    // A negative base is refused for any real exponent, even a whole one: -2 ** 2.0 has no value,
    // while -2.0 ** 2 gives 4.0.
    if (x < 0) return nullptr;
    // 0 to a negative power has no value (never inf).
    if (x == 0 && e < 0) return nullptr;
    return Real(std::pow(x, e));
  }
  return nullptr;
}

// "<" (less = true) or ">" over the comparable pairs; nothing for the others.
std::optional<bool> Compare(bool less, const TtqValue& l, Kind a, const TtqValue& r, Kind b) {
  // Integers are compared as integers, because doubles cannot tell all neighbours apart above
  // 2**53.
  if (a == Kind::Int && b == Kind::Int) {
    std::int64_t x = IntOf(l), y = IntOf(r);
    return less ? x < y : x > y;
  }
  if (RealPair(a, b) || (a == Kind::Date && b == Kind::Date)) {
    double x = RealOf(l), y = RealOf(r);
    return less ? x < y : x > y;
  }
  if (a == Kind::Enum && b == Kind::Enum) {
    std::int32_t x = OrdinalOf(l), y = OrdinalOf(r);
    return less ? x < y : x > y;
  }
  return std::nullopt;
}

// Accepts more pairs than Compare: booleans, strings and matrices too. For a pair outside the
// list, such as a string and an integer, both "equal" and "not equal" end up without a value.
std::optional<bool> Equal(const TtqValue& l, Kind a, const TtqValue& r, Kind b) {
  if (a == Kind::Int && b == Kind::Int) return IntOf(l) == IntOf(r);
  if (RealPair(a, b) || (a == Kind::Date && b == Kind::Date)) return RealOf(l) == RealOf(r);
  if (a == Kind::Bool && b == Kind::Bool) return BoolOf(l) == BoolOf(r);
  if (a == Kind::Enum && b == Kind::Enum) return OrdinalOf(l) == OrdinalOf(r);
  if (a == Kind::Str && b == Kind::Str) return StrOf(l) == StrOf(r);
  if (a == Kind::Matrix && b == Kind::Matrix) return TtqMatrixValue::Equal(MatOf(l), MatOf(r));
  return std::nullopt;
}

// The missing result is tested before negating, so an incomparable pair stays without a value
// instead of turning true.
ValuePtr FromBool(std::optional<bool> b, bool negate) {
  if (!b) return nullptr;
  return Bool(negate ? !*b : *b);
}

// Reads a string as a date in the short form; nothing when it is none.
ValuePtr AsDate(const TtqValue& s) {
  // Only a conversion error means "not a date"; other exceptions pass through to the caller.
  try {
    return TtqValue::FromText(StrOf(s), dateET);
  } catch (const EConvertError&) {
    return nullptr;
  }
}

}  // namespace

// Evaluates the left operand, then the right, and gives up with null as soon as one has no value.
// Both are evaluated before the operator is looked at, so And and Or do not short-circuit.
ValuePtr TOpResult::Evaluate() {
  if (IsBroken() || right_ == nullptr) return nullptr;
  ValuePtr lv;
  if (left_ != nullptr) {
    lv = left_->Evaluate();
    if (!lv) return nullptr;
  }
  ValuePtr rv = right_->Evaluate();
  if (!rv) return nullptr;
  Kind a = lv ? KindOf(*lv) : Kind::Other;
  Kind b = KindOf(*rv);
  // An undefined operand gives an empty value object, which is distinct from the null pointer used
  // for "no value".
  if (a == Kind::Undef || b == Kind::Undef) return std::make_unique<TtqValue>();
  if (lv) {
    // A string facing a date is converted and its kind updated, so the cases below see a date
    // pair. Two strings are left as they are.
    if (a == Kind::Date && b == Kind::Str) {
      rv = AsDate(*rv);
      if (!rv) return nullptr;
      b = Kind::Date;
    } else if (a == Kind::Str && b == Kind::Date) {
      lv = AsDate(*lv);
      if (!lv) return nullptr;
      a = Kind::Date;
    }
  }
  // Without a left operand "+" and "-" take the integer 0 (a matrix is negated instead).
  if (!lv && (op_ == op::Add || op_ == op::Sub)) {
    if (op_ == op::Sub && b == Kind::Matrix) return Mat(TtqMatrixValue::Subtract(nullptr, MatOf(*rv)));
    // So -5 is computed as 0 - 5, and a sign before a string or date meets an integer on the left
    // and gives no value.
    lv = Make(std::int32_t{0});
    a = Kind::Int;
  }
  // L stays null for a missing left operand. The Add and Sub cases may dereference it untested
  // because the block above has filled it or returned.
  const TtqValue* L = lv.get();
  const TtqValue& R = *rv;

  switch (op_) {
    case op::Mul:
      if (!L) return nullptr;
      if (a == Kind::Int && b == Kind::Int) return IntArith('*', IntOf(*L), IntOf(R));
      if (RealPair(a, b)) return Real(RealOf(*L) * RealOf(R));
      if (Num(a) && b == Kind::Matrix) return Mat(TtqMatrixValue::Scale(MatOf(R), *L));
      if (a == Kind::Matrix && Num(b)) return Mat(TtqMatrixValue::Scale(MatOf(*L), R));
      if (a == Kind::Matrix && b == Kind::Matrix) return Mat(TtqMatrixValue::Multiply(MatOf(*L), MatOf(R)));
      return nullptr;
    case op::Add:
      if (a == Kind::Int && b == Kind::Int) return IntArith('+', IntOf(*L), IntOf(R));
      if (RealPair(a, b)) return Real(RealOf(*L) + RealOf(R));
      if (a == Kind::Date && b == Kind::Date) return Make(Date{RealOf(*L) + RealOf(R)});
      if (a == Kind::Str && b == Kind::Str) return Make(StrOf(*L) + StrOf(R));
      if (a == Kind::Matrix && b == Kind::Matrix) return Mat(TtqMatrixValue::Add(MatOf(*L), MatOf(R)));
      return nullptr;
    case op::Sub:
      if (a == Kind::Int && b == Kind::Int) return IntArith('-', IntOf(*L), IntOf(R));
      if (RealPair(a, b)) return Real(RealOf(*L) - RealOf(R));
      if (a == Kind::Date && b == Kind::Date) return Make(Date{RealOf(*L) - RealOf(R)});
      if (a == Kind::Matrix && b == Kind::Matrix)
        return Mat(TtqMatrixValue::Subtract(&MatOf(*L), MatOf(R)));
      return nullptr;
    case op::Div:
      if (!L) return nullptr;
      if (a == Kind::Int && b == Kind::Int) {
        std::int64_t x = IntOf(*L), y = IntOf(R);
        if (y == 0) throw EDivByZero();
        // Handled before the % below, since INT64_MIN divided by -1 overflows 64 bits. That one
        // case is returned as a real.
        if (y == -1) return x == INT64_MIN ? Real(-static_cast<double>(x)) : IntOrReal(-x);
        // Division stays an integer only without a remainder: 6 / 3 gives 2, 7 / 2 gives 3.5.
        if (x % y == 0) return IntOrReal(x / y);
        return Real(static_cast<double>(x) / static_cast<double>(y));
      }
      if (RealPair(a, b)) {
        double y = RealOf(R);
        if (y == 0) throw EDivByZero();
        return Real(RealOf(*L) / y);
      }
      return nullptr;
    case op::Pow:
      if (!L) return nullptr;
      return Power(*L, a, R, b);
    case op::Less:
    case op::GreaterEq:
      if (!L) return nullptr;
      // "Greater or equal" is computed as the negation of "less", so two calls of Compare serve
      // four operators.
      return FromBool(Compare(true, *L, a, R, b), op_ == op::GreaterEq);
    case op::Greater:
    case op::LessEq:
      if (!L) return nullptr;
      return FromBool(Compare(false, *L, a, R, b), op_ == op::LessEq);
    case op::Equal:
    case op::NotEqual:
      if (!L) return nullptr;
      return FromBool(Equal(*L, a, R, b), op_ == op::NotEqual);
    case op::And:
    case op::Or:
      if (!L) return nullptr;
      // On integers these work bit by bit: 6 And 3 is 2, 6 Or 3 is 7.
      if (a == Kind::Int && b == Kind::Int)
        return IntOrReal(op_ == op::And ? (IntOf(*L) & IntOf(R)) : (IntOf(*L) | IntOf(R)));
      if (a == Kind::Bool && b == Kind::Bool)
        return Bool(op_ == op::And ? (BoolOf(*L) && BoolOf(R)) : (BoolOf(*L) || BoolOf(R)));
      return nullptr;
    case op::Not:
      if (L) return nullptr;
      if (b == Kind::Int) return IntOrReal(~IntOf(R));
      if (b == Kind::Bool) return Bool(!BoolOf(R));
      return nullptr;
    case op::Transp:
      if (b == Kind::Matrix) return Mat(TtqMatrixValue::Transpose(MatOf(R)));
      return nullptr;
    case op::IntDiv:
    case op::Mod:
      if (!L) return nullptr;
      if (a == Kind::Int && b == Kind::Int) {
        std::int64_t x = IntOf(*L), y = IntOf(R);
        if (y == 0) throw EDivByZero();
        // Dividing by -1 is kept away from / and %, which are undefined for INT64_MIN here; the
        // remainder is 0 for any x.
        if (y == -1) {
          if (op_ == op::Mod) return Make(std::int32_t{0});
          return x == INT64_MIN ? Real(-static_cast<double>(x)) : IntOrReal(-x);
        }
        // C++ truncates toward zero, so -7 and 2 give the quotient -3 and the remainder -1.
        return IntOrReal(op_ == op::IntDiv ? x / y : x % y);
      }
      return nullptr;
    default:
      return nullptr;
  }
}

}  // namespace tq
