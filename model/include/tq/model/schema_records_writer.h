#pragma once
// The project schema described in the base's own schema records: one project record, one type
// definition per class of the class table (in class-code order, so a class's index in the schema
// model is its class code), one field definition per own field, and the variable definitions of the
// seven named roots. The query processors resolve class, attribute and root names through these
// records, so a base that carries them can be queried like any other.
#include <cstdint>

#include <tq/base/oid.h>
#include <tq/model/schema_table.h>

namespace tq {

class d_Database;

// How an own field of a class of the table is described to the schema model: the attribute type
// code whose width and reading match the field's stored bytes, the type argument and the class
// selector. Where the argument names a class (the embedded object of code 20, the element class of
// a list with selector 9) it is the class code here; the writer turns it into the identifier of
// that class's type definition.
struct SchemaFieldType {
  std::uint8_t code = 0;
  std::uint32_t argument = 0;
  std::uint8_t selector = 0;
  std::uint8_t argumentClass = 0;
};
SchemaFieldType SchemaFieldTypeOf(unsigned classCode, const schema::FieldDef& field);

// The named roots as variables: the type code (19 a list, 20 an embedded object), and what the
// elements or the object are: a class code (selector 9), a stored kind (another selector), or
// anything (selector 0, no class).
struct SchemaRootVariable {
  const char* name;
  std::uint8_t code;
  std::uint8_t selector;
  std::uint8_t classCode;
};
inline constexpr SchemaRootVariable SchemaRootVariables[] = {
    {"PrjH", 20, 0, schema::CodeOf("TProject")},
    {"CL", 19, 9, schema::CodeOf("TActiveDynObjectClass")},
    {"CNL", 19, 9, schema::CodeOf("TConstant")},
    {"FPL", 19, 9, schema::CodeOf("TFunction")},
    {"TL", 19, 0, 0},
    {"LL", 19, 3, 0},  // short strings
    {"CCL", 19, 9, schema::CodeOf("TNamedObject")},
};

// Writes the schema records into db (open and writable) and makes the new project record the base's
// project record; its identifier. Raises the database's errors, or an Exception when the record
// cannot be bound.
TOID WriteProjectSchemaRecords(d_Database& db);

}  // namespace tq
