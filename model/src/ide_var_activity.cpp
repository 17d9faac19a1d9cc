// The activity objects of chart states: the class they instantiate and their actual parameters.
#include <tq/base/list.h>
#include <tq/base/memos.h>
#include <tq/lang/derivative.h>
#include <tq/lang/expression.h>
#include <tq/model/ide_var.h>
#include <tq/model/model_class.h>
#include <tq/model/schema_database.h>

namespace tq {

namespace {

// The id and base of the object a reference names, through an external reference to a library
// base when it is one.
std::pair<d_Database*, TOID> Resolved(const d_Ref& ref) {
  d_Database& db = ref.Db();
  const TOID target = ref.GetTarget();
  if (OidIsNull(target)) return {nullptr, NullOid};
  // The stored class is asked by id first, so an ordinary target is never loaded here; only an
  // external reference has to be read to learn where it leads.
  if (db.ClassOfOid(target) == &TtqbExtObj::StaticClass()) {
    Owned<d_Object> object = ref.GetObject();
    auto* ext = dynamic_cast<TtqbExtObj*>(object.get());
    if (ext == nullptr || ext->TargetBase == nullptr) return {nullptr, NullOid};
    return {ext->TargetBase, ext->Target};
  }
  return {&db, target};
}

}  // namespace

Owned<TtqADOClass> TtqActiveDynObject::GetClass() { return ClassNamedBy(*ClassRef()); }

// A null base from Resolved and an Exception on the way both end as null, so callers see one
// answer for a class that cannot be had.
Owned<TtqADOClass> ClassNamedBy(const d_Ref& classRef) {
  try {
    auto [db, id] = Resolved(classRef);
    if (db == nullptr) return nullptr;
    return FetchSchemaAs<TtqADOClass>(db, id);
  } catch (const Exception&) {
    return nullptr;
  }
}

// The class is loaded anew on each call and freed on return; a class that does not load answers
// false, as in the two queries below.
bool TtqActiveDynObject::IsContinuous() {
  Owned<TtqADOClass> cls = GetClass();
  return cls && cls->IsContinuous();
}

bool TtqActiveDynObject::IsHybrid() {
  Owned<TtqADOClass> cls = GetClass();
  return cls && cls->IsHybrid();
}

bool TtqActiveDynObject::IsCompositeBlockDiagram() {
  Owned<TtqADOClass> cls = GetClass();
  return cls && cls->IsCompositeBlockDiagram();
}

// True only when the class loads and each actual parameter names a variable or derivative and has
// a value that loads and validates. An empty list passes; a failure of whatever kind counts as
// false.
bool TtqActiveDynObject::CheckParams() {
  try {
    if (!GetClass()) return false;
    d_List* params = ActualParams();
    // List positions start at 1, so the last one equals Count().
    for (std::int32_t p = 1; p <= params->Count(); ++p) {
      Owned<d_Object> element = params->GetObjectAt(p);
      auto* actual = dynamic_cast<TAParameter*>(element.get());
      if (actual == nullptr) return false;
      Owned<d_Object> target = actual->Parameter()->GetObject();
      if (dynamic_cast<TVariable*>(target.get()) == nullptr && dynamic_cast<TDerivative*>(target.get()) == nullptr)
        return false;
      Owned<TExpression> value = TExpression::LoadOwned(Database(), actual->ValueOid());
      std::string message;
      if (!value || !TExpression::Validate(value.get(), message)) return false;
    }
    return true;
  } catch (...) {
    return false;
  }
}

Owned<TtqActiveDynObject> TtqActiveDynObject::CreateForClassOID(d_Database* db, TOID classId) {
  Owned<TtqActiveDynObject> activity = MakeOwned<TtqActiveDynObject>(db);
  // The class is set before Insert, so the object is stored already naming it.
  activity->ClassRef()->SetTarget(classId);
  activity->Insert();
  return activity;
}

// The activity goes into the base that holds the class, so the id alone is enough as its
// reference.
Owned<TtqActiveDynObject> TtqActiveDynObject::CreateForClass(TActiveDynObjectClass* cls) {
  if (cls == nullptr) return nullptr;
  return CreateForClassOID(cls->Database(), cls->Oid());
}

}  // namespace tq
