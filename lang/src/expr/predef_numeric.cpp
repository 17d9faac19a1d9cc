// The numerical methods (INTEGRAL, ROOT, MINFUN, MAXFUN) and table interpolation over the math layer.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <list>
#include <mutex>
#include <new>
#include <string>

#include "predef_args.h"

namespace tq {

using namespace predef;

namespace {

// Thrown through the math layer when the function fails. It is no std::exception, so the layer's
// own handlers (which turn Boost's errors into codes) let it pass.
struct MethodStopped {};

enum class Method { Integral, Root, MinFun };

std::string_view MethodName(Method m) {
  switch (m) {
    case Method::Integral: return "Integral";
    case Method::Root: return "Root";
    default: return "MinFun";
  }
}

// Running out of memory is no interruption of the method: it goes on as it is.
void RethrowIfNoMemory(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {  // every other failure is only looked at here
  }
}

std::string MessageOf(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return {};
  }
}

// Runs one numerical method. Its whole state (the function, the scale of MAXFUN, the first failure)
// lives in this call, so methods nest.
double RunMethod(Method method, const MathFunction& f, double scale, double a, double b, double eps) {
  std::exception_ptr failure;
  MathFunction guarded = [&f, &failure, scale](double x) -> double {
    if (failure) throw MethodStopped{};
    try {
      return scale * f(x);
    } catch (...) {
      // Whatever the function raised is carried past the library and handled after it returns.
      failure = std::current_exception();
      throw MethodStopped{};
    }
  };
  double result = 0;
  int code = mcDone;
  try {
    MathLib& lib = CurrentMathLib();
    switch (method) {
      case Method::Integral: lib.Integral(guarded, a, b, eps, result, code); break;
      case Method::Root: lib.Root(guarded, a, b, eps, result, code); break;
      case Method::MinFun: lib.Minimum(guarded, a, b, eps, result, code); break;
    }
  } catch (const MethodStopped&) {
  } catch (...) {
    // A failure of the library itself interrupts the method like one of the function.
    if (!failure) failure = std::current_exception();
  }
  if (failure) {
    RethrowIfNoMemory(failure);
    RaisePdfError(MethodName(method), pdfmsg::Interrupted, MessageOf(failure));
  }
  if (code != mcDone) {
    if (method == Method::Root) RaisePdfError("Root", pdfmsg::NoRoot);
    RaisePdfError(MethodName(method), pdfmsg::None, "error " + std::to_string(code));
  }
  return result;
}

// --- Interpolation cache --------------------------------------------------------------------------

struct InterpolEntry {
  MatrixPtr x, y;  // held, so that the same tables are recognised by identity and never replaced
  std::size_t hash = 0;
  TInterpolWork work;
  bool prepared = false;
};

std::size_t HashOf(const TMatrixData& x, const TMatrixData& y) {
  std::size_t h = 1469598103934665603ull;
  auto mix = [&h](const std::vector<double>& v) {
    for (double d : v) {
      std::uint64_t bits;
      std::memcpy(&bits, &d, sizeof bits);
      h = (h ^ bits) * 1099511628211ull;
    }
    h = (h ^ v.size()) * 1099511628211ull;
  };
  mix(x.Data());
  mix(y.Data());
  return h;
}

// Most recently used first.
struct InterpolCache {
  std::mutex lock;
  std::list<InterpolEntry> entries;
};
InterpolCache& Cache() {
  static InterpolCache c;
  return c;
}

// "{2, 3}": the 1-based rows equal to their predecessor in both tables.
std::string FindDuplicateRows(const TMatrixData& x, const TMatrixData& y) {
  std::string list;
  const std::vector<double>& xs = x.Data();
  const std::vector<double>& ys = y.Data();
  for (std::size_t i = 1; i < xs.size(); ++i)
    if (xs[i] == xs[i - 1] && ys[i] == ys[i - 1]) {
      if (!list.empty()) list += ", ";
      list += std::to_string(i + 1);
    }
  return list;
}

}  // namespace

double PdfIntegral(const MathFunction& f, double a, double b, double eps) {
  return RunMethod(Method::Integral, f, 1.0, a, b, eps);
}
double PdfRoot(const MathFunction& f, double a, double b, double eps) {
  return RunMethod(Method::Root, f, 1.0, a, b, eps);
}
double PdfMinFun(const MathFunction& f, double a, double b, double eps) {
  return RunMethod(Method::MinFun, f, 1.0, a, b, eps);
}
double PdfMaxFun(const MathFunction& f, double a, double b, double eps) {
  return RunMethod(Method::MinFun, f, -1.0, a, b, eps);
}

MathFunction IntegrandOf(std::function<std::unique_ptr<TtqValue>(double)> evaluate) {
  return [evaluate = std::move(evaluate)](double x) -> double {
    std::unique_ptr<TtqValue> v = evaluate(x);
    if (!v || v->IsEmpty()) throw pdfException("?");  // no value: the cause shows as "?"
    return VariantToDouble(v->Value());
  };
}

double PdfInterpol(const TValueVariant& xv, const TValueVariant& yv, double at) {
  const TMatrixData& x = VectorArg(xv, "interpol", "->FX");
  const TMatrixData& y = VectorArg(yv, "interpol", "->FY");
  if (x.Rows() != y.Rows()) RaisePdfError("interpol", pdfmsg::SizesDiffer);
  const MatrixPtr& xp = std::get<MatrixPtr>(xv);
  const MatrixPtr& yp = std::get<MatrixPtr>(yv);

  InterpolCache& cache = Cache();
  std::lock_guard guard(cache.lock);
  auto& entries = cache.entries;
  auto found =
      std::find_if(entries.begin(), entries.end(), [&](const InterpolEntry& e) { return e.x == xp && e.y == yp; });
  if (found == entries.end()) {
    std::size_t hash = HashOf(x, y);
    found = std::find_if(entries.begin(), entries.end(),
                         [&](const InterpolEntry& e) { return e.hash == hash && *e.x == x && *e.y == y; });
    if (found == entries.end()) {
      std::string dup = FindDuplicateRows(x, y);
      if (!dup.empty()) RaisePdfError("interpol", pdfmsg::DuplicateRows, " {" + dup + "}");
      entries.push_front(InterpolEntry{xp, yp, hash, {}, false});
      if (entries.size() > InterpolCacheLimit) entries.pop_back();
      found = entries.begin();
    }
  }
  if (found != entries.begin()) entries.splice(entries.begin(), entries, found);
  InterpolEntry& e = entries.front();

  double result = 0;
  int code = icDone;
  CurrentMathLib().Interpolate(x.Rows(), x.Data().data(), y.Data().data(), at, e.work, e.prepared, result, code);
  if (code != icDone) {
    // An empty table has no range: every argument lies outside it.
    if (x.Data().empty()) RaisePdfError("Interpol", pdfmsg::OutsideTable);
    auto [lo, hi] = std::minmax_element(x.Data().begin(), x.Data().end());
    if (!(at >= *lo && at <= *hi)) RaisePdfError("Interpol", pdfmsg::OutsideTable);
    RaisePdfError("Interpol", pdfmsg::None, "error " + std::to_string(code));
  }
  return result;
}

std::size_t InterpolCacheSize() {
  std::lock_guard guard(Cache().lock);
  return Cache().entries.size();
}

void ClearInterpolCache() {
  std::lock_guard guard(Cache().lock);
  Cache().entries.clear();
}

namespace predef {
TValueVariant InterpolBody(ValueArgs a) { return PdfInterpol(Arg(a, 0), Arg(a, 1), Real(a, 2)); }
}  // namespace predef

}  // namespace tq
