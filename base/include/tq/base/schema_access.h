#pragma once
// What references and typed collections need of a base's schema model: the attribute on the target's
// side of an inverse, and the set of a class with its subclasses. The schema model answers these once
// it exists; until then a user of inverses installs an answer of its own (SchemaAccessScope).
#include <bitset>
#include <cstdint>
#include <optional>
#include <span>

#include <tq/base/variant.h>

#include <tq/base/switches.h>

namespace tq {

class d_Database;
class d_Object;
class TtqbProject;

// The attribute that holds the inverse: its type code (19 a list of references, 21 a single
// reference) and its 1-based byte offset in the target's record.
struct InverseAttribute {
  std::int32_t typeCode = 0;
  std::int32_t offset = 0;
};

using ClassSet = std::bitset<256>;

// The attribute type codes whose values an attribute reads from and writes into a record buffer
// itself (the others are parts or references handled through objects).
inline constexpr std::uint8_t ValueAttributeTypeCodes[] = {1,  2,  3,  4,  5,  7,  8,  9,  10, 11,
                                                           12, 15, 16, 18, 21, 24, 25, 28, 33};
// Whether code is one of them; any int, none outside 0..255.
constexpr bool IsValueAttributeType(std::int32_t code) {
  for (std::uint8_t c : ValueAttributeTypeCodes)
    if (c == code) return true;
  return false;
}

class SchemaAccess {
 public:
  virtual ~SchemaAccess() = default;
  // Attribute attr (a position) of class cls; none when the schema has no such attribute.
  virtual std::optional<InverseAttribute> InverseAttributeOf(d_Database& db, std::int32_t cls, std::int32_t attr) = 0;
  // The class and every class derived from it.
  virtual ClassSet SubclassSet(d_Database& db, std::uint8_t cls) = 0;
};

// The installed answer, or nullptr.
SchemaAccess* CurrentSchemaAccess();
// The installed answer, else the schema model of db (nullptr when it has none).
SchemaAccess* SchemaAccessFor(d_Database& db);

// The schema model of a base as base/ sees it: built by the library that holds the model (through
// the factory it installs), kept by the database until it closes, and asked by typed user objects
// for the layout of their records. Positions count from 1; the record is the object's buffer.
class UserSchema : public SchemaAccess {
 public:
  // The model itself.
  virtual TtqbProject* Project() = 0;
  // The record size of the class; none when the model has no class of that index.
  virtual std::optional<std::uint32_t> RecordSizeOf(std::uint8_t cls) = 0;
  // Attributes of the class (0 for an unknown class) and the 1-based offset of one in the record.
  virtual std::int32_t AttrCountOf(std::uint8_t cls) = 0;
  virtual std::int32_t AttrOffsetOf(std::uint8_t cls, std::int32_t position) = 0;
  // The attribute's value read from the record (empty for codes without one, and for a field that
  // does not lie wholly inside the record).
  virtual Variant ReadAttrValue(std::uint8_t cls, std::int32_t position, std::span<const std::uint8_t> record) = 0;
  // Stores a value into the attribute's field; never writes outside the field or the record.
  virtual void WriteAttrValue(std::uint8_t cls, std::int32_t position, std::span<std::uint8_t> record,
                              const Variant& value) = 0;
  // A new attribute object built from the record, or nullptr; the caller releases it.
  virtual d_Object* BuildAttrObject(std::uint8_t cls, std::int32_t position, std::span<const std::uint8_t> record) = 0;
};

// Makes the schema model of an open base (the caller owns it); raises what loading raises.
using SchemaModelFactory = UserSchema* (*)(d_Database* db);
void SetSchemaModelFactory(SchemaModelFactory factory);
SchemaModelFactory GetSchemaModelFactory();

// The installed answer as a class-wide switch.
struct SchemaAccessSwitch {
  using Type = SchemaAccess*;
  static constexpr std::string_view Name = "SchemaAccess";
  static SchemaAccess* Get() { return CurrentSchemaAccess(); }
  static void Set(SchemaAccess* access) noexcept;
};
// Installs an answer for a scope and restores the previous one however the scope ends.
using SchemaAccessScope = SwitchScope<SchemaAccessSwitch>;

}  // namespace tq
