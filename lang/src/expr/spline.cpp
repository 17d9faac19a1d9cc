#include "spline.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tq {

int PrepareSpline(int n, const double* x, const double* y, TInterpolWork& work) {
  work = TInterpolWork{};
  if (n < 1) return icFewPoints;
  std::vector<int> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  for (int i = 0; i < n; ++i)
    if (std::isnan(x[i]) || std::isnan(y[i])) return icAmbiguous;
  // Tables are mostly written in order: sort only when they are not.
  if (!std::is_sorted(x, x + n))
    std::stable_sort(order.begin(), order.end(), [x](int l, int r) { return x[l] < x[r]; });
  std::vector<double> xs, ys;
  xs.reserve(order.size());
  ys.reserve(order.size());
  for (int i : order) {
    if (!xs.empty() && xs.back() == x[i]) {
      if (ys.back() != y[i]) return icAmbiguous;
      continue;  // the same point once more
    }
    xs.push_back(x[i]);
    ys.push_back(y[i]);
  }
  std::size_t m = xs.size();
  if (m < 2) return icFewPoints;

  std::vector<double> h(m - 1), b(m, 0.0), c(m, 0.0), d(m, 0.0);
  for (std::size_t i = 0; i + 1 < m; ++i) h[i] = xs[i + 1] - xs[i];
  // The tridiagonal system of the second derivatives, solved in one sweep (c[0] = c[m-1] = 0).
  std::vector<double> mu(m, 0.0), z(m, 0.0);
  for (std::size_t i = 1; i + 1 < m; ++i) {
    double alpha = 3.0 / h[i] * (ys[i + 1] - ys[i]) - 3.0 / h[i - 1] * (ys[i] - ys[i - 1]);
    double l = 2.0 * (xs[i + 1] - xs[i - 1]) - h[i - 1] * mu[i - 1];
    mu[i] = h[i] / l;
    z[i] = (alpha - h[i - 1] * z[i - 1]) / l;
  }
  for (std::size_t j = m - 1; j-- > 0;) {
    c[j] = z[j] - mu[j] * c[j + 1];
    b[j] = (ys[j + 1] - ys[j]) / h[j] - h[j] * (c[j + 1] + 2.0 * c[j]) / 3.0;
    d[j] = (c[j + 1] - c[j]) / (3.0 * h[j]);
  }
  work.x = std::move(xs);
  work.y = std::move(ys);
  work.b = std::move(b);
  work.c = std::move(c);
  work.d = std::move(d);
  return icDone;
}

int EvaluateSpline(const TInterpolWork& work, double at, double& result) {
  const auto& x = work.x;
  if (x.size() < 2) return icFewPoints;
  if (!(at >= x.front() && at <= x.back())) return icOutside;  // NaN too
  // The interval [x[j], x[j+1]] holding `at`; the last node belongs to the last interval.
  auto it = std::upper_bound(x.begin(), x.end(), at);
  std::size_t j = static_cast<std::size_t>(it - x.begin());
  j = j == 0 ? 0 : std::min(j - 1, x.size() - 2);
  double t = at - x[j];
  result = work.y[j] + t * (work.b[j] + t * (work.c[j] + t * work.d[j]));
  return icDone;
}

}  // namespace tq
