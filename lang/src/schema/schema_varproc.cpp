// The name context over the constants of a project record.
#include <algorithm>
#include <memory>

#include <tq/lang/expression.h>
#include <tq/lang/schema_records.h>

namespace tq {

TtqbeVarProc::TtqbeVarProc(TPRJ* project)
    : project_(project), count_(project != nullptr ? project->Constants()->Count() : 0) {
  if (project != nullptr) SetDatabase(project->Database());
}

TtqbeVarProc::~TtqbeVarProc() = default;

d_Object* TtqbeVarProc::FindName(const std::string& name) {
  if (d_Object* local = TVarProcessor::FindName(name)) return local;
  if (project_ == nullptr || count_ <= 0) return nullptr;
  d_Database* db = project_->Database();
  d_List* list = project_->Constants();
  std::vector<TOID> ids;
  list->First();
  while (!list->AtEnd() && static_cast<std::int32_t>(ids.size()) < count_) ids.push_back(list->NextOID());
  // From the last element to the first: of two equal names the later one wins.
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
    TOID id = *it;
    if ((db->GetKind(id) & 0x7F) != schema_kind::ConstDef) continue;
    for (const Owned<TCDF>& kept : found_)
      if (kept->Oid() == id && kept->Name()->Value() == name) return kept.get();
    Owned<TCDF> def = MakeOwned<TCDF>(db);
    def->SetOid(id);
    def->Load();
    if (def->Name()->Value() != name) continue;
    found_.push_back(std::move(def));
    return found_.back().get();
  }
  return nullptr;
}

std::string TtqbeVarProc::GetCodeName(d_Object* object) {
  if (auto* def = dynamic_cast<TCDF*>(object)) return def->Name()->Value();
  return "?";
}

ValuePtr TtqbeVarProc::GetValue(d_Object* object) {
  auto* def = dynamic_cast<TCDF*>(object);
  if (def == nullptr || OidIsNull(def->Expression)) return nullptr;
  // A constant that uses itself, directly or through others, has no value (rather than recursing
  // without end).
  if (std::find(evaluating_.begin(), evaluating_.end(), def->Oid()) != evaluating_.end()) return nullptr;
  evaluating_.push_back(def->Oid());
  struct Pop {
    std::vector<TOID>& v;
    ~Pop() { v.pop_back(); }
  } pop{evaluating_};
  Owned<d_Object> loaded = Own(def->Database()->LoadObject(def->Expression));
  auto* expression = dynamic_cast<TExpression*>(loaded.get());
  if (expression == nullptr) return nullptr;
  // The names inside resolve through this context, also when a caller asks it directly.
  std::unique_ptr<VarProcessorScope> in;
  if (TExpression::CurrentVarProcessor() != this) in = std::make_unique<VarProcessorScope>(this);
  return expression->Evaluate();
}

TExpType TtqbeVarProc::GetVarType(d_Object* object) {
  if (auto* def = dynamic_cast<TCDF*>(object)) return TExpression::FieldTypeToExpType(def->TypeCode);
  return nullET;
}

d_Object* TtqbeVarProc::FindFunction(const std::string& /*name*/) { return nullptr; }
TExpType TtqbeVarProc::GetFunctionType(d_Object* /*function*/) { return nullET; }

}  // namespace tq
