/*
 * Loads the records a class scope needs and turns failures into empty results, so that a damaged
 * record costs the scope a few names and not its existence. Null and virtual ids are refused
 * before the base is asked.
 */
#include "class_varproc_loading.h"

#include <tq/base/database.h>
#include <tq/base/exceptions.h>
#include <tq/base/kinds.h>
#include <tq/base/memos.h>
#include <tq/lang/typedef.h>
#include <tq/model/schema_database.h>
#include <tq/model/schema_table.h>

namespace tq::scope_loading {

Owned<d_Object> LoadQuietly(d_Database* db, TOID id) {
  if (db == nullptr || OidIsNull(id) || OidIsVirtual(id)) return nullptr;
  try {
    return Own(db->LoadObject(id));
  } catch (const Exception&) {
    return nullptr;
  }
}

Owned<TtqADOClass> LoadModelClass(d_Database* db, TOID ref) {
  if (db == nullptr || OidIsNull(ref) || OidIsVirtual(ref)) return nullptr;
  try {
    d_Database* base = db;
    TOID id = ref;
    // An external reference is replaced by its target's id and base; all later steps use that
    // pair, since the id has no meaning in db.
    if ((db->GetKind(ref) & 0x7F) == kinds::ExternalRef) {
      if (!db->Externals().Target(ref, id, base) || base == nullptr || OidIsNull(id) || OidIsVirtual(id))
        return nullptr;
    }
    std::uint8_t kind = 0, cls = 0;  // in one call to the kernel
    // Kind and class are tested before the load, so a record that is no class is turned down
    // without being fetched.
    if (!base->GetKindAndClass(id, kind, cls) || (kind & 0x7F) != kinds::UserObject) return nullptr;
    if (!schema::Inherits(cls & 0x7F, TActiveDynObjectClass::kCode)) return nullptr;
    return FetchSchemaAs<TtqADOClass>(base, id);
  } catch (const Exception&) {
    return nullptr;
  }
}

std::vector<Owned<TSParam>> LoadSignalParams(const TVariable& signal) {
  std::vector<Owned<TSParam>> out;
  d_Database* db = signal.Database();
  if (db == nullptr || signal.TypeCode() != 11 || OidIsNull(signal.TypeDefOid())) return out;
  try {
    Owned<d_AMemo> memo = MakeOwned<d_AMemo>(db);
    memo->SetOid(signal.TypeDefOid());
    memo->Load();
    if (memo->Subtype != memo_subtype::TypeDef) return out;
    const TTypeDefRecord def = TTypeDefRecord::Decode(memo->GetData(), memo->GetSize(), memo->Oid());
    if (def.type != signalET) return out;
    for (TOID id : def.members) {
      Owned<TSParam> p = OwnedCast<TSParam>(LoadQuietly(db, id));
      // A member that does not load or is of another class is left out, and the others keep their
      // order.
      if (p) out.push_back(std::move(p));
    }
  } catch (const Exception&) {
    // A failure outside the quiet member loads gives no parameters rather than part of them.
    out.clear();
  }
  return out;
}

}  // namespace tq::scope_loading
