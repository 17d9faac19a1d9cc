// Evaluating a predefined function: the arguments every body shares are evaluated here, then the
// body of the code is called.
#include <array>
#include <optional>

#include <tq/base/kinds.h>
#include <tq/lang/expression.h>
#include <tq/lang/formalparam.h>
#include <tq/lang/predef.h>
#include <tq/lang/varprocessor.h>

namespace tq {

namespace {
bool IsNumericalMethod(int index) {
  return index == pdf::INTEGRAL || index == pdf::ROOT || index == pdf::MINFUN || index == pdf::MAXFUN;
}

// How many arguments a predefined function takes: the required ones must be present (not null), at
// most max may be given. The parser enforces the same counts; a damaged stored call is caught here,
// before any body reads an argument that is not there.
struct Arity {
  std::size_t min = 0, max = 0;
};

Arity ArityFrom(const TFormalParamList& formals) {
  Arity a;
  if (formals.size() == 1 && dynamic_cast<const TFormalParamSet*>(formals[0].get()) != nullptr) {
    a.min = 1;
    a.max = static_cast<std::size_t>(-1);
    return a;
  }
  a.max = formals.size();
  while (a.min < a.max && dynamic_cast<const TOptionalFormalParam*>(formals[a.min].get()) == nullptr) ++a.min;
  return a;
}
}  // namespace

double ArgReal(const TtqValue& v) {
  if (auto* m = dynamic_cast<const TtqMatrixValue*>(&v)) {
    if (m->Rows() == 1 && m->Cols() == 1) return m->Matrix().At(1, 1);
    throw EConvertError("A matrix is not a number");
  }
  return VariantToDouble(v.Value());
}

std::int32_t ArgInt(const TtqValue& v) {
  if (auto* m = dynamic_cast<const TtqMatrixValue*>(&v)) return VariantToInt32(TValueVariant(ArgReal(*m)));
  return VariantToInt32(v.Value());
}

std::string ArgText(const TtqValue& v) { return VariantToString(v.Value()); }

ValuePtr EvalArg(const PredefCall& call, std::size_t n) {
  if (n >= call.args.size() || call.args[n] == nullptr) return nullptr;
  return call.args[n]->Evaluate();
}

namespace {
void CheckArgumentCount(TVarProcessor& self, int index, const TArgList& args) {
  if (index <= 0 || index >= pdf::Count) return;
  // The language's own counts (a context may narrow the types, not the counts the bodies rely on).
  static std::array<std::optional<Arity>, pdf::Count> arities;
  std::optional<Arity>& arity = arities[static_cast<std::size_t>(index)];
  if (!arity) arity = ArityFrom(self.TVarProcessor::GetPredefParams(index));
  if (args.size() < arity->min || args.size() > arity->max) TExpression::Raise(expmsg::BadFunctionCall);
  for (std::size_t k = 0; k < arity->min; ++k)
    if (args[k] == nullptr) TExpression::Raise(expmsg::BadFunctionCall);
}
}  // namespace

ValuePtr TVarProcessor::EvalPredef(int index, const TArgList& args) {
  CheckArgumentCount(*this, index, args);
  ValuePtr x;
  if (!args.empty() && !IsNumericalMethod(index)) {
    if (args[0] == nullptr) return nullptr;
    x = args[0]->Evaluate();
  }
  return EvalPredefOver(index, args, std::move(x));
}

ValuePtr TVarProcessor::EvalPredefOver(int index, const TArgList& args, ValuePtr x) {
  CheckArgumentCount(*this, index, args);
  ValuePtr y;
  if (!args.empty() && !IsNumericalMethod(index)) {
    if (!x && index != pdf::SIZE) return nullptr;
    if (x && x->IsEmpty() && x->ValType() != matrixET) return std::make_unique<TtqValue>();
    if (args.size() >= 2 && args[1] != nullptr) y = args[1]->Evaluate();
  }
  if (index == pdf::UserFunction) return std::make_unique<TtqValue>();
  PredefBody body = PredefBodyOf(index);
  if (body == nullptr) throw NotAvailable("The predefined function " + GetPredefCodeName(index, 0));
  return body(PredefCall{*this, index, args, x.get(), y.get()});
}

}  // namespace tq
