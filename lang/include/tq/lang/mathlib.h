#pragma once
// The numerical layer behind the matrix and numerical predefined functions: eight operations as plain
// calls. Matrices are passed as their element count and a column-by-column array. The default
// implementation runs on Eigen and Boost.Math, with a natural cubic spline of our own; tests install
// another one with MathLibScope to reach the status paths the default never reports.
#include <functional>
#include <vector>

#include <tq/lang/ambient.h>

namespace tq {

// The function a numerical method works on. It may throw: the method stops and the exception passes
// through the operation to its caller unchanged.
using MathFunction = std::function<double(double)>;

// What interpolation keeps between calls over the same pair of tables: the table sorted by X and the
// three coefficient arrays of the spline.
struct TInterpolWork {
  std::vector<double> x, y, b, c, d;
};

// Matrix norm kinds.
enum : int { nkNorm1 = 1, nkNormE = 2, nkNormInf = 3, nkNormSpectr = 4, nkNormM = 5 };
// Vector norm kinds.
enum : int { vkNorm1 = 1, vkNorm2 = 2, vkNormInf = 3 };

// Error codes of Interpolate.
enum : int { icDone = 0, icFewPoints = 1, icAmbiguous = 2, icOutside = 3 };
// Statuses of Inverse and Determinant.
enum : int { msDone = 0, msSingular = 1, msNotPositiveDefinite = -1 };
// Error codes of Integral, Root and Minimum: not converged (or, for Root, no sign change between the
// bounds), bad input (a NaN bound or result), no progress within the iterations.
enum : int { mcDone = 0, mcNotConverged = 1, mcBadInput = 2, mcNoProgress = 3 };

class MathLib {
 public:
  virtual ~MathLib() = default;

  // Norm of kind 1..5 of a rows x cols matrix; 0 for an empty one.
  virtual double MatrixNorm(int rows, int cols, const double* a, int kind) = 0;
  // Inverse of an n x n matrix into result (n * n elements); status 0 done, 1 singular, -1 symmetric
  // but not positive definite.
  virtual void Inverse(int n, const double* a, double* result, int& status) = 0;
  // Determinant of an n x n matrix; status 1 when it was found singular.
  virtual double Determinant(int n, const double* a, int& status) = 0;
  // Norm of kind 1..3 of a vector of n elements.
  virtual double VectorNorm(int n, const double* v, int kind) = 0;
  // Definite integral of f from a to b to the tolerance eps; code not 0 when it did not converge.
  virtual void Integral(const MathFunction& f, double a, double b, double eps, double& result, int& code) = 0;
  // A zero of f between a and b to the tolerance eps; code not 0 when none was found.
  virtual void Root(const MathFunction& f, double a, double b, double eps, double& result, int& code) = 0;
  // The abscissa of a (local) minimum of f between a and b to the tolerance eps.
  virtual void Minimum(const MathFunction& f, double a, double b, double eps, double& result, int& code) = 0;
  // The value at `at` of the interpolating function through n points (x[i], y[i]). With prepared
  // false the work area is filled first and prepared set; later calls over the same tables pass it
  // back prepared.
  virtual void Interpolate(int n, const double* x, const double* y, double at, TInterpolWork& work, bool& prepared,
                           double& result, int& code) = 0;
};

// The Eigen and Boost.Math implementation.
MathLib& DefaultMathLib();
// The implementation in force.
MathLib& CurrentMathLib();

// MathLibScope (<tq/lang/ambient.h>) puts another implementation in force for a scope.

// The fixed accuracy that stands for a requested tolerance that is not above 0.
inline constexpr double DefaultMathAccuracy = 1E-6;

}  // namespace tq
