// The name context inside a behaviour chart.
#include <tq/model/behav_varproc.h>

#include <tq/base/ref.h>
#include <tq/base/text.h>
#include <tq/lang/derivative.h>
#include <tq/lang/experror.h>
#include <tq/lang/varref.h>
#include <tq/model/instances.h>
#include <tq/model/texts.h>
#include <tq/model/variables.h>

#include "class_varproc_loading.h"

namespace tq {

namespace {

// Stays null until Set is called, and while it is null IsDerivativeAllowed refuses the derivatives
// it judges itself.
IDerivativeUnknowns* g_derivativeUnknowns = nullptr;
const bool g_registered = RegisterClassSwitch<DerivativeUnknownsSwitch>();

// The class of the activity of a chart node, loaded; none when the node has no activity or its
// class does not load.
Owned<TtqADOClass> ActivityClass(TBChartNode& node, Owned<d_Object>* activity = nullptr) {
  // Yields null both when the target does not load and when it is of another class, so one test
  // below covers the two cases.
  Owned<TActiveDynObject> a =
      OwnedCast<TActiveDynObject>(scope_loading::LoadQuietly(node.Database(), node.Activity()->GetTarget()));
  if (!a) return nullptr;
  Owned<TtqADOClass> cls = scope_loading::LoadModelClass(a->Database(), a->ClassRef()->GetTarget());
  // Handed over only after ClassRef has been read from it, and handed over even when the class
  // failed to load.
  if (activity != nullptr) *activity = std::move(a);
  return cls;
}

}  // namespace

IDerivativeUnknowns* DerivativeUnknownsSwitch::Get() { return g_derivativeUnknowns; }
void DerivativeUnknownsSwitch::Set(Type answer) noexcept { g_derivativeUnknowns = answer; }

TideBehavVarProc::TideBehavVarProc(TtqADOClass& cls, TBehav* behaviour)
    : TideClassVarProc(cls), behaviour_(behaviour) {}

TideBehavVarProc::TideBehavVarProc(Owned<TtqADOClass> cls, TBehav* behaviour)
    : TideClassVarProc(std::move(cls)), behaviour_(behaviour) {}

// The names are withdrawn here, while the base part of the scope still exists to take the held
// objects.
TideBehavVarProc::~TideBehavVarProc() { LeaveState(); }

// --- The current state ---------------------------------------------------------------------------------

void TideBehavVarProc::EnterState(TBChartNode* node) {
  if (node == nullptr) return;
  // Entering the current node again changes nothing, so its names are not added twice; another
  // node first displaces the current one.
  if (node != state_) LeaveState();
  if (state_ != nullptr) return;  // entered already
  // Set before the activity is loaded: a node without a usable activity is still the current
  // state, only without names.
  state_ = node;
  Owned<d_Object> activity;
  Owned<TtqADOClass> cls = ActivityClass(*node, &activity);
  if (!cls) return;
  for (Owned<TVariable>& loaded : cls->GetVariables(0)) {
    TVariable* v = loaded.get();
    // Moving the owner does not move the variable, so v stays valid; without this the variable
    // would die with the loop's list.
    stateHeld_.push_back(std::move(loaded));
    Owned<TQuaVar> q = MakeOwned<TQuaVar>(Database());
    q->SetVars(node, v);
    // A variable x of the activity of node S1 becomes reachable as "S1.x".
    AddCompoundName(node->NameText() + "." + v->NameText(), std::move(q));
  }
  stateHeld_.push_back(std::move(activity));
}

void TideBehavVarProc::EnterStateRef(d_Ref* node) {
  if (node == nullptr) return;
  Owned<TBChartNode> loaded = OwnedCast<TBChartNode>(scope_loading::LoadQuietly(node->Database(), node->GetTarget()));
  // A failed load returns before LeaveState, so the previous state stays current.
  if (!loaded) return;
  LeaveState();
  EnterState(loaded.get());
  // Recorded last because EnterState itself runs LeaveState, which would already pass on an owner
  // set earlier.
  ownedState_ = std::move(loaded);
}

void TideBehavVarProc::LeaveState() {
  if (state_ != nullptr) RemoveCompoundNamesOf(state_);
  state_ = nullptr;
  // The names no longer resolve, but a tree parsed while the state was current still refers to the
  // state's variables through its own qualified nodes: they live as long as the scope.
  for (Owned<d_Object>& o : stateHeld_) Hold(std::move(o));
  stateHeld_.clear();
  // A node loaded by EnterStateRef is kept as well, because the qualified nodes name it as their
  // owner.
  if (ownedState_) Hold(std::move(ownedState_));
}

std::vector<TQuaVar*> TideBehavVarProc::GetStateVars() const {
  if (state_ == nullptr) return {};
  return CompoundNodesOf(state_);
}

// --- Signals and names ---------------------------------------------------------------------------------

void TideBehavVarProc::AddSignalParams(TOID id) {
  d_Object* object = Hold(scope_loading::LoadQuietly(Database(), id));
  if (object == nullptr) return;
  auto* signal = dynamic_cast<TVariable*>(object);
  // For a qualified signal the parameters come from its member, while the prefix and the owner of
  // the new nodes remain the qualified node.
  if (auto* q = dynamic_cast<TQuaVar*>(object)) signal = dynamic_cast<TVariable*>(q->Member());
  if (signal == nullptr) return;
  const std::string prefix = GetCodeName(object);
  for (d_Object* param : SignalParams(*signal)) {
    Owned<TQuaVar> p = MakeOwned<TQuaVar>(Database());
    p->SetVars(object, param);
    // With prefix "go", a parameter n is added as "go.n". The cast is unchecked and relies on
    // SignalParams giving named objects.
    AddCompoundName(prefix + "." + static_cast<TNamedObject*>(param)->NameText(), std::move(p));
  }
}

// --- Derivatives ---------------------------------------------------------------------------------------

bool TideBehavVarProc::IsDerivativeAllowed(TExpression* derivative) {
  // Anything but a derivative with a variable reference is left to the class scope.
  auto* d = dynamic_cast<TDerivative*>(derivative);
  if (d == nullptr || d->VarRef() == nullptr) return TideClassVarProc::IsDerivativeAllowed(derivative);
  TAnyVarRef* ref = d->VarRef();
  auto* q = dynamic_cast<TQuaVar*>(ref);
  // The qualified node may be the reference itself or what the reference points at.
  if (q == nullptr) q = dynamic_cast<TQuaVar*>(ref->Target());

  IDerivativeUnknowns* systems = DerivativeUnknownsSwitch::Get();
  // Remains NoSystem when no question is asked, which ends in the refusal below.
  IDerivativeUnknowns::Answer answer = IDerivativeUnknowns::Answer::NoSystem;
  std::string place;
  auto ask = [&](TtqADOClass& cls, d_Object* variable, const std::string& where) {
    if (systems == nullptr || variable == nullptr) return;
    answer = systems->IsDerivativeUnknown(cls, variable, d->Order());
    // Without a system the place stays empty and the message ends after "не определена".
    if (answer != IDerivativeUnknowns::Answer::NoSystem) place = where;
  };
  if (!Class().IsHybrid()) {
    // Outside a hybrid class the qualified node itself is asked about, not its member as in the
    // state case.
    ask(Class(), q != nullptr ? static_cast<d_Object*>(q) : ref->Target(), modeltext::InClass + Class().NameText());
  } else if (q != nullptr) {
    // A qualified name is judged by the activity of the node that owns it, whichever state is
    // current; another kind of owner or an activity that is not continuous leaves the question
    // unasked.
    if (auto* node = dynamic_cast<TBChartNode*>(q->Owner()))
      if (Owned<TtqADOClass> activity = ActivityClass(*node); activity && activity->IsContinuous())
        ask(*activity, q->Member(), modeltext::InState + node->NameText());
  } else if (state_ != nullptr) {
    // An unqualified name in a hybrid class is looked up in the current state's activity.
    if (Owned<TtqADOClass> activity = ActivityClass(*state_); activity && activity->IsContinuous())
      ask(*activity, ref->Target(), modeltext::InState + state_->NameText());
  }
  // Only Solved lets the derivative through; every other answer throws, so this path never returns
  // false.
  if (answer == IDerivativeUnknowns::Answer::Solved) return true;
  throw TExpError(modeltext::Derivative + derivative->AsText() + modeltext::NotDefined + place);
}

}  // namespace tq
