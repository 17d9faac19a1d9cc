#pragma once
// Variable records: parameters, inputs, outputs, states and constants of a class, ports of
// instances, formal parameters and locals of functions, signal parameters of transitions, loop
// variables and project constants. All share the 47-byte TVariable record; three add one field.
#include <cstdint>

#include <tq/model/named.h>

namespace tq {

class TVariable : public TVisNamedObject {
  TQ_SCHEMA_CLASS(TVariable, TVisNamedObject)
  // The variable type code (1 real ... 13 list); 0 when not set.
  TQ_SCHEMA_NUM(std::uint16_t, TypeCode)
  // The stored type definition (TTypeDef); null when the type needs none.
  TQ_SCHEMA_ID(TypeDefOid)
  // The root of the initial value's expression tree; null when none.
  TQ_SCHEMA_ID(InitOid)
  // For a port: the side of the frame (0 not placed, 1 top, 2 right, 3 bottom, 4 left).
  TQ_SCHEMA_NUM(std::uint8_t, Side)
  // For a port: its position along that side, from 0 to 1.
  TQ_SCHEMA_REAL(Disp)
};

class TPhaseVar : public TVariable {
  TQ_SCHEMA_CLASS(TPhaseVar, TVariable)
};
class TConstant : public TVariable {
  TQ_SCHEMA_CLASS(TConstant, TVariable)
};
class TItfComp : public TPhaseVar {
  TQ_SCHEMA_CLASS(TItfComp, TPhaseVar)
};

// A port of a component instance. It may hold the same type-definition id as the class port it
// stands for; deleting it never deletes that shared definition.
class TItfInst : public TItfComp {
  TQ_SCHEMA_CLASS(TItfInst, TItfComp)
  TQ_SCHEMA_REF(ClassPort)

 public:
  void DeleteParts() override;
};

class TInput : public TItfComp {
  TQ_SCHEMA_CLASS(TInput, TItfComp)
};
class TOutput : public TItfComp {
  TQ_SCHEMA_CLASS(TOutput, TItfComp)
};
class TParameter : public TVariable {
  TQ_SCHEMA_CLASS(TParameter, TVariable)
};
class TState : public TVariable {
  TQ_SCHEMA_CLASS(TState, TVariable)
};

// A formal parameter of a function: mode 0 in, 1 out, 2 in out.
class TFParam : public TVariable {
  TQ_SCHEMA_CLASS(TFParam, TVariable)
  TQ_SCHEMA_NUM(std::uint8_t, Mode)
};

// A variable that receives a parameter of the signal that triggers a transition.
class TSParam : public TVariable {
  TQ_SCHEMA_CLASS(TSParam, TVariable)
  TQ_SCHEMA_REF(Signal)
};

class TLVar : public TVariable {
  TQ_SCHEMA_CLASS(TLVar, TVariable)
};

// The loop variable of a FOR statement.
class TLoopParam : public TVariable {
  TQ_SCHEMA_CLASS(TLoopParam, TVariable)
};

}  // namespace tq
