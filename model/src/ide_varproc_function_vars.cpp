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
  d_Object* out = entry;
  if (entry->Database() != nullptr && OidIsAssigned(entry->Oid()) && !OidIsVirtual(entry->Oid())) {
    if (Owned<d_Object> fresh = Own(entry->Database()->LoadObject(entry->Oid()))) {
      out = fresh.get();
      kept_.push_back(std::move(fresh));
    }
  }
  out->SetShared(true);
  return out;
}

}  // namespace tq
