// Evaluation of the operator node. Integer results are exact (computed in 64 bits) and stay integers
// while below 2147483647 in magnitude; a zero divisor raises EDivByZero for integers and reals alike,
// so no quotient is ever inf.
#include <tq/lang/op_result.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "op_walk.h"

namespace tq {

namespace {

enum class Kind { Other, Real, Int, Str, Enum, Bool, Date, Matrix, Undef };

// By the type of the value held first (a real is never anything else), then by the value's own type:
// no dynamic_cast on the way.
Kind KindOf(const TtqValue& v) {
  const TValueVariant& x = v.Value();
  if (std::holds_alternative<double>(x) || std::holds_alternative<float>(x)) return Kind::Real;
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

std::int64_t IntOfValue(const TtqValue& v) {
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
double RealOfValue(const TtqValue& v) {
  if (const auto* d = std::get_if<Date>(&v.Value())) return d->days;
  return VariantToDouble(v.Value());
}

// An operand as the operators read it: its kind, the number (integers exact, reals and dates as
// reals) and, when boxed, the value.
struct Operand {
  Kind kind = Kind::Other;
  std::int64_t i = 0;
  double d = 0;
  const TtqValue* v = nullptr;
};

Operand View(const TEvalValue& e) {
  Operand o;
  switch (e.kind) {
    case TEvalValue::Kind::Int:
      o.kind = Kind::Int;
      o.i = e.i;
      o.d = static_cast<double>(e.i);
      return o;
    case TEvalValue::Kind::Real:
      o.kind = Kind::Real;
      o.d = e.d;
      return o;
    default: break;
  }
  o.v = e.value;
  o.kind = KindOf(*o.v);
  if (o.kind == Kind::Int) {
    o.i = IntOfValue(*o.v);
    o.d = static_cast<double>(o.i);
  } else if (o.kind == Kind::Real || o.kind == Kind::Date) {
    o.d = RealOfValue(*o.v);
  }
  return o;
}

std::int64_t IntOf(const Operand& o) { return o.i; }
double RealOf(const Operand& o) { return o.d; }
bool BoolOf(const Operand& o) { return std::get<bool>(o.v->Value()); }
const std::string& StrOf(const Operand& o) { return std::get<std::string>(o.v->Value()); }
std::int32_t OrdinalOf(const Operand& o) {
  if (const auto* e = dynamic_cast<const TtqEnumValue*>(o.v)) return e->Ordinal();
  return static_cast<std::int32_t>(o.i);
}
const TtqMatrixValue& MatOf(const Operand& o) { return static_cast<const TtqMatrixValue&>(*o.v); }

// The results: true with out set, false for no value.
bool Make(TEvalValue& out, TValueVariant v) {
  out.SetOwned(std::make_unique<TtqValue>(std::move(v)));
  return true;
}
bool Real(TEvalValue& out, double d) {
  out.SetReal(d);
  return true;
}
bool Bool(TEvalValue& out, bool b) {
  out.SetBool(b);
  return true;
}
// An integer below 2147483647 in magnitude, else the same number as a real.
bool IntOrReal(TEvalValue& out, std::int64_t r) {
  if (r > -2147483647LL && r < 2147483647LL) {
    out.SetInt(static_cast<std::int32_t>(r));
    return true;
  }
  return Real(out, static_cast<double>(r));
}
bool Mat(TEvalValue& out, std::unique_ptr<TtqMatrixValue> m) {
  if (!m) return false;
  out.SetOwned(std::move(m));
  return true;
}
// A number operand as a value (for the matrix operations that take a scalar value).
const TtqValue& Scalar(const Operand& o, std::optional<TtqValue>& hold) {
  if (o.v != nullptr) return *o.v;
  hold.emplace(o.kind == Kind::Int ? TValueVariant(o.i) : TValueVariant(o.d));
  return *hold;
}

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
    case '+': overflow = __builtin_add_overflow(x, y, &r); break;
    case '-': overflow = __builtin_sub_overflow(x, y, &r); break;
    case '*': overflow = __builtin_mul_overflow(x, y, &r); break;
  }
  if (overflow) return std::nullopt;
  return r;
}

bool IntArith(TEvalValue& out, char opc, std::int64_t x, std::int64_t y) {
  if (auto r = Exact(opc, x, y)) return IntOrReal(out, *r);
  double dx = static_cast<double>(x), dy = static_cast<double>(y);
  return Real(out, opc == '+' ? dx + dy : opc == '-' ? dx - dy : dx * dy);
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
  for (std::int64_t e = n; e > 0; e >>= 1) {
    if (e & 1) r *= b;
    b *= b;
  }
  return r;
}

bool Power(TEvalValue& out, const Operand& l, const Operand& r) {
  const Kind a = l.kind, b = r.kind;
  if (a == Kind::Real && b == Kind::Int) {
    double x = RealOf(l);
    std::int64_t n = IntOf(r);
    if (n > 1) return Real(out, RealPowInt(x, n));
    if (n == 1) return Real(out, x);
    if (n == 0) return IntOrReal(out, 1);
    if (x > 0) return Real(out, std::pow(x, static_cast<double>(n)));
    return false;
  }
  if (a == Kind::Int && b == Kind::Int) {
    std::int64_t x = IntOf(l), n = IntOf(r);
    if (x > 0) {
      double p = std::pow(static_cast<double>(x), static_cast<double>(n));
      if (n >= 1 && std::fabs(p) < 2147483647.0) {
        std::int64_t v = x;
        for (std::int64_t k = 1; k < n && x != 1; ++k) v *= x;  // below 2^31 by the test above
        return IntOrReal(out, v);
      }
      return Real(out, p);
    }
    if (n >= 1) {
      // x <= 0: the repeated product as an integer, nothing when it leaves 32 bits.
      if (x == 0) return IntOrReal(out, 0);
      if (x == -1) return IntOrReal(out, n % 2 == 0 ? 1 : -1);
      std::int64_t v = x;
      for (std::int64_t k = 1; k < n; ++k) {
        v *= x;
        if (v < -2147483648LL || v > 2147483647LL) return false;
      }
      // -2147483648 itself stays an integer, as a 32-bit value.
      out.SetInt(static_cast<std::int32_t>(v));
      return true;
    }
    // A base of 0 or below with an exponent of 0 or below: 1 for the exponent 0 (as for a positive
    // base), no value for a negative one (as for a real base).
    if (n == 0) return Real(out, 1.0);
    return false;
  }
  if (Num(a) && b == Kind::Real) {
    double x = RealOf(l), e = RealOf(r);
    if (x < 0) return false;
    // 0 to a negative power has no value (never inf).
    if (x == 0 && e < 0) return false;
    return Real(out, std::pow(x, e));
  }
  return false;
}

// "<" (less = true) or ">" over the comparable pairs; nothing for the others.
std::optional<bool> Compare(bool less, const Operand& l, const Operand& r) {
  const Kind a = l.kind, b = r.kind;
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

std::optional<bool> Equal(const Operand& l, const Operand& r) {
  const Kind a = l.kind, b = r.kind;
  if (a == Kind::Int && b == Kind::Int) return IntOf(l) == IntOf(r);
  if (RealPair(a, b) || (a == Kind::Date && b == Kind::Date)) return RealOf(l) == RealOf(r);
  if (a == Kind::Bool && b == Kind::Bool) return BoolOf(l) == BoolOf(r);
  if (a == Kind::Enum && b == Kind::Enum) return OrdinalOf(l) == OrdinalOf(r);
  if (a == Kind::Str && b == Kind::Str) return StrOf(l) == StrOf(r);
  if (a == Kind::Matrix && b == Kind::Matrix) return TtqMatrixValue::Equal(MatOf(l), MatOf(r));
  return std::nullopt;
}

bool FromBool(TEvalValue& out, std::optional<bool> b, bool negate) {
  if (!b) return false;
  return Bool(out, negate ? !*b : *b);
}

// Reads a string as a date in the short form; nothing when it is none.
ValuePtr AsDate(const Operand& s) {
  try {
    return TtqValue::FromText(StrOf(s), dateET);
  } catch (const EConvertError&) {
    return nullptr;
  }
}

// One operator over its evaluated operands (left nullptr for none); false for no value.
bool Apply(std::uint8_t op, const TEvalValue* lv, const TEvalValue& rv, TEvalValue& out) {
  Operand left, R = View(rv);
  const Operand* L = nullptr;
  if (lv != nullptr) {
    left = View(*lv);
    L = &left;
  }
  if ((L && L->kind == Kind::Undef) || R.kind == Kind::Undef) return Make(out, TValueVariant{});
  ValuePtr date;
  if (L) {
    if (L->kind == Kind::Date && R.kind == Kind::Str) {
      date = AsDate(R);
      if (!date) return false;
      R.v = date.get();
      R.kind = Kind::Date;
      R.d = RealOfValue(*date);
    } else if (L->kind == Kind::Str && R.kind == Kind::Date) {
      date = AsDate(left);
      if (!date) return false;
      left.v = date.get();
      left.kind = Kind::Date;
      left.d = RealOfValue(*date);
    }
  }
  // Without a left operand "+" and "-" take the integer 0 (a matrix is negated instead).
  if (!L && (op == op::Add || op == op::Sub)) {
    if (op == op::Sub && R.kind == Kind::Matrix) return Mat(out, TtqMatrixValue::Subtract(nullptr, MatOf(R)));
    left = Operand{Kind::Int, 0, 0.0, nullptr};
    L = &left;
  }
  const Kind a = L ? L->kind : Kind::Other;
  const Kind b = R.kind;
  std::optional<TtqValue> hold;

  switch (op) {
    case op::Mul:
      if (!L) return false;
      if (a == Kind::Int && b == Kind::Int) return IntArith(out, '*', IntOf(*L), IntOf(R));
      if (RealPair(a, b)) return Real(out, RealOf(*L) * RealOf(R));
      if (Num(a) && b == Kind::Matrix) return Mat(out, TtqMatrixValue::Scale(MatOf(R), Scalar(*L, hold)));
      if (a == Kind::Matrix && Num(b)) return Mat(out, TtqMatrixValue::Scale(MatOf(*L), Scalar(R, hold)));
      if (a == Kind::Matrix && b == Kind::Matrix) return Mat(out, TtqMatrixValue::Multiply(MatOf(*L), MatOf(R)));
      return false;
    case op::Add:
      if (a == Kind::Int && b == Kind::Int) return IntArith(out, '+', IntOf(*L), IntOf(R));
      if (RealPair(a, b)) return Real(out, RealOf(*L) + RealOf(R));
      if (a == Kind::Date && b == Kind::Date) return Make(out, Date{RealOf(*L) + RealOf(R)});
      if (a == Kind::Str && b == Kind::Str) return Make(out, StrOf(*L) + StrOf(R));
      if (a == Kind::Matrix && b == Kind::Matrix) return Mat(out, TtqMatrixValue::Add(MatOf(*L), MatOf(R)));
      return false;
    case op::Sub:
      if (a == Kind::Int && b == Kind::Int) return IntArith(out, '-', IntOf(*L), IntOf(R));
      if (RealPair(a, b)) return Real(out, RealOf(*L) - RealOf(R));
      if (a == Kind::Date && b == Kind::Date) return Make(out, Date{RealOf(*L) - RealOf(R)});
      if (a == Kind::Matrix && b == Kind::Matrix) return Mat(out, TtqMatrixValue::Subtract(&MatOf(*L), MatOf(R)));
      return false;
    case op::Div:
      if (!L) return false;
      if (a == Kind::Int && b == Kind::Int) {
        std::int64_t x = IntOf(*L), y = IntOf(R);
        if (y == 0) throw EDivByZero();
        if (y == -1) return x == INT64_MIN ? Real(out, -static_cast<double>(x)) : IntOrReal(out, -x);
        if (x % y == 0) return IntOrReal(out, x / y);
        return Real(out, static_cast<double>(x) / static_cast<double>(y));
      }
      if (RealPair(a, b)) {
        double y = RealOf(R);
        if (y == 0) throw EDivByZero();
        return Real(out, RealOf(*L) / y);
      }
      return false;
    case op::Pow:
      if (!L) return false;
      return Power(out, *L, R);
    case op::Less:
    case op::GreaterEq:
      if (!L) return false;
      return FromBool(out, Compare(true, *L, R), op == op::GreaterEq);
    case op::Greater:
    case op::LessEq:
      if (!L) return false;
      return FromBool(out, Compare(false, *L, R), op == op::LessEq);
    case op::Equal:
    case op::NotEqual:
      if (!L) return false;
      return FromBool(out, Equal(*L, R), op == op::NotEqual);
    case op::And:
    case op::Or:
      if (!L) return false;
      if (a == Kind::Int && b == Kind::Int)
        return IntOrReal(out, op == op::And ? (IntOf(*L) & IntOf(R)) : (IntOf(*L) | IntOf(R)));
      if (a == Kind::Bool && b == Kind::Bool)
        return Bool(out, op == op::And ? (BoolOf(*L) && BoolOf(R)) : (BoolOf(*L) || BoolOf(R)));
      return false;
    case op::Not:
      if (L) return false;
      if (b == Kind::Int) return IntOrReal(out, ~IntOf(R));
      if (b == Kind::Bool) return Bool(out, !BoolOf(R));
      return false;
    case op::Transp:
      if (b == Kind::Matrix) return Mat(out, TtqMatrixValue::Transpose(MatOf(R)));
      return false;
    case op::IntDiv:
    case op::Mod:
      if (!L) return false;
      if (a == Kind::Int && b == Kind::Int) {
        std::int64_t x = IntOf(*L), y = IntOf(R);
        if (y == 0) throw EDivByZero();
        if (y == -1) {
          if (op == op::Mod) return IntOrReal(out, 0);
          return x == INT64_MIN ? Real(out, -static_cast<double>(x)) : IntOrReal(out, -x);
        }
        return IntOrReal(out, op == op::IntDiv ? x / y : x % y);
      }
      return false;
    default: return false;
  }
}

// The arithmetic of reals held in place (the most common case by far) without the general dispatch:
// true when it applies, with out set. A real with a real or an integer, or a sign before a real.
[[gnu::always_inline]] inline bool RealArith(std::uint8_t op, const TEvalValue* lv, const TEvalValue& rv,
                                             TEvalValue& out) {
  using K = TEvalValue::Kind;
  auto number = [](const TEvalValue& v) { return v.kind == K::Real || v.kind == K::Int; };
  auto real = [](const TEvalValue& v) { return v.kind == K::Real ? v.d : static_cast<double>(v.i); };
  double x = 0;
  if (lv == nullptr) {
    if (rv.kind != K::Real || (op != op::Add && op != op::Sub)) return false;
  } else {
    if (!number(*lv) || !number(rv) || (lv->kind == K::Int && rv.kind == K::Int)) return false;
    x = real(*lv);
  }
  const double y = real(rv);
  switch (op) {
    case op::Add: out.SetReal(x + y); return true;
    case op::Sub: out.SetReal(x - y); return true;
    case op::Mul: out.SetReal(x * y); return true;
    case op::Div:
      if (y == 0) throw EDivByZero();
      out.SetReal(x / y);
      return true;
    default: return false;
  }
}

// The comparisons of numbers held in place and AND / OR of two Booleans (the operators of a query's
// condition, evaluated once per element) without the general dispatch: true when it applies, with
// out set as Apply sets it.
[[gnu::always_inline]] inline bool CompareOrLogic(std::uint8_t op, const TEvalValue* lv, const TEvalValue& rv,
                                                  TEvalValue& out) {
  using K = TEvalValue::Kind;
  if (lv == nullptr) return false;
  if (op::IsComparison(op)) {
    bool less = false, greater = false, equal = false;
    if (lv->kind == K::Int && rv.kind == K::Int) {
      less = lv->i < rv.i;
      greater = lv->i > rv.i;
      equal = lv->i == rv.i;
    } else if ((lv->kind == K::Real || lv->kind == K::Int) && (rv.kind == K::Real || rv.kind == K::Int)) {
      const double x = lv->kind == K::Real ? lv->d : lv->i, y = rv.kind == K::Real ? rv.d : rv.i;
      less = x < y;
      greater = x > y;
      equal = x == y;
    } else {
      return false;
    }
    switch (op) {
      case op::Less: out.SetBool(less); return true;
      case op::GreaterEq: out.SetBool(!less); return true;
      case op::Greater: out.SetBool(greater); return true;
      case op::LessEq: out.SetBool(!greater); return true;
      case op::Equal: out.SetBool(equal); return true;
      case op::NotEqual: out.SetBool(!equal); return true;
      default: return false;
    }
  }
  if (op != op::And && op != op::Or) return false;
  auto truth = [](const TEvalValue& v, bool& b) {
    if (v.kind != K::Boxed) return false;
    b = v.value == &TEvalValue::True();
    return b || v.value == &TEvalValue::False();
  };
  bool x = false, y = false;
  if (!truth(*lv, x) || !truth(rv, y)) return false;
  out.SetBool(op == op::And ? x && y : x || y);
  return true;
}

// The stacks of the evaluation loop, shared by nested evaluations (an operand that is a call
// evaluates its arguments' operator trees above the caller's part).
struct EvalFrame {
  TOpResult* node;
  std::uint8_t state;
};
std::vector<EvalFrame>& Frames() {
  static std::vector<EvalFrame> frames;
  return frames;
}
std::vector<TEvalValue>& Values() {
  static std::vector<TEvalValue> values;
  return values;
}

// Operator nodes nested within this many are evaluated by plain recursion (the fastest walk for the
// trees of everyday texts); below that, over every tree being evaluated at once, the rest of an
// operator subtree is evaluated by the loop over an explicit stack.
constexpr int kRecursionLimit = 48;
int g_recursion = 0;

// An operand into out; false for no value.
bool EvalOperand(TExpression* e, TEvalValue& out) {
  e->EvaluateInto(out);
  return out.kind != TEvalValue::Kind::None;
}

}  // namespace

// In the order of a recursive walk (left operand, right operand, operator); an operand that gives no
// value ends the whole evaluation with none, as every operator above it would give none.
void TOpResult::EvaluateInto(TEvalValue& out) {
  if (g_recursion < kRecursionLimit) {
    ++g_recursion;
    struct Leave {
      ~Leave() { --g_recursion; }
    } leave;
    out.SetOwned(nullptr);
    if (IsBroken() || right_ == nullptr) return;
    TEvalValue l, r;
    if (left_ != nullptr && !EvalOperand(left_, l)) return;
    if (!EvalOperand(right_, r)) return;
    const TEvalValue* lp = left_ != nullptr ? &l : nullptr;
    if (!RealArith(op_, lp, r, out) && !CompareOrLogic(op_, lp, r, out) && !Apply(op_, lp, r, out))
      out.SetOwned(nullptr);
    return;
  }
  EvaluateLoop(out);
}

void TOpResult::EvaluateLoop(TEvalValue& out) {
  std::vector<EvalFrame>& frames = Frames();
  std::vector<TEvalValue>& values = Values();
  const std::size_t frameBase = frames.size(), valueBase = values.size();
  struct Restore {
    std::vector<EvalFrame>& frames;
    std::vector<TEvalValue>& values;
    std::size_t frameBase, valueBase;
    ~Restore() {
      frames.resize(frameBase);
      values.resize(valueBase);
    }
  } restore{frames, values, frameBase, valueBase};
  out.SetOwned(nullptr);
  frames.push_back({this, 0});
  while (frames.size() > frameBase) {
    EvalFrame& f = frames.back();
    TOpResult* n = f.node;
    if (f.state < 2) {
      TExpression* operand;
      if (f.state == 0) {
        if (n->IsBroken() || n->right_ == nullptr) return;
        f.state = 1;
        operand = n->left_;
        if (operand == nullptr) continue;
      } else {
        f.state = 2;
        operand = n->right_;
      }
      if (TOpResult* o = AsOp(operand)) {
        frames.push_back({o, 0});
        continue;
      }
      TEvalValue v;
      operand->EvaluateInto(v);
      if (v.kind == TEvalValue::Kind::None) return;
      values.push_back(std::move(v));
      continue;
    }
    frames.pop_back();
    const bool hasLeft = n->left_ != nullptr;
    TEvalValue result;
    const std::size_t top = values.size();
    const TEvalValue* lp = hasLeft ? &values[top - 2] : nullptr;
    if (!RealArith(n->op_, lp, values[top - 1], result) && !CompareOrLogic(n->op_, lp, values[top - 1], result) &&
        !Apply(n->op_, lp, values[top - 1], result))
      return;
    values.resize(top - (hasLeft ? 2 : 1));
    values.push_back(std::move(result));
  }
  out = std::move(values.back());
}

ValuePtr TOpResult::Evaluate() {
  TEvalValue v;
  EvaluateInto(v);
  return std::move(v).Box();
}

}  // namespace tq
