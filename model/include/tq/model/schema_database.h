#pragma once
// A database that knows the project schema: it makes the objects of the 53 schema classes by class
// code when the base hands out stored user objects, and deletes a stored schema object with its
// parts. The project database derives from it.
#include <cstdint>

#include <tq/base/database.h>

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
  // Loads the object at id by its class index and deletes it with its parts; nothing for a class
  // index outside 1 to 53.
  void DeleteUserObject(TOID id) override;
  const ClassInfo* ClassOfIndex(std::uint8_t classIndex) const override;
};

}  // namespace tq
