/*
 * Both services here work from the stored class, fetched by its id, not from the object passed in.
 * One wraps it in a scope for its equation section; the other asks that section whether a
 * derivative is among its unknowns.
 */
#include <tq/translate/class_scopes.h>

#include <tq/lang/derivative.h>
#include <tq/lang/varref.h>
#include <tq/model/instances.h>
#include <tq/model/schema_database.h>
#include <tq/model/variables.h>
#include <tq/translate/texts.h>

namespace tq {

// True for an input reached through an instance; a null name gives false.
bool TSectionClassVarProc::IsInstanceInput(TQuaVar* name) {
  return name != nullptr && dynamic_cast<TActiveDynObject*>(name->Owner()) != nullptr &&
         dynamic_cast<TInput*>(name->Member()) != nullptr;
}

std::unique_ptr<TVarProcessor> TideClassScopes::MakeScope(TActiveDynObjectClass& cls) {
  Owned<TtqADOClass> model = FetchSchemaAs<TtqADOClass>(cls.Database(), cls.Oid());
  if (!model) throw TideException(translatetext::BadClass);
  return std::make_unique<TSectionClassVarProc>(std::move(model));
}

IDerivativeUnknowns::Answer TideDerivativeUnknowns::IsDerivativeUnknown(TtqADOClass& cls, d_Object* variable,
                                                                        std::int32_t order) {
  // A class or equation system that was never stored has nothing to ask.
  if (OidIsNull(cls.Oid()) || OidIsNull(cls.Equations()->Oid())) return Answer::NoSystem;
  try {
    // Silent: the question never shows a chooser or a warning.
    SilentModeScope silent;
    TideContinuous section(cls.Database(), cls.Oid(), scopes_);
    Owned<TVarRef> ref = MakeOwned<TVarRef>(cls.Database());
    ref->SetVar(variable);
    // The question is put with a temporary derivative of the given order, which takes over the
    // reference to the variable.
    Owned<TDerivative> derivative = MakeOwned<TDerivative>(cls.Database());
    derivative->SetVar(ref.release(), order);
    return section.IsDerivativeUnknown(derivative.get()) ? Answer::Solved : Answer::NotSolved;
  } catch (const Exception&) {
    // Failures of the load or the analysis become an answer, so the caller sees no exception from
    // them.
    return Answer::NoSystem;
  }
}

}  // namespace tq
