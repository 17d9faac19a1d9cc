#pragma once
// The environment's class scope as the equation section uses it: the class scope of the model,
// which also tells the analysis which qualified names are inputs of component instances (those are
// determined by the class that holds the instances, so they are candidate unknowns there).
#include <memory>

#include <tq/model/behav_varproc.h>
#include <tq/model/class_varproc.h>
#include <tq/translate/equation_section.h>
#include <tq/translate/equations_set.h>
#include <tq/translate/interactive_compile.h>

namespace tq {

class TSectionClassVarProc : public TideClassVarProc, public IInstanceInputs, public IVarsByName {
 public:
  using TideClassVarProc::TideClassVarProc;
  // A qualified name whose owner is an instance and whose member is an input of its class.
  bool IsInstanceInput(TQuaVar* name) override;
  std::vector<d_Object*> FindVarsByName(const std::string& name, bool exact) override {
    return TideClassVarProc::FindVarsByName(name, exact);
  }
};

// Makes the section's scope of a stored class: the class is loaded again as a model class, which the
// scope owns.
class TideClassScopes : public IClassScopes {
 public:
  std::unique_ptr<TVarProcessor> MakeScope(TActiveDynObjectClass& cls) override;
};

// The chart scope's question answered by the class's equation section (over these class scopes):
// a class without an equation system gives NoSystem. Install it with DerivativeUnknownsScope.
class TideDerivativeUnknowns : public IDerivativeUnknowns {
 public:
  Answer IsDerivativeUnknown(TtqADOClass& cls, d_Object* variable, std::int32_t order) override;

 private:
  TideClassScopes scopes_;
};

}  // namespace tq
