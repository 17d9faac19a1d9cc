#pragma once
// Small steps over stored objects that the conversions share.
#include <tq/base/database.h>
#include <tq/base/kinds.h>
#include <tq/base/list.h>
#include <tq/model/element_ids.h>

namespace tq {

// True when id names a stored user object of cls (or a descendant) in db.
inline bool IsStoredOf(d_Database& db, TOID id, const ClassInfo& cls) {
  if (OidIsNull(id) || OidIsVirtual(id) || (db.GetKind(id) & 0x7F) != kinds::UserObject) return false;
  const ClassInfo* stored = db.ClassOfOid(id);
  return stored != nullptr && stored->InheritsFrom(&cls);
}

// Every element of from is appended to to (the same objects, not copies); from is emptied.
inline void MoveElements(d_List* from, d_List* to) {
  d_Database& db = from->Db();
  for (TOID id : ElementIds(from)) {
    if (OidIsNull(id)) continue;
    Owned<d_Object> element = db.LoadOwned(id);
    if (!element) db.RaiseErrorAt(tqberr::SchemaRecord, id);
    to->Append(element.get());
  }
  from->RemoveAllNodes();
}

}  // namespace tq
