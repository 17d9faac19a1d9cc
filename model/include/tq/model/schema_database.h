#pragma once
// A database that knows the project schema: it makes the objects of the 53 schema classes by class
// code when the base hands out stored user objects, and deletes a stored schema object with its
// parts. The project database derives from it.
#include <cstdint>

#include <tq/base/database.h>
#include <tq/base/exceptions.h>

namespace tq {

// The class of a schema class code (1 to 53), nullptr for any other value.
const ClassInfo* SchemaClassOf(std::uint8_t code);

class TSchemaDatabase : public d_Database {
 public:
  TSchemaDatabase() = default;
  std::unique_ptr<d_Database> NewSameClass() const override { return std::make_unique<TSchemaDatabase>(); }

  // Kind 9: an object of the class whose code is the class index, loaded (a record that does not
  // load raises the database error); none for a class index outside 1 to 53. Other kinds: the
  // inherited factory.
  d_Object* LoadObject(TOID id) override;
  // A typed load: a user object whose stored class is a schema class that is not cls or one of its
  // descendants raises the database error SchemaRecord at id instead of giving none, as does a
  // record that does not load. The null id gives none; other kinds, the inherited fetch.
  d_Object* LoadObjectAs(TOID id, const ClassInfo* cls) override;
  // Loads the object at id by its class index and deletes it with its parts; nothing for a class
  // index outside 1 to 53.
  void DeleteUserObject(TOID id) override;
  void DeleteUserObjectOfClass(TOID id, std::uint8_t classIndex) override;
  const ClassInfo* ClassOfIndex(std::uint8_t classIndex) const override;
};

// The stored schema object at id as a T (T's class or a descendant), loaded; none for the null id,
// which callers treat as "there is none". A stored object of another class, or a record that does
// not load, raises the database error SchemaRecord at id, so a caller never works on an object of
// the wrong class or on a null it did not ask for.
template <class T>
Owned<T> FetchSchemaAs(d_Database* db, TOID id) {
  if (OidIsNull(id)) return nullptr;
  if (OidIsVirtual(id)) db->RaiseErrorAt(tqberr::SchemaRecord, id);
  Owned<T> object = MakeOwned<T>(db);
  object->SetOid(id);
  object->Load();  // refuses a record stored under a class that is not T's or a descendant's
  return object;
}

}  // namespace tq
