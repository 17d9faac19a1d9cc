#pragma once
// The system of equations of a class, its equation lines, the algorithmic functions of a class or
// project, and the version-3 continuous function and superposition classes.
#include <cstdint>

#include <tq/base/list.h>
#include <tq/model/chart.h>
#include <tq/model/named.h>

namespace tq {

class TEquationsSet : public TBehav {
  TQ_SCHEMA_CLASS(TEquationsSet, TBehav)
  TQ_SCHEMA_PART(d_List, EquationList)
  // The declared unknowns: the class's variables (or stored nodes). The list never owns them:
  // deleting or copying the set leaves the variables alone.
  TQ_SCHEMA_PART(d_List, Unknowns)
  TQ_SCHEMA_PART(d_List, Initials)
};

// One line of an equation section: kind 0 an equation, 'C' a comment line (version 3 also 'A',
// 'D', 'F').
class TEquation : public TNamedObject {
  TQ_SCHEMA_CLASS(TEquation, TNamedObject)
  TQ_SCHEMA_NUM(char, Kind)
  TQ_SCHEMA_REF(Owner)
  // The left side's tree (version-3 kinds 'D' and 'F': a variable). Deleting the equation leaves
  // it; copying the equation copies the tree, so the copy and the original never share it.
  TQ_SCHEMA_ID(LeftOid)
  TQ_SCHEMA_ID(RightOid)
};

// Version 3: a continuous function of a class.
class TCFunction : public TBehavior {
  TQ_SCHEMA_CLASS(TCFunction, TBehavior)
  TQ_SCHEMA_PART(d_List, EquationList)
  TQ_SCHEMA_PART(d_List, Unknowns)
};

// Only loaded.
class TCSuperposition : public TNamedObject {
  TQ_SCHEMA_CLASS(TCSuperposition, TNamedObject)
  TQ_SCHEMA_PART(d_List, Items)
};

// An algorithmic function or procedure. Attribute 0x80000000: external; 0x40000000: not compiled.
class TFunction : public TNamedObject {
  TQ_SCHEMA_CLASS(TFunction, TNamedObject)
  TQ_SCHEMA_PART(d_List, Params)
  TQ_SCHEMA_PART(d_List, Locals)
  // The result's variable type code; 0 for a procedure.
  TQ_SCHEMA_NUM(std::uint16_t, ResultType)
  TQ_SCHEMA_ID(ResultTypeDefOid)
  TQ_SCHEMA_PART(d_List, Body)
  // For an external function, the text memo of its library clause.
  TQ_SCHEMA_ID(TextOid)

 public:
  static constexpr std::uint32_t ExternalMark = 0x80000000u;
  static constexpr std::uint32_t NotCompiledMark = 0x40000000u;
  // The marks are tests on the whole attribute word, not on bits.
  bool IsExternal() const { return static_cast<std::uint32_t>(Attribute()) == ExternalMark; }
  bool IsNotCompiled() const { return static_cast<std::uint32_t>(Attribute()) == NotCompiledMark; }
};

}  // namespace tq
