// The declaration text of a variable, the type texts and the text of an activity object.
#include <tq/model/ide_var.h>

#include <tq/base/list.h>
#include <tq/base/memos.h>
#include <tq/lang/expression.h>
#include <tq/lang/typedef.h>
#include <tq/lang/varprocessor.h>
#include <tq/model/class_records.h>
#include <tq/model/default_scope.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/model_class.h>
#include <tq/model/schema_database.h>

namespace tq {

TQ_DEFINE_STORED_CLASS(TideVar, TVariable, TVariable::kCode)
TQ_DEFINE_STORED_CLASS(TidePhaseVar, TVariable, TVariable::kCode)
TQ_DEFINE_STORED_CLASS(TtqActiveDynObject, TActiveDynObject, TActiveDynObject::kCode)

namespace {

const char* const kScalarTypeText[] = {"", "double", "integer", "byte", "short", "boolean", "string", "char"};
constexpr int kEnumCode = 8, kVectorCode = 9, kMatrixCode = 10, kSignalCode = 11, kArrayCode = 12;

// A signal parameter never is a signal itself; a damaged base whose parameter type is a signal
// again is written without its parameters instead of following it round.
std::string TypeText(int code, TTypeDef* def, bool withSignalParams);

// One parameter of a signal: a stored signal parameter as "name: type", a bare type as its text.
std::string SignalParamText(d_Object* member) {
  if (auto* p = dynamic_cast<TVariable*>(member)) {
    TypeDefPtr def = TideVarProc::LoadTypeDef(p->Database(), p->TypeDefOid());
    return p->NameText() + ": " + TypeText(p->TypeCode(), def.get(), false);
  }
  if (auto* t = dynamic_cast<TTypeDef*>(member))
    return TypeText(TideVarProc::ExpTypeToVarType(t->GetExpType()), t, false);
  return "?";
}

std::string SignalText(const std::vector<d_Object*>& params) {
  std::string s = "signal";
  if (params.empty()) return s;
  s += " (";
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (i > 0) s += "; ";
    s += SignalParamText(params[i]);
  }
  return s + ")";
}

std::string TypeText(int code, TTypeDef* def, bool withSignalParams) {
  if (code >= 1 && code <= 7) return kScalarTypeText[code];
  switch (code) {
    case kEnumCode: {
      std::string s = "(";
      if (def != nullptr) {
        bool first = true;
        for (d_Object* m : def->Members()) {
          if (!first) s += ",";
          first = false;
          s += m != nullptr ? m->AsText() : std::string("?");
        }
      }
      return s + ")";
    }
    case kVectorCode: return def != nullptr ? "vector" + def->GetVectorSizeText() : "vector";
    case kMatrixCode: return def != nullptr ? "matrix" + def->GetMatrixSizeText() : "matrix";
    case kSignalCode:
      if (def == nullptr || !withSignalParams) return "signal";
      return SignalText(def->Members());
    case kArrayCode: return {};
    default: return "?";
  }
}

// The parameters of the stored signal type at id, each loaded as the base holds it (the signal
// parameters a declaration stores); nothing for the null id. A type definition loads its signal
// members as bare types only, so the record is read here.
std::vector<Owned<d_Object>> StoredSignalParams(d_Database* db, TOID id) {
  std::vector<Owned<d_Object>> params;
  if (OidIsNull(id)) return params;
  Owned<d_AMemo> memo = MakeOwned<d_AMemo>(db);
  memo->SetOid(id);
  memo->Load();
  if (memo->Subtype != memo_subtype::TypeDef) throw TDefException("not a type definition");
  const TTypeDefRecord record = TTypeDefRecord::Decode(memo->GetData(), memo->GetSize(), id);
  if (record.type != signalET) throw TDefException("not a signal type");
  for (TOID member : record.members) params.push_back(db->LoadOwned(member));
  return params;
}

// The text of the stored expression at id: "" for the null id, "?" for one that does not load.
std::string ExpressionText(d_Database* db, TOID id) {
  if (OidIsNull(id)) return {};
  Owned<TExpression> e = TExpression::LoadOwned(db, id);
  return e ? e->AsText() : std::string("?");
}

std::string DeclarationText(TVariable& v) {
  try {
    DefaultProjectScope scope(v.Database());
    std::string text = v.NameText() + ": " + TideVar::TypeTextOf(v);
    if (OidIsAssigned(v.InitOid())) {
      std::string value = "?";
      try {
        value = ExpressionText(v.Database(), v.InitOid());
      } catch (const std::exception&) {
        value = "?";
      }
      text += " := " + value;
    }
    text += ";";
    const TtqStringList& comment = v.Comment()->Lines();
    if (!comment.empty()) text += " -- " + comment.front();
    return text;
  } catch (...) {
    return {};
  }
}

}  // namespace

std::string TideVar::GetTypeText(int typeCode, TTypeDef* typeDef) { return TypeText(typeCode, typeDef, true); }

std::string TideVar::TypeTextOf(TVariable& variable) {
  DefaultProjectScope scope(variable.Database());
  if (variable.TypeCode() == kSignalCode) {
    std::vector<Owned<d_Object>> params = StoredSignalParams(variable.Database(), variable.TypeDefOid());
    std::vector<d_Object*> raw;
    for (const Owned<d_Object>& p : params) raw.push_back(p.get());
    return SignalText(raw);
  }
  TypeDefPtr def = TideVarProc::LoadTypeDef(variable.Database(), variable.TypeDefOid());
  return GetTypeText(variable.TypeCode(), def.get());
}

std::string TideVar::AsText() { return DeclarationText(*this); }

std::string TideVar::GetTextIn(TVarProcessor* scope) {
  if (scope == nullptr) return AsText();
  try {
    VarProcessorScope current(scope);
    return AsText();
  } catch (...) {
    return {};
  }
}

std::string TidePhaseVar::GetVarText(TVariable* variable) {
  if (variable == nullptr) return {};
  try {
    if (OidIsNull(variable->Oid()) || variable->Database() == nullptr) return DeclarationText(*variable);
    Owned<TideVar> fresh = FetchSchemaAs<TideVar>(variable->Database(), variable->Oid());
    return fresh->AsText();
  } catch (...) {
    return {};
  }
}

std::string TtqActiveDynObject::AsText() {
  try {
    Owned<TtqADOClass> named = GetClass();
    if (!named) return "?";
    DefaultProjectScope scope(Database());
    std::string text;
    if (!NameText().empty()) text = NameText() + ": ";
    text += named->NameText();
    d_List* params = ActualParams();
    if (params->Count() > 0) {
      text += "(";
      for (std::int32_t p = 1; p <= params->Count(); ++p) {
        if (p > 1) text += ",";
        Owned<d_Object> element = params->GetObjectAt(p);
        auto* actual = dynamic_cast<TAParameter*>(element.get());
        if (actual == nullptr) {
          text += "?=?";
          continue;
        }
        Owned<d_Object> target = actual->Parameter()->GetObject();
        if (auto* v = dynamic_cast<TVariable*>(target.get()))
          text += v->NameText();
        else if (auto* e = dynamic_cast<TExpression*>(target.get()))
          text += e->AsText();
        else
          text += "?";
        std::string value = ExpressionText(Database(), actual->ValueOid());
        text += "=" + (value.empty() ? std::string("?") : value);
      }
      text += ")";
    }
    return text;
  } catch (...) {
    return "?";
  }
}

}  // namespace tq
