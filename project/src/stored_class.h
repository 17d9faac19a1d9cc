#pragma once
// Whether an id of a base names a stored model class, asked of the base without loading anything.
#include <tq/base/database.h>
#include <tq/base/kinds.h>
#include <tq/model/class_records.h>

namespace tq {

// True when id names a user object of the base whose stored class is a model class (or one
// derived from it); false for the null id, in-memory ids, external references and anything else.
inline bool IsStoredClassAt(d_Database& db, TOID id) {
  if (OidIsNull(id) || OidIsVirtual(id) || (db.GetKind(id) & 0x7F) != kinds::UserObject) return false;
  const ClassInfo* cls = db.ClassOfOid(id);
  return cls != nullptr && cls->InheritsFrom(&TActiveDynObjectClass::StaticClass());
}

}  // namespace tq
