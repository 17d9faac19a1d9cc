#pragma once
// The name context inside a behaviour chart: the class scope, plus the variables of the current
// state's activity ("S1.x", while the state is entered) and the parameters of triggering signals
// ("sig.p", "i1.sig.p"). It also decides where a derivative may be written: a derivative is allowed
// only where an equation system solves it as the unknown of an equation that is not differentiated
// (the class's own system, or that of the continuous activity class of the state it belongs to).
//
// The equation systems live in a higher library, which installs the answer through
// DerivativeUnknownsSwitch; while none is installed no system is found.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tq/base/switches.h>
#include <tq/model/chart.h>
#include <tq/model/class_varproc.h>

namespace tq {

class TQuaVar;
class TVariable;
class d_Ref;

// The question the chart scope asks of a class's equation system.
class IDerivativeUnknowns {
 public:
  enum class Answer : std::uint8_t {
    NoSystem,   // the class has no equation system that can be asked
    Solved,     // the system solves the derivative as the unknown of an undifferentiated equation
    NotSolved,  // it does not
  };
  virtual ~IDerivativeUnknowns() = default;
  // The derivative of the given order of variable (a variable of cls or of its ancestors).
  virtual Answer IsDerivativeUnknown(TtqADOClass& cls, d_Object* variable, std::int32_t order) = 0;
};

struct DerivativeUnknownsSwitch {
  using Type = IDerivativeUnknowns*;
  static constexpr std::string_view Name = "TideBehavVarProc.DerivativeUnknowns";
  static Type Get();
  static void Set(Type answer) noexcept;
};
using DerivativeUnknownsScope = SwitchScope<DerivativeUnknownsSwitch>;

class TideBehavVarProc : public TideClassVarProc {
 public:
  // The class scope of cls for its behaviour (borrowed; may be null); no current state.
  TideBehavVarProc(TtqADOClass& cls, TBehav* behaviour);
  TideBehavVarProc(Owned<TtqADOClass> cls, TBehav* behaviour);
  ~TideBehavVarProc() override;

  TBehav* Behaviour() const { return behaviour_; }
  TBChartNode* CurrentState() const { return state_; }

  // The node (borrowed: the caller keeps it alive until LeaveState) becomes the current state; the
  // variables of its activity's class (own and inherited) are named node name, "." and variable
  // name. A state entered before is left first. Nothing for nullptr.
  void EnterState(TBChartNode* node);
  // The same for the node a reference names (loaded and held by the scope until LeaveState).
  void EnterStateRef(d_Ref* node);
  // Takes out and frees the current state's qualified variables (the names no longer resolve; what
  // trees parsed meanwhile refer to stays loaded while the scope lives); no current state afterwards.
  void LeaveState();
  // The qualified variables whose owner is the current state (borrowed until LeaveState); none
  // without one.
  std::vector<TQuaVar*> GetStateVars() const;
  // For a signal variable, or a qualified variable whose member is one, stored at id: the
  // parameters of the signal's type named by the variable's text, "." and the parameter name.
  void AddSignalParams(TOID id);

  // Allows the derivative where an equation system solves it; else raises TExpError
  // "Производная <text> не определена" followed by where it was asked (" в классе <class>" or
  // " в состоянии <state>"; nothing when no system was found).
  bool IsDerivativeAllowed(TExpression* derivative) override;

 private:
  TBehav* behaviour_ = nullptr;
  TBChartNode* state_ = nullptr;
  Owned<TBChartNode> ownedState_;
  // The objects loaded for the current state (activity, its class's variables).
  std::vector<Owned<d_Object>> stateHeld_;
};

}  // namespace tq
