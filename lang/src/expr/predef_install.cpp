// The matrix, string, table-file and numerical bodies in the dispatch of the name context.
#include <tq/lang/experror.h>
#include <tq/lang/expression.h>
#include <tq/lang/pdf.h>
#include <tq/lang/varprocessor.h>
#include <tq/lang/varref.h>

#include "predef_bodies.h"

namespace tq {

namespace {

ValuePtr Wrap(TValueVariant v) {
  if (std::holds_alternative<MatrixPtr>(v)) return std::make_unique<TtqMatrixValue>(v);
  return std::make_unique<TtqValue>(std::move(v));
}

// Bodies over values: the first two arguments come evaluated, the others are evaluated here in order.
ValuePtr ValueBodyOf(const PredefCall& c) {
  ValueBody body = FindValueBody(c.index);
  std::vector<ValuePtr> more;
  std::vector<const TtqValue*> args;
  if (!c.args.empty()) args.push_back(c.x);
  if (c.args.size() >= 2) args.push_back(c.y);
  for (std::size_t n = 2; n < c.args.size(); ++n) {
    more.push_back(EvalArg(c, n));
    args.push_back(more.back().get());
  }
  return Wrap(body(args));
}

// Puts the independent variable's value back when the method ends, so that a method running inside
// its own function (a recursive user function) finds its variable as it was.
class IndependentValueScope {
 public:
  explicit IndependentValueScope(TIndependentVar& var) : var_(var), saved_(var.value) {}
  ~IndependentValueScope() { var_.value = std::move(saved_); }
  IndependentValueScope(const IndependentValueScope&) = delete;
  IndependentValueScope& operator=(const IndependentValueScope&) = delete;

 private:
  TIndependentVar& var_;
  TValueVariant saved_;
};

// INTEGRAL, ROOT, MINFUN, MAXFUN (variable, expression, a, b, eps). The expression is evaluated at each
// point with the variable set; the state belongs to this call alone.
ValuePtr NumericalMethod(const PredefCall& c) {
  if (c.args.size() != 5) TExpression::Raise(expmsg::BadFunctionCall);
  auto* ref = dynamic_cast<TVarRef*>(c.args[0]);
  auto* var = ref ? dynamic_cast<TIndependentVar*>(ref->Target()) : nullptr;
  TExpression* expression = c.args[1];
  if (var == nullptr || expression == nullptr) TExpression::Raise(expmsg::BadFunctionCall);
  double bounds[3];
  for (std::size_t n = 2; n < 5; ++n) {
    ValuePtr v = EvalArg(c, n);
    if (!v) return nullptr;
    bounds[n - 2] = ArgReal(*v);
  }
  IndependentValueScope keep(*var);
  MathFunction f = [var, expression](double x) -> double {
    var->value = x;
    ValuePtr v = expression->Evaluate();
    if (!v || (v->IsEmpty() && dynamic_cast<TtqMatrixValue*>(v.get()) == nullptr)) throw pdfException("?");
    return ArgReal(*v);
  };
  double r = 0;
  switch (c.index) {
    case pdf::INTEGRAL: r = PdfIntegral(f, bounds[0], bounds[1], bounds[2]); break;
    case pdf::ROOT: r = PdfRoot(f, bounds[0], bounds[1], bounds[2]); break;
    case pdf::MINFUN: r = PdfMinFun(f, bounds[0], bounds[1], bounds[2]); break;
    default: r = PdfMaxFun(f, bounds[0], bounds[1], bounds[2]); break;
  }
  return std::make_unique<TtqValue>(TValueVariant(r));
}

}  // namespace

void InstallMatrixBodies(PredefBodyTable& t) {
  for (int code = 0; code < pdf::Count; ++code)
    if (FindValueBody(code) != nullptr) t[code] = ValueBodyOf;
  for (int code : {pdf::INTEGRAL, pdf::ROOT, pdf::MINFUN, pdf::MAXFUN}) t[code] = NumericalMethod;
}

}  // namespace tq
