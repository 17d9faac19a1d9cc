/*
 * Does the numerical work of the language with Eigen (norms, inverse, determinant) and Boost
 * (integral, root, minimum), and interpolates with the spline helpers. Results go back through
 * return values or output parameters, with failures given as status codes where a method has one.
 * Exceptions thrown by the integrated or searched function are mostly left to reach the caller.
 * Callers go through one process-wide pointer to the current library, which starts at the default
 * one and is changed by the class switch registered here.
 */
#include <tq/lang/mathlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <utility>

#include <Eigen/Dense>
#include <Eigen/SVD>
#include <boost/math/quadrature/gauss_kronrod.hpp>
#include <boost/math/tools/minima.hpp>
#include <boost/math/tools/toms748_solve.hpp>

#include "spline.h"

namespace tq {

namespace {

using Eigen::Index;
using Matrix = Eigen::Map<const Eigen::MatrixXd>;
using Vector = Eigen::Map<const Eigen::VectorXd>;

double Accuracy(double eps) { return eps > 0 ? eps : DefaultMathAccuracy; }  // NaN fails "> 0" too

// Clears the outputs and puts the bounds of an interval in order; false, with code 2, when a bound is
// NaN.
bool OrderBounds(double& a, double& b, double& result, int& code) {
  result = 0;
  code = mcDone;
  if (std::isnan(a) || std::isnan(b)) {
    code = mcBadInput;
    return false;
  }
  // Root and Minimum need a lower and an upper bound. Integral does not come through here, since
  // swapping its bounds would change the sign.
  if (a > b) std::swap(a, b);
  return true;
}

// Runs a Boost solver. Boost reports bad input (a NaN bound, no bracket) by its own exceptions, which
// become error codes; an exception of the function itself is no std::exception of Boost's and passes
// on unchanged.
template <class Solve>
void CodeBoostErrors(int& code, Solve&& solve) {
  // When the solver throws, the assignment inside it has not happened, so the result keeps the 0
  // set before the call.
  try {
    solve();
  } catch (const std::domain_error&) {
    code = mcBadInput;
  } catch (const boost::math::evaluation_error&) {
    code = mcNoProgress;
  } catch (const std::overflow_error&) {
    code = mcNoProgress;
  }
}

class EigenBoostMathLib final : public MathLib {
 public:
  // The values lie column by column, as Eigen maps them. For 2 rows and 2 columns, 1 2 3 4 has the
  // columns (1,2) and (3,4): nkNorm1 is the largest column sum, 7, nkNormInf the largest row sum,
  // 6, and nkNormM is 2 * 4 = 8.
  double MatrixNorm(int rows, int cols, const double* a, int kind) override {
    if (rows <= 0 || cols <= 0) return 0;  // Eigen's reductions assert on empty matrices
    Matrix m(a, rows, cols);
    switch (kind) {
      case nkNorm1: return m.cwiseAbs().colwise().sum().maxCoeff();
      case nkNormE: return m.norm();
      case nkNormInf: return m.cwiseAbs().rowwise().sum().maxCoeff();
      case nkNormSpectr: {
        // Eigen sorts singular values from the largest down, so the first is the spectral norm.
        // The divide-and-conquer method pays off on larger matrices only.
        if (std::min(rows, cols) > 16) return Eigen::BDCSVD<Eigen::MatrixXd>(m).singularValues()(0);
        return Eigen::JacobiSVD<Eigen::MatrixXd>(m).singularValues()(0);
      }
      case nkNormM: return std::sqrt(double(rows) * double(cols)) * m.cwiseAbs().maxCoeff();
      default: return 0;
    }
  }

  void Inverse(int n, const double* a, double* result, int& status) override {
    status = msDone;
    if (n <= 0) return;
    // Full pivoting reveals the rank, which the invertibility test needs. The decomposition holds
    // its own copy of the input, and result is written only after the test has passed.
    Eigen::FullPivLU<Eigen::MatrixXd> lu(Matrix(a, n, n));
    if (!lu.isInvertible()) {
      status = msSingular;
      return;
    }
    Eigen::Map<Eigen::MatrixXd>(result, n, n) = lu.inverse();
  }

  double Determinant(int n, const double* a, int& status) override {
    status = msDone;
    // The determinant of an empty matrix is 1, the empty product.
    if (n <= 0) return 1;
    // A singular matrix has the determinant 0; it is never reported as an error.
    return Eigen::PartialPivLU<Eigen::MatrixXd>(Matrix(a, n, n)).determinant();
  }

  double VectorNorm(int n, const double* v, int kind) override {
    if (n <= 0) return 0;
    Vector x(v, n);
    switch (kind) {
      case vkNorm1: return x.lpNorm<1>();
      case vkNorm2: return x.norm();
      case vkNormInf: return x.lpNorm<Eigen::Infinity>();
      default: return 0;
    }
  }

