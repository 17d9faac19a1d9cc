#pragma once
// Natural cubic spline through free nodes (second derivative 0 at both ends). No library routine of
// ours fits: Boost's cubic B-spline wants equidistant nodes, pchip and makima are other curves.
#include <tq/lang/mathlib.h>

namespace tq {

// Sorts the n points by x, merges points given twice, and fills the coefficients. Error codes:
// icFewPoints (fewer than 2 distinct points), icAmbiguous (one x with two values, or a NaN).
int PrepareSpline(int n, const double* x, const double* y, TInterpolWork& work);

// The spline's value at `at` (exact at the nodes, linear between two nodes); icOutside when `at` lies
// outside the nodes' range or is NaN.
int EvaluateSpline(const TInterpolWork& work, double at, double& result);

}  // namespace tq
