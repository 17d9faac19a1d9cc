#include <tq/model/schema_database.h>

#include <tq/base/kinds.h>
#include <tq/model/schema_table.h>

namespace tq {

d_Object* TSchemaDatabase::LoadObject(TOID id) {
  if (OidIsNull(id) || OidIsVirtual(id) || (GetKind(id) & 0x7F) != kinds::UserObject)
    return d_Database::LoadObject(id);
  const ClassInfo* cls = ClassOfIndex(GetClassIndex(id) & 0x7F);
  if (cls == nullptr) return nullptr;
  Owned<d_Object> object = Own(cls->New(this));
  object->SetOid(id);
  object->Load();
  return object.release();
}

void TSchemaDatabase::DeleteUserObject(TOID id) {
  const ClassInfo* cls = ClassOfIndex(GetClassIndex(id) & 0x7F);
  if (cls == nullptr) return;
  Owned<d_Object> object = Own(cls->New(this));
  object->SetOid(id);
  object->Load();
  object->Delete();
}

const ClassInfo* TSchemaDatabase::ClassOfIndex(std::uint8_t classIndex) const { return SchemaClassOf(classIndex); }

}  // namespace tq
