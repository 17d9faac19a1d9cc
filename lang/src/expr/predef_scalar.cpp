// The bodies of the scalar predefined functions.
#include <cmath>
#include <limits>

#include <tq/lang/experror.h>
#include <tq/lang/expression.h>
#include <tq/lang/texts.h>
#include <tq/lang/typedef.h>
#include <tq/lang/varprocessor.h>

#include "predef_bodies.h"

namespace tq {

namespace {

constexpr double kTiny = 1E-323;
constexpr double kPi = 3.14159265358979323846;

ValuePtr Real(double v) { return std::make_unique<TtqValue>(TValueVariant(v)); }
ValuePtr Int(std::int32_t v) { return std::make_unique<TtqValue>(TValueVariant(v)); }
ValuePtr Bool(bool v) { return std::make_unique<TtqValue>(TValueVariant(v)); }

double X(const PredefCall& c) {
  if (c.x == nullptr) TExpression::Raise(expmsg::BadFunctionCall);
  return ArgReal(*c.x);
}

[[noreturn]] void ArgError(const PredefCall& c) { c.context.RaiseArgError(c.index, *c.x); }

// The functions of one real argument that give a real, over doubles: false for an argument outside
// the function's domain. The boxed bodies below and the call node's in-place evaluation share them.
bool AbsR(double x, double& r) { return r = std::fabs(x), true; }
bool SqrtR(double x, double& r) {
  if (x < 0) return false;
  return r = std::sqrt(x), true;
}
bool SinR(double x, double& r) { return r = std::sin(x), true; }
bool CosR(double x, double& r) { return r = std::cos(x), true; }
bool ExpR(double x, double& r) { return r = std::exp(x), true; }
bool ArctgR(double x, double& r) { return r = std::atan(x), true; }

// A divisor of magnitude below the tiny limit is replaced by a tiny one of its sign (positive for 0),
// so TG and CTG never divide by zero.
double Guarded(double d) {
  if (std::fabs(d) < kTiny) return std::signbit(d) && d != 0 ? -1E-322 : 1E-322;
  return d;
}
bool TgR(double x, double& r) { return r = std::sin(x) / Guarded(std::cos(x)), true; }
bool CtgR(double x, double& r) { return r = std::cos(x) / Guarded(std::sin(x)), true; }
bool LnR(double x, double& r) {
  if (!(x > 0)) return false;
  return r = std::log(x), true;
}
bool LgR(double x, double& r) {
  if (!(x > 0)) return false;
  // The stored models were computed with this constant; keep it rather than log10.
  return r = std::log(std::max(x, kTiny)) * 0.43429448, true;
}
bool DegR(double x, double& r) { return r = x * 57.2957795130823, true; }
bool RadR(double x, double& r) { return r = x * 0.0174532925199433, true; }

template <bool (*F)(double, double&)>
ValuePtr RealBody(const PredefCall& c) {
  double r = 0;
  if (!F(X(c), r)) ArgError(c);
  return Real(r);
}

ValuePtr Sign(const PredefCall& c) {
  double x = X(c);
  return Int(x > 0 ? 1 : (x < 0 ? -1 : 0));
}

ValuePtr Arcsin(const PredefCall& c) {
  double x = X(c);
  if (std::fabs(x) > 1.0) ArgError(c);
  if (std::fabs(1 - x) < kTiny) return Real(1.5707963267948966);
  if (std::fabs(x + 1) < kTiny) return Real(-1.5707963267948966);
  return Real(std::atan(x / std::sqrt(1 - x * x)));
}

ValuePtr Arccos(const PredefCall& c) {
  double x = X(c);
  if (std::fabs(x) > 1.0) ArgError(c);
  if (std::fabs(x) < kTiny) return Real(1.5707963267948966);
  double r = std::fabs(std::atan(std::sqrt(1 - x * x) / x));
  return Real(x >= 0 ? r : kPi - r);
}

// ROUND and TRUNC give 32-bit integers: a NaN or a result outside that range is an argument error
// (never a wrapped or undefined conversion).
ValuePtr ToInt32(const PredefCall& c, double r) {
  if (std::isnan(r) || r < -2147483648.0 || r > 2147483647.0) ArgError(c);
  return Int(static_cast<std::int32_t>(r));
}
ValuePtr Round(const PredefCall& c) { return ToInt32(c, std::nearbyint(X(c))); }
ValuePtr Trunc(const PredefCall& c) { return ToInt32(c, std::trunc(X(c))); }

double Y(const PredefCall& c) {
  if (c.y == nullptr) TExpression::Raise(expmsg::BadFunctionCall);
  return ArgReal(*c.y);
}

ValuePtr Uniform(const PredefCall& c) {
  double a = X(c), b = Y(c);
  return Real(a + PredefRandom() * (b - a));
}

ValuePtr Normal(const PredefCall& c) {
  double m = X(c), s = Y(c);
  double sum = 0;
  for (int i = 0; i < 6; ++i) sum += PredefRandom();
  return Real(m + s * 1.4142135624 * (sum - 3));
}

ValuePtr Expon(const PredefCall& c) { return Real(-std::log(1 - PredefRandom()) / X(c)); }

ValuePtr Pi(const PredefCall&) { return Real(kPi); }

ValuePtr Sh(const PredefCall& c) {
  double x = X(c);
  return Real((std::exp(x) - std::exp(-x)) / 2);
}
ValuePtr Ch(const PredefCall& c) {
  double x = X(c);
  return Real((std::exp(x) + std::exp(-x)) / 2);
}
ValuePtr Th(const PredefCall& c) {
  double x = X(c);
  double r = (std::exp(x) - std::exp(-x)) / (std::exp(x) + std::exp(-x));
  // Beyond |x| of about 710 both exponentials overflow and the quotient is inf / inf: the limit.
  if (std::isnan(r) && !std::isnan(x)) r = x > 0 ? 1.0 : -1.0;
  return Real(r);
}
ValuePtr Arsh(const PredefCall& c) {
  // The function is odd. Over a negative x the formula would subtract two nearly equal numbers in
  // x + sqrt(x*x + 1), losing every digit below about -1E8.
  double x = X(c);
  double a = std::fabs(x);
  double r = std::log(a + std::sqrt(a * a + 1));
  return Real(x < 0 ? -r : r);
}
ValuePtr Arch(const PredefCall& c) {
  double x = X(c);
  return Real(std::log(x + std::sqrt(x * x - 1)));
}
ValuePtr Arth(const PredefCall& c) {
  double x = X(c);
  if (std::fabs(x) < 1) return Real(0.5 * std::log((1 + x) / (1 - x)));
  if (std::fabs(x) > 1) return Real(0.5 * std::log((x + 1) / (x - 1)));
  return Real(1E308);
}

// SIZE: of a value, its rows or columns; of a variable without a value, the sizes of its type
// definition (no value when the rows are not known).
ValuePtr Size(const PredefCall& c) {
  std::int32_t k = 1;
  if (c.args.size() >= 2) {
    if (c.y == nullptr) TExpression::Raise(expmsg::BadFunctionCall);
    k = ArgInt(*c.y);
  }
  if (c.x != nullptr) {
    auto* m = dynamic_cast<const TtqMatrixValue*>(c.x);
    if (m == nullptr || (k != 1 && k != 2)) TExpression::Raise(expmsg::BadFunctionCall);
    return Int(k == 1 ? m->Rows() : m->Cols());
  }
  TypeDefPtr def = c.args.empty() ? nullptr : c.args[0]->GetTypeDef();
  std::int32_t rows = def ? def->GetRows() : 0;
  if (rows == 0) return nullptr;
  if (k == 1) return Int(rows);
  if (k == 2) return Int(def->GetCols());
  TExpression::Raise(expmsg::BadFunctionCall);
}

ValuePtr Length(const PredefCall& c) {
  std::string text = ArgText(*c.x);
  // The user sees letters: count code points, not bytes.
  std::int32_t n = 0;
  for (unsigned char ch : text)
    if ((ch & 0xC0) != 0x80) ++n;
  return Int(n);
}

// MIN and MAX. Over a matrix: its least / greatest element. Over scalars: the least / greatest
// argument, the first of equal ones. Both start from the first element or argument, so no start value
// caps the result; an empty matrix gives the start value 2147483647 / -2147483647.
ValuePtr MinMax(const PredefCall& c, bool wantMin) {
  auto better = [wantMin](double a, double b) { return wantMin ? a < b : a > b; };
  if (auto* m = dynamic_cast<const TtqMatrixValue*>(c.x)) {
    const std::vector<double>& data = m->Matrix().Data();
    if (data.empty()) return Real(wantMin ? 2147483647.0 : -2147483647.0);
    double best = data[0];
    // Row by row, so that of equal elements the first in reading order wins.
    for (std::int32_t i = 1; i <= m->Rows(); ++i)
      for (std::int32_t j = 1; j <= m->Cols(); ++j)
        if (better(m->Matrix().At(i, j), best)) best = m->Matrix().At(i, j);
    return Real(best);
  }
  if (c.x == nullptr) return Int(wantMin ? 2147483647 : -2147483647);
  ValuePtr best = c.x->Clone();
  double bestValue = ArgReal(*best);
  for (std::size_t n = 1; n < c.args.size(); ++n) {
    ValuePtr v = n == 1 && c.y != nullptr ? c.y->Clone() : (n == 1 ? nullptr : EvalArg(c, n));
    if (!v) return nullptr;
    if (v->IsEmpty()) return std::make_unique<TtqValue>();
    double value = ArgReal(*v);
    if (better(value, bestValue)) {
      best = std::move(v);
      bestValue = value;
    }
  }
  return best;
}
ValuePtr Min(const PredefCall& c) { return MinMax(c, true); }
ValuePtr Max(const PredefCall& c) { return MinMax(c, false); }

ValuePtr MainWinHandle(const PredefCall&) { return Int(0); }

ValuePtr Deriv(const PredefCall&) { throw TExpError(langtext::DerivOutsideEquation); }

ValuePtr NaN(const PredefCall&) { return Real(std::numeric_limits<double>::quiet_NaN()); }
ValuePtr Infinity(const PredefCall&) { return Real(std::numeric_limits<double>::infinity()); }
ValuePtr IsNaN(const PredefCall& c) { return Bool(std::isnan(X(c))); }
ValuePtr IsInfinite(const PredefCall& c) { return Bool(std::isinf(X(c))); }

}  // namespace

void InstallScalarBodies(PredefBodyTable& t) {
  using namespace pdf;
  t[ABS] = RealBody<AbsR>;
  t[SIGN] = Sign;
  t[SQRT] = RealBody<SqrtR>;
  t[SIN] = RealBody<SinR>;
  t[COS] = RealBody<CosR>;
  t[TG] = RealBody<TgR>;
  t[CTG] = RealBody<CtgR>;
  t[EXP] = RealBody<ExpR>;
  t[LN] = RealBody<LnR>;
  t[LG] = RealBody<LgR>;
  t[DEG] = RealBody<DegR>;
  t[RAD] = RealBody<RadR>;
  t[ARCSIN] = Arcsin;
  t[ARCCOS] = Arccos;
  t[ARCTG] = RealBody<ArctgR>;
  t[ROUND] = Round;
  t[TRUNC] = Trunc;
  t[UNIFORM] = Uniform;
  t[NORMAL] = Normal;
  t[EXPON] = Expon;
  t[PI] = Pi;
  t[SIZE] = Size;
  t[SH] = Sh;
  t[CH] = Ch;
  t[TH] = Th;
  t[ARSH] = Arsh;
  t[ARCH] = Arch;
  t[ARTH] = Arth;
  t[LENGTH] = Length;
  t[MIN] = Min;
  t[MAX] = Max;
  t[MAINWINHANDLE] = MainWinHandle;
  t[DERIV] = Deriv;
  t[NAN_] = NaN;
  t[INFINITY_] = Infinity;
  t[ISNAN] = IsNaN;
  t[ISINFINITE] = IsInfinite;
}

void InstallScalarRealBodies(PredefBodyTable& bodies, PredefRealBodyTable& t) {
  using namespace pdf;
  t[ABS] = AbsR;
  t[SQRT] = SqrtR;
  t[SIN] = SinR;
  t[COS] = CosR;
  t[TG] = TgR;
  t[CTG] = CtgR;
  t[EXP] = ExpR;
  t[LN] = LnR;
  t[LG] = LgR;
  t[DEG] = DegR;
  t[RAD] = RadR;
  t[ARCTG] = ArctgR;
  // Only where the boxed body is the one made of the same function.
  for (int i = 0; i < Count; ++i)
    if (t[i] != nullptr && bodies[i] == nullptr) t[i] = nullptr;
}

}  // namespace tq
