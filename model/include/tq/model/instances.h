#pragma once
// Elements of a structure diagram: instances of classes with their actual parameters and ports,
// and links between ports.
#include <tq/base/list.h>
#include <tq/model/layouts.h>
#include <tq/model/named.h>

namespace tq {

// The value given to one parameter of the class of an instance.
class TAParameter : public TSchemaObject {
  TQ_SCHEMA_CLASS(TAParameter, TSchemaObject)
  TQ_SCHEMA_REF(Parameter)
  TQ_SCHEMA_ID(ValueOid)
};

// An instance of a class (also the activity of a converted chart state).
class TActiveDynObject : public TVisNamedObject {
  TQ_SCHEMA_CLASS(TActiveDynObject, TVisNamedObject)
  TQ_SCHEMA_REF(ClassRef)
  TQ_SCHEMA_PART(d_List, ActualParams)
};

// A component instance in a structure diagram, and the root instance of a project.
class TDevInst : public TActiveDynObject {
  TQ_SCHEMA_CLASS(TDevInst, TActiveDynObject)
  TQ_SCHEMA_PART(TDevClassEdInf, Layout)
  TQ_SCHEMA_PART(d_List, Ports)
};

// A connection between two ports; a null instance stands for the class that holds the link.
class TLink : public TNamedObject {
  TQ_SCHEMA_CLASS(TLink, TNamedObject)
  TQ_SCHEMA_REF(InstanceA)
  TQ_SCHEMA_REF(InstanceB)
  TQ_SCHEMA_REF(PortA)
  TQ_SCHEMA_REF(PortB)
  TQ_SCHEMA_ID(PolylineOid)
};

}  // namespace tq
