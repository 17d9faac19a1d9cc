#pragma once
// Behaviour charts: the chart of a class with its nodes and transitions, and the version-3 classes
// that the conversion of old bases reads.
#include <tq/base/list.h>
#include <tq/model/layouts.h>
#include <tq/model/named.h>

namespace tq {

// The base of the behaviour parts of a class.
class TBehav : public TSchemaObject {
  TQ_SCHEMA_CLASS(TBehav, TSchemaObject)
  TQ_SCHEMA_REF(Owner)
};

class TBehavChart : public TBehav {
  TQ_SCHEMA_CLASS(TBehavChart, TBehav)
  TQ_SCHEMA_PART(d_List, NL)
  TQ_SCHEMA_PART(d_List, Transitions)
  TQ_SCHEMA_REF(InitialNode)
  TQ_SCHEMA_PART(TPosition, Position)
  TQ_SCHEMA_NUM(std::int16_t, Reserved)
};

class TBChartNode : public TVisNamedObject {
  TQ_SCHEMA_CLASS(TBChartNode, TVisNamedObject)
  TQ_SCHEMA_PART(d_List, EntryActions)
  TQ_SCHEMA_PART(d_List, ExitActions)
  TQ_SCHEMA_REF(Behavior)
  TQ_SCHEMA_REF(Activity)
  TQ_SCHEMA_PART(TNodeEdInf, Layout)
};

class TTransition : public TNamedObject {
  TQ_SCHEMA_CLASS(TTransition, TNamedObject)
  TQ_SCHEMA_REF(FromNode)
  TQ_SCHEMA_REF(ToNode)
  TQ_SCHEMA_ID(GuardOid)
  TQ_SCHEMA_REF(Signal)
  TQ_SCHEMA_PART(d_List, SignalParams)
  TQ_SCHEMA_ID(AfterOid)
  TQ_SCHEMA_ID(WhenOid)
  TQ_SCHEMA_PART(d_List, Actions)
  TQ_SCHEMA_PART(TTransEdInf, Layout)
};

// Version 3: a named behaviour of a class.
class TBehavior : public TNamedObject {
  TQ_SCHEMA_CLASS(TBehavior, TNamedObject)
  TQ_SCHEMA_REF(Owner)
  TQ_SCHEMA_PART(d_List, Params)
  TQ_SCHEMA_PART(d_List, Variables)
  TQ_SCHEMA_PART(d_List, Functions)
};

// Version 3: a behaviour chart.
class TBChart : public TBehavior {
  TQ_SCHEMA_CLASS(TBChart, TBehavior)
  TQ_SCHEMA_PART(d_List, NL)
  TQ_SCHEMA_PART(d_List, Transitions)
  TQ_SCHEMA_ID(InitialNodeOid)
  TQ_SCHEMA_PART(TPosition, Position)
  TQ_SCHEMA_NUM(std::int16_t, Reserved)
};

}  // namespace tq
