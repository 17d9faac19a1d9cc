// The class values of the 53 schema classes and the class of each class code.
#include <array>

#include <tq/model/model.h>

namespace tq {

// The code comes from T::kCode, the same constant that places the class in the table below, so the
// two cannot drift apart.
#define TQ_SCHEMA_DEFINE(T, InfoParent) TQ_DEFINE_STORED_CLASS(T, InfoParent, T::kCode)

// The second argument is the parent recorded for the class, and TSchemaDatabase::LoadObjectAs
// relies on this ancestry. TInput leads through TItfComp and TPhaseVar to TVariable, so a stored
// TInput can be loaded where a TVariable is asked for. A new class needs a line here and a place
// in the list in SchemaClassOf; without the latter its code gives null and LoadObject returns no
// object.
TQ_SCHEMA_DEFINE(TProject, d_Object)
TQ_SCHEMA_DEFINE(TNamedObject, d_Object)
TQ_SCHEMA_DEFINE(TActiveDynObjectClass, TNamedObject)
TQ_SCHEMA_DEFINE(TLocalClass, TActiveDynObjectClass)
TQ_SCHEMA_DEFINE(TDevClass, TActiveDynObjectClass)
TQ_SCHEMA_DEFINE(TLocalStructure, d_Object)
TQ_SCHEMA_DEFINE(TDevStr, TLocalStructure)
TQ_SCHEMA_DEFINE(TEdInf, d_Object)
TQ_SCHEMA_DEFINE(TDevClassEdInf, TEdInf)
TQ_SCHEMA_DEFINE(TVisNamedObject, TNamedObject)
TQ_SCHEMA_DEFINE(TAParameter, d_Object)
TQ_SCHEMA_DEFINE(TActiveDynObject, TVisNamedObject)
TQ_SCHEMA_DEFINE(TDevInst, TActiveDynObject)
TQ_SCHEMA_DEFINE(TLink, TNamedObject)
TQ_SCHEMA_DEFINE(TVariable, TVisNamedObject)
TQ_SCHEMA_DEFINE(TPhaseVar, TVariable)
TQ_SCHEMA_DEFINE(TConstant, TVariable)
TQ_SCHEMA_DEFINE(TItfComp, TPhaseVar)
TQ_SCHEMA_DEFINE(TItfInst, TItfComp)
TQ_SCHEMA_DEFINE(TInput, TItfComp)
TQ_SCHEMA_DEFINE(TOutput, TItfComp)
TQ_SCHEMA_DEFINE(TParameter, TVariable)
TQ_SCHEMA_DEFINE(TState, TVariable)
TQ_SCHEMA_DEFINE(TFParam, TVariable)
TQ_SCHEMA_DEFINE(TSParam, TVariable)
TQ_SCHEMA_DEFINE(TLVar, TVariable)
TQ_SCHEMA_DEFINE(TFunction, TNamedObject)
TQ_SCHEMA_DEFINE(TBehavior, TNamedObject)
TQ_SCHEMA_DEFINE(TBChart, TBehavior)
TQ_SCHEMA_DEFINE(TBehav, d_Object)
TQ_SCHEMA_DEFINE(TBehavChart, TBehav)
TQ_SCHEMA_DEFINE(TBChartNode, TVisNamedObject)
TQ_SCHEMA_DEFINE(TTransition, TNamedObject)
TQ_SCHEMA_DEFINE(TEquationsSet, TBehav)
TQ_SCHEMA_DEFINE(TCFunction, TBehavior)
TQ_SCHEMA_DEFINE(TEquation, TNamedObject)
TQ_SCHEMA_DEFINE(TCSuperposition, TNamedObject)
TQ_SCHEMA_DEFINE(TStatement, d_Object)
TQ_SCHEMA_DEFINE(TPosition, d_Object)
TQ_SCHEMA_DEFINE(TNodeEdInf, TPosition)
TQ_SCHEMA_DEFINE(TTransEdInf, d_Object)
TQ_SCHEMA_DEFINE(TAssignStm, TStatement)
TQ_SCHEMA_DEFINE(TProcCall, TStatement)
TQ_SCHEMA_DEFINE(TLoopParam, TVariable)
TQ_SCHEMA_DEFINE(TLoopStm, TStatement)
TQ_SCHEMA_DEFINE(TIfAlt, TStatement)
TQ_SCHEMA_DEFINE(TIfStm, TStatement)
TQ_SCHEMA_DEFINE(TCaseStm, TStatement)
TQ_SCHEMA_DEFINE(TWhenAlt, TStatement)
TQ_SCHEMA_DEFINE(TExitStm, TStatement)
TQ_SCHEMA_DEFINE(TReturnStm, TStatement)
TQ_SCHEMA_DEFINE(TSendStm, TStatement)
TQ_SCHEMA_DEFINE(TComment, TStatement)

namespace {
// The fold runs one assignment for each type, and each class lands at its own code, so the order
// of the types does not matter. Two classes with the same code would leave only the later one in
// the table.
template <class... T>
std::array<const ClassInfo*, schema::LastCode + 1> MakeTable() {
  // The table starts with null pointers, so a code that no listed class uses reads as null. Its
  // size is LastCode + 1 because the code itself is the index, with no offset.
  std::array<const ClassInfo*, schema::LastCode + 1> table{};
  ((table[T::kCode] = &T::StaticClass()), ...);
  return table;
}
}  // namespace

// Callers strip the top bit of a stored class index first: 0x85 arrives here as 5. They must also
// expect null, on which LoadObject returns no object and DeleteUserObjectOfClass does nothing.
const ClassInfo* SchemaClassOf(std::uint8_t code) {
  // Built on the first call and only read afterwards; the language makes that first initialisation
  // happen once even when threads meet here.
  static const std::array<const ClassInfo*, schema::LastCode + 1> table =
      MakeTable<TProject, TNamedObject, TActiveDynObjectClass, TLocalClass, TDevClass, TLocalStructure, TDevStr, TEdInf,
                TDevClassEdInf, TVisNamedObject, TAParameter, TActiveDynObject, TDevInst, TLink, TVariable, TPhaseVar,
                TConstant, TItfComp, TItfInst, TInput, TOutput, TParameter, TState, TFParam, TSParam, TLVar, TFunction,
                TBehavior, TBChart, TBehav, TBehavChart, TBChartNode, TTransition, TEquationsSet, TCFunction, TEquation,
                TCSuperposition, TStatement, TPosition, TNodeEdInf, TTransEdInf, TAssignStm, TProcCall, TLoopParam,
                TLoopStm, TIfAlt, TIfStm, TCaseStm, TWhenAlt, TExitStm, TReturnStm, TSendStm, TComment>();
  // The check has to come before the indexing, since a byte can exceed LastCode and would read
  // past the table.
  return schema::IsCode(code) ? table[code] : nullptr;
}

}  // namespace tq
