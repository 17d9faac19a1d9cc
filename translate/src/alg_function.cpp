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
#include <tq/model/class_records.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/project_database.h>
#include <tq/model/statements.h>
#include <tq/model/variables.h>
#include <tq/translate/alg_stm_proc.h>

#include "loop_walk.h"

namespace tq {

TQ_DEFINE_STORED_CLASS(TideAlgFunction, TFunction, TFunction::kCode)

namespace {

constexpr const char* kNoClassScope = "No name scope for the class of the function";
constexpr const char* kValueMisfits = "Значение переменной несовместимо с ее типом";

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

// The initial value of a local variable fits its type.
void CheckLocalValue(TVariable& v) {
  if (OidIsNull(v.InitOid())) return;
  Owned<TExpression> value = TExpression::LoadOwned(v.Database(), v.InitOid());
  if (!value) throw TideException(kValueMisfits);
  TypeDefPtr def = TideVarProc::LoadTypeDef(v.Database(), v.TypeDefOid());
  bool fits = false;
  try {
    fits = value->CheckType(TideVarProc::VarTypeToExpType(v.TypeCode()), def.get());
  } catch (const TExpError&) {
    fits = false;
  }
  if (!fits) throw TideException(kValueMisfits);
}

}  // namespace

std::unique_ptr<TideVarProc> MakeProjectScope(d_Database* db) {
  auto scope = std::make_unique<TideVarProc>(db);
  auto* project = dynamic_cast<TTQP*>(db);
  if (project == nullptr) return scope;
  for (Owned<d_Object>& c : LoadElements(project->CNL())) {
    c->SetTag(0);
    scope->AddLocal(c.release());
  }
  for (Owned<d_Object>& f : LoadElements(project->FPL())) {
    f->SetTag(0);
    scope->AddFunction(f.release());
  }
  return scope;
}

std::unique_ptr<TideVarProc> MakeFunctionScope(d_Database* db, TActiveDynObjectClass* cls, TBehav* behaviour,
                                               IFunctionScopes* scopes) {
  if (cls == nullptr) return MakeProjectScope(db);
  std::unique_ptr<TideVarProc> scope = scopes != nullptr ? scopes->MakeScope(*cls, behaviour) : nullptr;
  if (!scope) throw TideException(kNoClassScope);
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
    for (Owned<d_Object>& l : LoadElements(Locals())) {
      d_Object* local = l.release();
      scope->AddLocal(local);
      auto* v = dynamic_cast<TVariable*>(local);
      if (v == nullptr) continue;
      try {
        CheckLocalValue(*v);
      } catch (const TideException& e) {
        item->AddItem(static_cast<std::int32_t>(v->Oid()), e.Message());
        ok = false;
      } catch (const std::exception& e) {
        item->AddItem(static_cast<std::int32_t>(v->Oid()), e.what());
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
