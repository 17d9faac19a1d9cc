#pragma once
// The project header, the object of the root "PrjH".
#include <cstdint>

#include <tq/base/memos.h>
#include <tq/base/values.h>
#include <tq/model/instances.h>

namespace tq {

class TProject : public TSchemaObject {
  TQ_SCHEMA_CLASS(TProject, TSchemaObject)
  TQ_SCHEMA_PART(d_String, Name)
  TQ_SCHEMA_REF(ModelClass)
  TQ_SCHEMA_PART(TDevInst, RootInstance)
  TQ_SCHEMA_PART(d_AMemo, Memo)
  TQ_SCHEMA_NUM(std::uint8_t, VersionMajor)
  TQ_SCHEMA_NUM(std::uint8_t, VersionMinor)
  TQ_SCHEMA_NUM(bool, NoBuild)
};

}  // namespace tq
