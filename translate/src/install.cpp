#include <tq/translate/install.h>

#include <tq/lang/expression.h>
#include <tq/model/behav_varproc.h>
#include <tq/model/equations.h>
#include <tq/model/formula_cycle_finder.h>
#include <tq/model/schema_database.h>
#include <tq/model/variables.h>
#include <tq/translate/alg_function.h>
#include <tq/translate/class_scopes.h>
#include <tq/translate/formula_analyser.h>

namespace tq {

namespace {

// The model's loop finder over the formula analyser.
class AnalyserCycleFinder final : public FormulaCycleFinder {
 public:
  bool FindCycle(const std::vector<CycleFormula>& formulas, std::vector<d_Object*>& path) override {
    path.clear();
    TFormulaAnalyser analyser;
    for (const CycleFormula& f : formulas) analyser.AddFormula(f.owner, f.target, f.expression);
    return !analyser.Analyse(path);
  }

  // The variables the function as stored now refers to: a scope's copy may have been loaded
  // before its body was written.
  std::vector<Owned<d_Object>> CollectFunctionVars(d_Object* function) override {
    auto* given = dynamic_cast<TFunction*>(function);
    if (given == nullptr || given->Database() == nullptr) return {};
    Owned<TFunction> stored;
    if (OidIsAssigned(given->Oid())) stored = FetchSchemaAs<TFunction>(given->Database(), given->Oid());
    return TideAlgFunction::CollectVars(stored ? stored.get() : given);
  }
};

}  // namespace

void InstallTranslation() {
  static AnalyserCycleFinder finder;
  FormulaCycleFinderSwitch::Set(&finder);
  static TideDerivativeUnknowns derivatives;
  DerivativeUnknownsSwitch::Set(&derivatives);
}

}  // namespace tq
