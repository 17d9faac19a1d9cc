// The checks of element names, of initial values and of stored types.
#include <tq/base/list.h>
#include <tq/base/notice.h>
#include <tq/lang/expression.h>
#include <tq/lang/literal.h>
#include <tq/lang/scanner.h>
#include <tq/lang/typedef.h>
#include <tq/lang/varprocessor.h>
#include <tq/model/default_scope.h>
#include <tq/model/diagnostics.h>
#include <tq/model/ide_var.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/texts.h>

namespace tq {

TQ_DEFINE_STORED_CLASS(TideNamedObject, TNamedObject, TNamedObject::kCode)

namespace {

constexpr int kSignalCode = 11, kVectorCode = 9, kMatrixCode = 10;

bool Refuse(std::string& message, std::string text, UserNotice* prompter, const char* caption) {
  message = std::move(text);
  if (prompter != nullptr) prompter->Error(caption, message);
  return false;
}

bool SameElement(TNamedObject* a, TNamedObject* b) {
  if (a == b) return true;
  return OidIsAssigned(a->Oid()) && a->Oid() == b->Oid();
}

bool NameAccepted(TNamedObject* object, std::string& message) {
  const std::string& name = object->NameText();
  if (!TScaner::IsIdentifier(name)) {
    message = modeltext::BadIdentifier + name;
    return false;
  }
  return true;
}

// Whether the value evaluates to nothing. A literal, what most initial values are, answers from the
// value it holds: a copy made only to be seen and freed would cost two heap calls a variable.
bool GivesNothing(TExpression* value) {
  if (value->Class() == &TLiteral::StaticClass()) {
    TEvalValue v;
    value->EvaluateInto(v);
    return v.kind == TEvalValue::Kind::None;
  }
  return value->Evaluate() == nullptr;
}

// The reason the value fails, or "" when it passes.
std::string ValueFault(TVariable* v, TExpression* value, TTypeDef* def, bool creation) {
  std::string ignored;
  if (!TExpression::Validate(value, ignored)) return modeltext::BadExpression;
  bool fits = false;
  try {
    fits = value->CheckType(TideVarProc::VarTypeToExpType(v->TypeCode()), def);
  } catch (const std::exception&) {
    fits = false;
  }
  if (!fits) return modeltext::IncompatibleValue;
  const bool needsStatic = ClassCast<TConstant>(v) != nullptr || ClassCast<TParameter>(v) != nullptr;
  if (needsStatic && !value->IsConstant()) return modeltext::NotStatic;
  // Only a value that evaluates to nothing is undefined: an unassigned one (what a user function,
  // which is not run while editing, or a formal parameter gives) is known when the object is made.
  if (creation && ClassCast<TLVar>(v) == nullptr) {
    if (GivesNothing(value)) return modeltext::UndefinedAtCreation;
  }
  return {};
}

// A size the type gives by an expression: static and of an integer type.
bool SizeExpressionSound(std::int32_t count, d_Object* expression) {
  if (count >= 0) return true;
  auto* e = dynamic_cast<TExpression*>(expression);
  if (e == nullptr) return false;
  return IntegerTypes.Contains(e->GetExpType()) && e->IsConstant();
}

}  // namespace

// --- Names -----------------------------------------------------------------------------------------

bool TideNamedObject::CheckName(TNamedObject* object, const std::vector<TNamedObject*>& list, std::string& message,
                                UserNotice* prompter) {
  message.clear();
  if (object == nullptr) return false;
  if (!NameAccepted(object, message)) return Refuse(message, message, prompter, kNameCaption);
  for (TNamedObject* entry : list) {
    if (entry == nullptr || SameElement(entry, object)) continue;
    if (entry->NameText() == object->NameText())
      return Refuse(message, modeltext::UsedIdentifier + object->NameText(), prompter, kNameCaption);
  }
  return true;
}

bool TideNamedObject::CheckName(TNamedObject* object, d_List* list, std::string& message, UserNotice* prompter) {
  message.clear();
  if (object == nullptr) return false;
  if (!NameAccepted(object, message)) return Refuse(message, message, prompter, kNameCaption);
  if (list == nullptr) return true;
  for (std::int32_t p = 1; p <= list->Count(); ++p) {
    const TOID id = list->GetOIDAt(p);
    if (OidIsAssigned(object->Oid()) && id == object->Oid()) continue;
    Owned<d_Object> element = list->GetObjectAt(p);
    auto* named = dynamic_cast<TNamedObject*>(element.get());
    if (named != nullptr && named->NameText() == object->NameText())
      return Refuse(message, modeltext::UsedIdentifier + object->NameText(), prompter, kNameCaption);
  }
  return true;
}

// --- Values and types ------------------------------------------------------------------------------

namespace {

// The check of both overloads; the tree loaded goes to kept, when given, if it loaded under the
// context current at the call.
bool CheckValue(TVariable* variable, bool creation, std::string& message, UserNotice* prompter,
                Owned<TExpression>* kept) {
  if (variable == nullptr) return false;
  if (variable->TypeCode() == kSignalCode) return true;
  message.clear();
  std::string fault;
  try {
    d_Database* db = variable->Database();
    DefaultProjectScope scope(db);
    TypeDefPtr def = TideVarProc::LoadTypeDef(db, variable->TypeDefOid());
    Owned<TExpression> value =
        OidIsAssigned(variable->InitOid()) ? TExpression::LoadOwned(db, variable->InitOid()) : Owned<TExpression>();
    if (value) {
      fault = ValueFault(variable, value.get(), def.get(), creation);
    } else if (OidIsAssigned(variable->InitOid())) {
      fault = modeltext::BadInitialValue;
    } else if (ClassCast<TConstant>(variable) != nullptr) {
      fault = modeltext::ConstantNeedsValue;
    }
    // A tree loaded under a scope made here would refer to what that scope holds.
    if (kept != nullptr && !scope.Made()) *kept = std::move(value);
  } catch (const TideException& e) {
    fault = e.Message();
  } catch (const std::exception& e) {
    fault = e.what();
  } catch (...) {
    fault = modeltext::BadExpression;
  }
  if (fault.empty()) return true;
  return Refuse(message, fault, prompter, TideVar::kValueCaption);
}

}  // namespace

bool TideVar::CheckInitialValue(TVariable* variable, bool creation, std::string& message, UserNotice* prompter) {
  return CheckValue(variable, creation, message, prompter, nullptr);
}

bool TideVar::CheckInitialValue(TVariable* variable, bool creation, std::string& message, Owned<TExpression>& loaded) {
  loaded.reset();
  return CheckValue(variable, creation, message, nullptr, &loaded);
}

bool TideVar::CheckTypeDefinition(TVariable* variable, std::string& message, UserNotice* prompter) {
  message.clear();
  if (variable == nullptr) return false;
  const int code = variable->TypeCode();
  if (code != kVectorCode && code != kMatrixCode) return true;
  bool sound = false;
  try {
    d_Database* db = variable->Database();
    DefaultProjectScope scope(db);
    TypeDefPtr def = TideVarProc::LoadTypeDef(db, variable->TypeDefOid());
    if (def) {
      sound = SizeExpressionSound(def->Rows(), def->RowsExpr()) && SizeExpressionSound(def->Cols(), def->ColsExpr());
      if (sound && !def->IsSizeOpen()) sound = def->GetRows() != 0 && def->GetCols() != 0;
    }
  } catch (...) {
    sound = false;
  }
  if (sound) return true;
  return Refuse(message, modeltext::BadTypeDefinition, prompter, kValueCaption);
}

}  // namespace tq
