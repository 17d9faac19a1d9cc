#pragma once
// What references and typed collections need of a base's schema model: the attribute on the target's
// side of an inverse, and the set of a class with its subclasses. The schema model answers these once
// it exists; until then a user of inverses installs an answer of its own (SchemaAccessScope).
#include <bitset>
#include <cstdint>
#include <optional>

#include <tq/base/switches.h>

namespace tq {

class d_Database;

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
  virtual std::optional<InverseAttribute> InverseAttributeOf(d_Database& db, std::int32_t cls,
                                                             std::int32_t attr) = 0;
  // The class and every class derived from it.
  virtual ClassSet SubclassSet(d_Database& db, std::uint8_t cls) = 0;
};

// The installed answer, or nullptr.
SchemaAccess* CurrentSchemaAccess();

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
