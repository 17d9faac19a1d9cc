#pragma once
// Reading a stored object that a reference names, when the base may be damaged; the superclass chain
// of a class.
#include <vector>

#include <tq/base/database.h>
#include <tq/base/exceptions.h>
#include <tq/base/object.h>

namespace tq {
class TtqADOClass;
}

namespace tq::gen {

// The class and its ancestors in the same base, the most distant first (a cycle or a chain deeper
// than 64 ends there).
std::vector<Owned<TtqADOClass>> ClassChain(d_Database* db, TOID classId);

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
  } catch (const Exception&) {}
  return nullptr;
}

}  // namespace tq::gen
