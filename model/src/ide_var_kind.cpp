// The conversion of a variable from one kind to another under the same id.
#include <tq/base/database.h>
#include <tq/base/kernel.h>
#include <tq/base/memos.h>
#include <tq/base/object_space.h>
#include <tq/model/ide_var.h>
#include <tq/model/schema_database.h>

namespace tq {

namespace {

// Instances (TItfInst) are left out although the base test alone would let their subclasses
// through.
bool IsPortClass(const ClassInfo& cls) {
  return cls.InheritsFrom(&TItfComp::StaticClass()) && !cls.InheritsFrom(&TItfInst::StaticClass());
}
bool IsPort(const TVariable& v) { return IsPortClass(*v.Class()); }

// Copy leaves side and displacement as the new object has them, CopyAsPort sets them afresh, and
// CopyWithPlace takes them from the old variable.
enum class Conversion { Refused, Copy, CopyAsPort, CopyWithPlace };

// The order of the tests decides. An unchanged class keeps its place whatever it is; a port turned
// into a state stops at the TState test and so loses its place, while a port turned into another
// port keeps it.
Conversion ConversionOf(const TVariable& v, const ClassInfo& to) {
  if (v.Class() == &to) return Conversion::CopyWithPlace;
  const bool state = dynamic_cast<const TState*>(&v) != nullptr;
  const bool parameter = dynamic_cast<const TParameter*>(&v) != nullptr;
  if ((state || parameter) && IsPortClass(to)) return Conversion::CopyAsPort;
  if (&to == &TState::StaticClass()) return Conversion::Copy;
  if (IsPort(v) && IsPortClass(to)) return Conversion::CopyWithPlace;
  if (&to == &TParameter::StaticClass() || &to == &TConstant::StaticClass()) return Conversion::Copy;
  return Conversion::Refused;
}

// The stored class of id becomes code; loaded instances that no longer fit it leave the object
// space.
void ChangeStoredClass(d_Database& db, TOID id, std::uint8_t code) {
  // A failed change of the record raises here, before the base is marked modified or the object
  // space is told.
  if (!kernel::ChangeUserDescr(db.Handle1(), db.Handle2(), id, code)) db.RaiseErrorAt(tqberr::SchemaRecord, id);
  db.SetModified(true);
  if (db.Dependence() && db.TrackChanges() && db.ObjSpace() != nullptr) db.ObjSpace()->ClassChanged(id);
}

}  // namespace

// Returns a new object that the caller owns, while the variable passed in keeps its old class in
// memory. Null means that nothing was stored: the variable is null or has no base or id, or the
// conversion is refused.
Owned<TVariable> TidePhaseVar::ChangeKind(TVariable* variable, const ClassInfo& newClass) {
  if (variable == nullptr || variable->Database() == nullptr || OidIsNull(variable->Oid())) return nullptr;
  const Conversion conversion = ConversionOf(*variable, newClass);
  if (conversion == Conversion::Refused) return nullptr;
  d_Database& db = *variable->Database();
  Owned<d_Object> made = Own(newClass.New(&db));
  auto* copy = dynamic_cast<TVariable*>(made.get());
  if (copy == nullptr) return nullptr;
  // Ownership moves only after the cast has succeeded; until then made frees the object on the
  // early return.
  Owned<TVariable> result(static_cast<TVariable*>(made.release()));

  // The same name and comment records, the same type definition and value.
  result->Name()->SetOid(variable->Name()->Oid());
  result->Name()->SetValue(variable->NameText());
  result->Comment()->SetOid(variable->Comment()->Oid());
  result->Comment()->Lines() = variable->Comment()->Lines();
  result->SetAttribute(variable->Attribute());
  result->Reference()->SetTarget(variable->Reference()->GetTarget());
  result->SetTypeCode(variable->TypeCode());
  result->SetTypeDefOid(variable->TypeDefOid());
  result->SetInitOid(variable->InitOid());
  switch (conversion) {
    case Conversion::CopyAsPort:
      // An input gets side 4 and an output or other port class side 2, both at displacement 0.
      result->SetSide(newClass.InheritsFrom(&TInput::StaticClass()) ? 4 : 2);
      result->SetDisp(0);
      break;
    case Conversion::CopyWithPlace:
      result->SetSide(variable->Side());
      result->SetDisp(variable->Disp());
      break;
    default: break;
  }
  // With the old id, the Update below writes over the same stored object instead of adding one.
  result->SetOid(variable->Oid());

  // The class change and the update form one level: an exception drops both and is passed on, so
  // the record is not left with a new class and old contents.
  db.Levels().Open();
  try {
    ChangeStoredClass(db, variable->Oid(), static_cast<TSchemaObject*>(result.get())->SchemaCode());
    result->Update();
  } catch (...) {
    db.Levels().Drop();
    throw;
  }
  db.Levels().Save();
  return result;
}

}  // namespace tq
