// The functions the environment's scopes hand out, loaded anew and kept while the scope lives.
#include <tq/base/database.h>
#include <tq/lang/varref.h>
#include <tq/model/ide_varproc.h>

namespace tq {

d_Object* TideVarProc::KeepFresh(d_Object* entry) {
  d_Database* db = entry->Database();
  if (db == nullptr || OidIsNull(entry->Oid()) || OidIsVirtual(entry->Oid())) {
    entry->SetShared(true);
    return entry;
  }
  Owned<d_Object>& slot = fresh_[entry];
  if (slot && slot->RefCount() == 0) {
    slot->Load();
    return slot.get();
  }
  // A copy a call node still holds goes to that holder: releasing the scope's count leaves it
  // alive until the holder lets go.
  slot.reset();
  Owned<d_Object> loaded = Own(db->LoadObject(entry->Oid()));
  if (!loaded) {
    entry->SetShared(true);
    return entry;
  }
  loaded->SetShared(true);
  slot = std::move(loaded);
  return slot.get();
}

}  // namespace tq