  void Integral(const MathFunction& f, double a, double b, double eps, double& result, int& code) override {
    result = 0;
    code = mcDone;
    double tol = Accuracy(eps);
    CodeBoostErrors(code, [&] {
      double err = 0, l1 = 0;
      // A 31-point rule that halves intervals up to 15 levels deep. The error is then measured
      // against the integral of the absolute value, but at least against 1: with tol 1e-6 and l1 =
      // 50 an error up to 5e-5 passes. On mcNotConverged the estimate stays in result.
      result = boost::math::quadrature::gauss_kronrod<double, 31>::integrate(f, a, b, 15, tol, &err, &l1);
      if (!std::isfinite(result))
        code = mcBadInput;
      else if (err > tol * std::max(1.0, l1))
        code = mcNotConverged;
    });
  }

  void Root(const MathFunction& f, double a, double b, double eps, double& result, int& code) override {
    if (!OrderBounds(a, b, result, code)) return;
    double tol = Accuracy(eps);
    double fa = f(a);
    if (fa == 0) {
      result = a;
      return;
    }
    // With equal bounds the function is not called a second time.
    double fb = a == b ? fa : f(b);
    if (fb == 0) {
      result = b;
      return;
    }
    if (std::isnan(fa) || std::isnan(fb) || (fa < 0) == (fb < 0)) {
      code = mcNotConverged;  // no sign change: no root known to lie between the bounds
      return;
    }
    CodeBoostErrors(code, [&] {
      std::uintmax_t iterations = 200;
      auto done = [tol](double l, double r) { return r - l <= tol; };
      // The end values already computed are passed on, so the solver does not repeat them. It
      // takes iterations as the limit and gives back the number used, which the test below relies
      // on.
      auto [l, r] = boost::math::tools::toms748_solve(f, a, b, fa, fb, done, iterations);
      // The midpoint of a bracket no wider than tol is at most tol / 2 from the sign change.
      result = (l + r) / 2;
      if (iterations >= 200 && r - l > tol) code = mcNoProgress;
    });
  }

  void Minimum(const MathFunction& f, double a, double b, double eps, double& result, int& code) override {
    if (!OrderBounds(a, b, result, code)) return;
    double tol = Accuracy(eps);
    if (a == b) {
      f(a);  // the function is still evaluated once, so its errors are seen
      result = a;
      return;
    }
    // Brent's method takes its precision in bits: 1e-6 gives ceil(19.93) + 1 = 21. More than half
    // of a double's digits (26) gains nothing, because near a minimum the function hardly changes.
    int bits = std::clamp(static_cast<int>(std::ceil(-std::log2(tol))) + 1, 8, std::numeric_limits<double>::digits / 2);
    try {
      std::uintmax_t iterations = 500;
      // The first of the pair is the place of the minimum, the second the value there.
      result = boost::math::tools::brent_find_minima(f, a, b, bits, iterations).first;
      if (iterations >= 500) code = mcNotConverged;
    } catch (const std::domain_error&) {
      code = mcBadInput;
    } catch (const boost::math::evaluation_error&) {
      code = mcNoProgress;
    }
  }

  void Interpolate(int n, const double* x, const double* y, double at, TInterpolWork& work, bool& prepared,
                   double& result, int& code) override {
    result = 0;
    code = icDone;
    // The points are read only while prepared is false. A caller that changes them must clear the
    // flag, or the old spline in work is evaluated. A failed preparation leaves it false, so the
    // next call tries again.
    if (!prepared) {
      code = PrepareSpline(n, x, y, work);
      if (code != icDone) return;
      prepared = true;
    }
    code = EvaluateSpline(work, at, result);
  }
};

// A local static is set up at first use, so code running during static initialization already
// finds a library. The reference lets the switch replace the pointer.
MathLib*& Current() {
  static MathLib* current = &DefaultMathLib();
  return current;
}

const bool g_registered = RegisterClassSwitch<MathLibSwitch>();

}  // namespace

MathLib& DefaultMathLib() {
  static EigenBoostMathLib lib;
  return lib;
}

MathLib& CurrentMathLib() { return *Current(); }

std::reference_wrapper<MathLib> MathLibSwitch::Get() { return *Current(); }
// Only the address is kept, so the library must live as long as it is current.
void MathLibSwitch::Set(std::reference_wrapper<MathLib> lib) noexcept { Current() = &lib.get(); }
std::string MathLibSwitch::Text(const std::reference_wrapper<MathLib>& lib) { return SwitchValueText(&lib.get()); }

}  // namespace tq
