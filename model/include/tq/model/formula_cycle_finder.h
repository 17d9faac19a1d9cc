#pragma once
// The loop finder as the model's scopes see it. Finding definition cycles among formulas walks
// statement bodies and expression trees, which the translation knows and the model does not: the
// translation installs its finder here when it is plugged in (InstallTranslation), and the project
// scope's cycle check asks through it, as the scopes do for the variables a function uses.
#include <string_view>
#include <vector>

#include <tq/base/object.h>
#include <tq/base/switches.h>

namespace tq {

// One formula: a target (a variable, known by its owner's base and id) gets its value from a stored
// expression. The owner is borrowed for the call.
struct CycleFormula {
  d_Object* owner = nullptr;
  TOID target = NullOid;
  TOID expression = NullOid;
};

class FormulaCycleFinder {
 public:
  virtual ~FormulaCycleFinder() = default;
  // True when a formula depends on itself, directly or through others; path then holds the owners
  // along the cycle found, in the order they are reported (a formula that uses its own target: that
  // one owner). False with path empty otherwise.
  virtual bool FindCycle(const std::vector<CycleFormula>& formulas, std::vector<d_Object*>& path) = 0;
  // The distinct variables a function refers to: those the initial values of its local variables
  // use, then those of its body not met yet (through the bodies of the functions it calls), loaded;
  // the caller owns them. Nothing for an object that is no function.
  virtual std::vector<Owned<d_Object>> CollectFunctionVars(d_Object* function) = 0;
};

// The installed finder (nullptr until the translation is plugged in). The finder is not owned: the
// installer keeps it alive for the program's life. Tests put in their own through
// SwitchScope<FormulaCycleFinderSwitch>.
struct FormulaCycleFinderSwitch {
  using Type = FormulaCycleFinder*;
  static constexpr std::string_view Name = "FormulaCycleFinder";
  static Type Get();
  static void Set(Type finder) noexcept;
};

inline FormulaCycleFinder* InstalledFormulaCycleFinder() { return FormulaCycleFinderSwitch::Get(); }

}  // namespace tq
