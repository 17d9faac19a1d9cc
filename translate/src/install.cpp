#include <tq/translate/install.h>

#include <tq/model/formula_cycle_finder.h>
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
};

}  // namespace

void InstallTranslation() {
  static AnalyserCycleFinder finder;
  FormulaCycleFinderSwitch::Set(&finder);
}

}  // namespace tq
