#pragma once
// Reading a stored object that a reference names, when the base may be damaged.
#include <tq/base/database.h>
#include <tq/base/exceptions.h>
#include <tq/base/object.h>

namespace tq::gen {

// The stored object at id as a T; none when nothing of that class is stored there (a reference into
// a damaged base names a deleted record or one of another class).
template <class T>
Owned<T> Fetch(d_Database* db, TOID id) {
  if (OidIsNull(id) || db->GetKind(id) == 0) return nullptr;
  try {
    Owned<d_Object> o = Own(db->LoadObject(id));
    if (auto* t = dynamic_cast<T*>(o.get())) {
      o.release();
      return Owned<T>(t);
    }
  } catch (const Exception&) {
  }
  return nullptr;
}


}  // namespace tq::gen
