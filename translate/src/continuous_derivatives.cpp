// Whether the equation section of a class solves a derivative: the question a behaviour chart asks
// before it admits a derivative in a state's texts.
#include <tq/lang/ambient.h>
#include <tq/lang/derivative.h>
#include <tq/lang/varprocessor.h>
#include <tq/lang/varref.h>
#include <tq/translate/equation_section.h>
#include <tq/translate/equations_set.h>

namespace tq {

bool TideContinuous::IsDerivativeUnknown(TDerivative* derivative) {
  if (derivative == nullptr) return false;
  Load();
  std::unique_ptr<TVarProcessor> scope = scopes_.MakeScope(Class());
  VarProcessorScope in(scope.get());
  std::vector<Owned<TEquation>> equations;
  AddInheritedEquations(equations);
  d_List& own = *Section().EquationList();
  for (std::int32_t p = 1; p <= own.Count(); ++p)
    if (Owned<TEquation> e = db_->FetchOwnedAs<TEquation>(own.GetOIDAt(p))) equations.push_back(std::move(e));
  std::vector<Owned<d_Object>> unknowns;
  AddInheritedUnknowns(unknowns);
  d_List& declared = *Section().Unknowns();
  const bool ownDeclared = declared.Count() > 0;
  for (std::int32_t p = 1; p <= declared.Count(); ++p)
    if (Owned<d_Object> u = declared.GetObjectAt(p)) unknowns.push_back(std::move(u));

  TtqEquationsSet set(db_);
  set.SetUnknownsDeclared(ownDeclared);
  for (Owned<TEquation>& e : equations) TideEquation::AddToSet(*e, set);
  for (Owned<d_Object>& u : unknowns) set.AddUnknown(u.get());
  return set.Analyse() && set.IsDerivativeSolved(derivative);
}

}  // namespace tq
