// The functions the environment's scopes hand out, and the variables behind calls of them.
#include <tq/base/database.h>
#include <tq/lang/varref.h>
#include <tq/model/ide_varproc.h>

namespace tq {

namespace {

TideVarProc::FunctionVarsCollector collector = nullptr;

}  // namespace

void TideVarProc::SetFunctionVarsCollector(FunctionVarsCollector c) { collector = c; }

void TideVarProc::CollectFunctionVars(d_Object* function, TtqExpList& list) {
  if (collector == nullptr || function == nullptr) return;
  for (Owned<d_Object>& v : collector(function)) {
    Owned<TVarRef> ref = MakeOwned<TVarRef>(v->Database());
    ref->SetVar(v.get());
    ref->CollectVars(list);  // added unless a reference to the same variable is there
    // The reference goes before the variable it borrows.
    kept_.push_back(Owned<d_Object>(ref.release()));
    kept_.push_back(std::move(v));
  }
}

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
