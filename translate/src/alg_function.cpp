// The environment's class of stored functions: load, delete, scope, check and the variables used.
#include <tq/translate/alg_function.h>

#include <unordered_set>

#include <tq/base/database.h>
#include <tq/base/list.h>
#include <tq/lang/ambient.h>
#include <tq/lang/experror.h>
#include <tq/lang/expression.h>
#include <tq/lang/typedef.h>
#include <tq/lang/varprocessor.h>
#include <tq/model/behav_varproc.h>
#include <tq/model/class_records.h>
#include <tq/model/class_varproc.h>
#include <tq/model/ide_var.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/prj_varproc.h>
#include <tq/model/project_database.h>
#include <tq/model/schema_database.h>
#include <tq/model/statements.h>
#include <tq/model/texts.h>
#include <tq/model/variables.h>
#include <tq/translate/alg_stm_proc.h>
#include <tq/translate/texts.h>

#include "loop_walk.h"

namespace tq {

TQ_DEFINE_STORED_CLASS(TideAlgFunction, TFunction, TFunction::kCode)

namespace {

// Every element of the list loaded, in list order; the list's cursor is left where it was.
std::vector<Owned<d_Object>> LoadElements(d_List* list) {
  std::vector<Owned<d_Object>> out;
  if (list == nullptr) return out;
  const std::int32_t saved = list->Position();
  for (std::int32_t i = 1; i <= list->Count(); ++i)
    if (Owned<d_Object> o = list->GetObjectAt(i)) out.push_back(std::move(o));
  list->Seek(saved);
  return out;
}

// Names that mean something only inside a call or an expression.
bool LocalToACall(const d_Object* o) {
  return dynamic_cast<const TFParam*>(o) != nullptr || dynamic_cast<const TLVar*>(o) != nullptr ||
         dynamic_cast<const TLoopParam*>(o) != nullptr || dynamic_cast<const TIterParam*>(o) != nullptr ||
         dynamic_cast<const TIndependentVar*>(o) != nullptr;
}

// The stored class loaded anew as a model class; none when it is not stored or does not load.
Owned<TtqADOClass> LoadModelClass(TActiveDynObjectClass& cls) {
  if (OidIsNull(cls.Oid()) || cls.Database() == nullptr) return nullptr;
  try {
    return FetchSchemaAs<TtqADOClass>(cls.Database(), cls.Oid());
  } catch (const Exception&) {
    return nullptr;
  }
}

// Whether the function's locals are checked as those of a global class: their values must be
// known when an object of the class is made.
bool GlobalContext(TideVarProc& scope, TActiveDynObjectClass* cls) {
  if (auto* classScope = dynamic_cast<TideClassVarProc*>(&scope)) return classScope->Class().IsGlobal();
  if (auto* model = dynamic_cast<TtqADOClass*>(cls)) return model->IsGlobal();
  if (cls == nullptr) return false;
  Owned<TtqADOClass> loaded = LoadModelClass(*cls);
  return loaded && loaded->IsGlobal();
}

// The reason a local's initial value fails, or "" when it passes: the variables' check, then, for
// the locals of a global class, a value that the current scope can work out. The function's formal
// parameters count as known (they give an unassigned value); what gives no value at all does not.
std::string LocalValueFault(TVariable& local, bool creation) {
  std::string message;
  if (!TideVar::CheckInitialValue(&local, creation, message))
    return message.empty() ? modeltext::BadInitialValue : message;
  if (!creation || OidIsNull(local.InitOid())) return {};
  Owned<TExpression> value = TExpression::LoadOwned(local.Database(), local.InitOid());
  if (!value || value->Evaluate() == nullptr) return modeltext::UndefinedAtCreation;
  return {};
}

}  // namespace

std::unique_ptr<TideVarProc> MakeProjectScope(d_Database* db) { return std::make_unique<TprjVarProc>(db); }

std::unique_ptr<TideVarProc> MakeFunctionScope(d_Database* db, TActiveDynObjectClass* cls, TBehav* behaviour,
                                               IFunctionScopes* scopes) {
  if (cls == nullptr) return MakeProjectScope(db);
  if (scopes != nullptr)
    if (std::unique_ptr<TideVarProc> made = scopes->MakeScope(*cls, behaviour)) return made;
  std::unique_ptr<TideVarProc> scope;
  if (behaviour == nullptr) {
    scope = TideVarProc::CreateForContext(cls);
  } else if (auto* model = dynamic_cast<TtqADOClass*>(cls); model != nullptr && OidIsNull(cls->Oid())) {
    scope = std::make_unique<TideBehavVarProc>(*model, behaviour);
  } else if (Owned<TtqADOClass> loaded = LoadModelClass(*cls)) {
    // The chart scope over the function's own class, the behaviour borrowed.
    scope = std::make_unique<TideBehavVarProc>(std::move(loaded), behaviour);
  }
  if (!scope) throw TideException(translatetext::BadClass);
  return scope;
}

// --- Stored life ----------------------------------------------------------------------------------------

void TideAlgFunction::Load() {
  TFunction::Load();
  std::string kind = KindCode();
  if (kind.size() < MaxKindCode) {
    kind.resize(MaxKindCode, ' ');
    SetKindCode(kind);
  }
}

void TideAlgFunction::DeleteBody() {
  Params()->DeleteAll();
  Locals()->DeleteAll();
  TideStatement::DeleteStatementLists(Body());
  Body()->DeleteAll();
}

void TideAlgFunction::Delete() {
  DeleteBody();
  TFunction::Delete();
}

// --- Check -------------------------------------------------------------------------------------------------

bool TideAlgFunction::Check(TErrorList& items) {
  auto item = std::make_unique<TErrorInfo>(static_cast<std::int32_t>(Oid()), std::string());
  bool ok = false;
  try {
    std::unique_ptr<TideVarProc> scope = MakeFunctionScope(Database(), class_, behaviour_, scopes_);
    VarProcessorScope context(scope.get());
    TAlgStmProc statements(scope.get());
    statements.SetFunctionMode(ResultType() != 0);
    statements.SetReturnType(TideVarProc::VarTypeToExpType(ResultType()));
    statements.SetReturnTypeDef(TideVarProc::LoadTypeDef(Database(), ResultTypeDefOid()));
    for (Owned<d_Object>& p : LoadElements(Params())) scope->AddLocal(p.release());
    ok = true;
    const bool creation = GlobalContext(*scope, class_);
    for (Owned<d_Object>& l : LoadElements(Locals())) {
      d_Object* local = l.release();
      scope->AddLocal(local);
      auto* v = dynamic_cast<TVariable*>(local);
      if (v == nullptr) continue;
      std::string fault;
      try {
        fault = LocalValueFault(*v, creation);
      } catch (const TideException& e) {
        fault = e.Message();
      } catch (const std::exception& e) {
        fault = e.what();
      }
      if (!fault.empty()) {
        item->AddItem(static_cast<std::int32_t>(v->Oid()), fault);
        ok = false;
      }
    }
    if (ok) {
      TErrorList found;
      ok = statements.CheckList(Body(), found);
      for (std::unique_ptr<TErrorInfo>& f : found) item->AddItem(std::move(f));
    }
  } catch (const TideException& e) {
    item = std::make_unique<TErrorInfo>(static_cast<std::int32_t>(Oid()), e.Message());
    ok = false;
  } catch (const std::exception& e) {
    item = std::make_unique<TErrorInfo>(static_cast<std::int32_t>(Oid()), e.what());
    ok = false;
  }
  if (!ok) items.push_back(std::move(item));
  return ok;
}

// --- Variables used --------------------------------------------------------------------------------------

std::vector<Owned<d_Object>> TideAlgFunction::CollectVars(TFunction* function) {
  std::vector<Owned<d_Object>> vars;
  if (function == nullptr || function->Database() == nullptr) return vars;
  d_Database* db = function->Database();
  std::unordered_set<TOID> seen;
  TReferenceWalk walk(db, TReferenceWalk::Options{false, true});
  walk.onVariable = [&](TOID id) {
    if (!seen.insert(id).second) return;
    Owned<d_Object> v = Own(db->LoadObject(id));
    if (v && !LocalToACall(v.get())) vars.push_back(std::move(v));
  };
  for (Owned<d_Object>& l : LoadElements(function->Locals()))
    if (auto* v = dynamic_cast<TVariable*>(l.get())) walk.ExpressionId(v->InitOid());
  walk.Statements(function->Body());
  return vars;
}

}  // namespace tq
