#pragma once
// The stored form of a class and of its structure diagram.
#include <tq/base/list.h>
#include <tq/model/chart.h>
#include <tq/model/equations.h>
#include <tq/model/named.h>

namespace tq {

// A structure diagram: component instances and links.
class TLocalStructure : public TSchemaObject {
  TQ_SCHEMA_CLASS(TLocalStructure, TSchemaObject)
  TQ_SCHEMA_REF(Owner)
  TQ_SCHEMA_PART(d_List, Instances)
  TQ_SCHEMA_PART(d_List, Links)
};

// The class of every class's Structure part.
class TDevStr : public TLocalStructure {
  TQ_SCHEMA_CLASS(TDevStr, TLocalStructure)
};

// A class of the model, global or local; every class of a current project is stored under this
// class code.
class TActiveDynObjectClass : public TNamedObject {
  TQ_SCHEMA_CLASS(TActiveDynObjectClass, TNamedObject)
  // 1 on a class brought in by the class import as the class asked for. This is the byte's one
  // meaning: nothing reads it as a read-only mark.
  TQ_SCHEMA_NUM(bool, Imported)
  // For a local class, the enclosing class.
  TQ_SCHEMA_REF(Owner)
  TQ_SCHEMA_PART(d_List, IL)
  TQ_SCHEMA_PART(d_List, OL)
  TQ_SCHEMA_PART(d_List, AuxList1)
  TQ_SCHEMA_PART(d_List, AuxList2)
  TQ_SCHEMA_PART(d_List, PL)
  TQ_SCHEMA_PART(d_List, SL)
  TQ_SCHEMA_PART(d_List, CL)
  TQ_SCHEMA_PART(d_List, Functions)
  TQ_SCHEMA_PART(TBehavChart, Chart)
  TQ_SCHEMA_PART(TEquationsSet, Equations)
  TQ_SCHEMA_PART(d_List, LocalClasses)
  TQ_SCHEMA_PART(TDevStr, Structure)
  TQ_SCHEMA_PART(d_List, ExtraItems)
  // The class icon (a binary memo of the icon subtype); null when none.
  TQ_SCHEMA_ID(IconOid)
  // The class frame layout (TDevClassEdInf); null while the class is isolated.
  TQ_SCHEMA_ID(LayoutOid)
};

// Only read.
class TLocalClass : public TActiveDynObjectClass {
  TQ_SCHEMA_CLASS(TLocalClass, TActiveDynObjectClass)
};

// A class of a version-3 base.
class TDevClass : public TActiveDynObjectClass {
  TQ_SCHEMA_CLASS(TDevClass, TActiveDynObjectClass)
  TQ_SCHEMA_ID(BC)
  TQ_SCHEMA_PART(d_List, LBC)
  TQ_SCHEMA_PART(d_List, LCF)
};

}  // namespace tq
