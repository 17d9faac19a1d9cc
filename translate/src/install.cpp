#include <tq/translate/install.h>

#include <algorithm>

#include <tq/lang/expression.h>
#include <tq/model/equations.h>
#include <tq/model/formula_cycle_finder.h>
#include <tq/model/schema_database.h>
#include <tq/model/variables.h>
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

  std::vector<Owned<d_Object>> CollectFunctionVars(d_Object* function) override {
    std::vector<Owned<d_Object>> out;
    auto* given = dynamic_cast<TFunction*>(function);
    if (given == nullptr || given->Database() == nullptr) return out;
    // The function as stored now: a scope's copy may have been loaded before its body was written.
    Owned<TFunction> stored;
    if (OidIsAssigned(given->Oid())) stored = FetchSchemaAs<TFunction>(given->Database(), given->Oid());
    TFunction* f = stored ? stored.get() : given;
    auto add = [&out](std::vector<Owned<d_Object>> found) {
      for (Owned<d_Object>& v : found) {
        const bool met = std::any_of(out.begin(), out.end(), [&](const Owned<d_Object>& o) {
          return o->Database() == v->Database() && o->Oid() == v->Oid();
        });
        if (!met) out.push_back(std::move(v));
      }
    };
    d_Database* db = f->Database();
    for (std::int32_t p = 1; p <= f->Locals()->Count(); ++p) {
      const TOID id = f->Locals()->GetOIDAt(p);
      if (OidIsNull(id)) continue;
      Owned<TVariable> local = FetchSchemaAs<TVariable>(db, id);
      if (OidIsNull(local->InitOid())) continue;
      if (Owned<TExpression> init = TExpression::LoadOwned(db, local->InitOid())) add(CollectExpressionVars(init.get()));
    }
    add(CollectStatementVars(f->Body()));
    return out;
  }
};

}  // namespace

void InstallTranslation() {
  static AnalyserCycleFinder finder;
  FormulaCycleFinderSwitch::Set(&finder);
}

}  // namespace tq
