// One equation under analysis, the kinds the analysis uses and the chooser over the prompts port.
#include <tq/lang/exptype.h>
#include <tq/lang/typedef.h>
#include <tq/lang/varprocessor.h>
#include <tq/translate/equations_set.h>
#include <tq/translate/user_prompts.h>

#include "tree_walk.h"

namespace tq {

namespace {

std::string TextOf(TExpression* e) { return e != nullptr ? e->AsText() : "?"; }

}  // namespace

TtqEquation::TtqEquation(Owned<TExpression> left, Owned<TExpression> right)
    : left_(left.release()), right_(right.release()) {}

TtqEquation::TtqEquation(HeldSides, TExpression* left, TExpression* right) : left_(left), right_(right) {}

TtqEquation::~TtqEquation() {
  eqwalk::ReleaseTree(left_);
  eqwalk::ReleaseTree(right_);
}

std::string TtqEquation::GetText() const { return TextOf(left_) + " = " + TextOf(right_) + ";"; }

bool TtqEquation::TypesMatch(TExpression* left, TExpression* right) {
  if (left == nullptr || right == nullptr) return false;
  if (TExpression::IsZeroLiteral(left) || TExpression::IsZeroLiteral(right)) return true;
  const TExpType lt = left->GetExpType();
  const TExpType rt = right->GetExpType();
  if (NumericTypes.Contains(lt) && NumericTypes.Contains(rt)) return true;
  if (MatrixTypes.Contains(lt) && MatrixTypes.Contains(rt)) {
    TypeDefPtr ld = left->GetTypeDef();
    TypeDefPtr rd = right->GetTypeDef();
    if ((ld && ld->IsSizeOpen()) || (rd && rd->IsSizeOpen())) return true;
  }
  try {
    TypeDefPtr def = TExpression::MakeResultTypeDef(right);
    return left->CheckType(rt, def.get());
  } catch (const std::exception&) {
    // A side without a type accepts nothing.
    return false;
  }
}

int EquationVarKind(TAnyVarRef* ref) {
  if (ref == nullptr) return 0;
  const int k = ref->GetVarKind();
  if (k != 2) return k;
  // A qualified-name node is told by its kind (no class derives from it); what a plain reference
  // names is asked by class value.
  auto* q = ref->NodeKind() == nkQuaVar ? static_cast<TQuaVar*>(ref) : nullptr;
  if (q == nullptr) q = ClassCast<TQuaVar>(ref->Target());
  if (q == nullptr) return k;
  auto* inputs = dynamic_cast<IInstanceInputs*>(TExpression::CurrentVarProcessor());
  if (inputs == nullptr || !inputs->IsInstanceInput(q)) return k;
  return ref->RoleMark() == 5 ? 5 : 1;
}

TUnknownsChooser PromptsChooser(IUserPrompts& prompts) {
  return [&prompts](TtqExpList& candidates, TtqExpList& chosen, std::int32_t count) {
    return prompts.ChooseUnknowns(candidates, chosen, count);
  };
}

}  // namespace tq
