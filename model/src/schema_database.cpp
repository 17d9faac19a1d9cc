#include <tq/model/schema_database.h>

#include <optional>

#include <tq/base/kinds.h>
#include <tq/model/schema_table.h>
#include <tq/model/statements.h>
#include <tq/model/variables.h>

namespace tq {

namespace {

// The stored class of a user object at id (its kind and class index in one call to the kernel), or
// none for any other record.
std::optional<std::uint8_t> UserClassAt(d_Database& db, TOID id) {
  std::uint8_t kind = 0, cls = 0;
  if (!db.GetKindAndClass(id, kind, cls) || (kind & 0x7F) != kinds::UserObject) return std::nullopt;
  return static_cast<std::uint8_t>(cls & 0x7F);
}

}  // namespace

d_Object* TSchemaDatabase::LoadObject(TOID id) {
  const std::optional<std::uint8_t> code = OidIsNull(id) || OidIsVirtual(id) ? std::nullopt : UserClassAt(*this, id);
  if (!code) return d_Database::LoadObject(id);
  const ClassInfo* cls = ClassOfIndex(*code);
  if (cls == nullptr) return nullptr;
  Owned<d_Object> object = Own(cls->New(this));
  object->SetOid(id);
  object->Load();
  return object.release();
}

d_Object* TSchemaDatabase::LoadObjectAs(TOID id, const ClassInfo* cls) {
  const std::optional<std::uint8_t> code =
      OidIsNull(id) || OidIsVirtual(id) || cls == nullptr ? std::nullopt : UserClassAt(*this, id);
  if (!code) return d_Database::LoadObjectAs(id, cls);
  const ClassInfo* stored = ClassOfIndex(*code);
  if (stored == nullptr || (!stored->InheritsFrom(cls) && !cls->InheritsFrom(stored)))
    RaiseErrorAt(tqberr::SchemaRecord, id);
  // cls may be a subclass of the stored class that adds only behaviour (an environment class over a
  // stored record): it is made as cls.
  const ClassInfo* make = cls->InheritsFrom(stored) ? cls : stored;
  Owned<d_Object> object = Own(make->New(this));
  object->SetOid(id);
  object->Load();
  return object.release();
}

void TSchemaDatabase::DeleteUserObject(TOID id) { DeleteUserObjectOfClass(id, GetClassIndex(id)); }

void TSchemaDatabase::DeleteUserObjectOfClass(TOID id, std::uint8_t classIndex) {
  const std::uint8_t code = classIndex & 0x7F;
  // The plainest statements, most of what a body being compiled again deletes, own nothing but
  // their trees (an assignment also its target node), a comment and a local variable nothing but
  // their texts besides: they go from their records.
  const bool plain = code == TAssignStm::kCode || code == TExitStm::kCode || code == TReturnStm::kCode ||
                     code == TComment::kCode || code == TLVar::kCode;
  if (plain && TSchemaObject::DeletePlainRecord(*this, id, code, code == TAssignStm::kCode)) return;
  const ClassInfo* cls = ClassOfIndex(code);
  if (cls == nullptr) return;
  Owned<d_Object> object = Own(cls->New(this));
  object->SetOid(id);
  object->Load();
  object->Delete();
}

const ClassInfo* TSchemaDatabase::ClassOfIndex(std::uint8_t classIndex) const { return SchemaClassOf(classIndex); }

}  // namespace tq
