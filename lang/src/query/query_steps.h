#pragma once
// What the OQL and the SQL processor read alike: the truth of a condition's value and the step
// from a user object through one of its object-valued attributes.
#include <cstdint>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

#include <tq/base/database.h>
#include <tq/base/exceptions.h>
#include <tq/base/kinds.h>
#include <tq/base/record_codec.h>
#include <tq/lang/schema_model.h>
#include <tq/lang/value.h>

namespace tq {

// The condition's value as a Boolean: a missing value is false.
inline bool ConditionTruth(const TtqValue* value) {
  if (value == nullptr) return false;
  return std::visit(
      [](const auto& v) -> bool {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, bool>) return v;
        else if constexpr (std::is_arithmetic_v<T>) return v != 0;
        else return false;
      },
      value->Value());
}

// Whether an attribute of this code holds the identifier of an object to step to (a list, a set,
// an embedded object or a reference).
inline bool HoldsObjectId(std::uint8_t code) {
  switch (code) {
    case 18:
    case 19:
    case 20:
    case 21:
    case 27: return true;
    default: return false;
  }
}

// The identifier stored in attr of the user object id of class cls (layout c); nothing when the
// field does not lie inside the record. A record shorter than its class's (a damaged base) raises the
// schema-record error.
inline std::optional<TOID> ReadObjectId(d_Database* db, TOID id, std::uint8_t cls, const TtqbClass& c, const TtqbAttr& attr) {
  std::vector<std::uint8_t> record(c.RecordSize, 0);
  if (db->GetRecordLength(id) < record.size() ||
      !db->ReadRecord(nullptr, id, kinds::UserObject, cls, record.data(), static_cast<std::uint32_t>(record.size())))
    db->RaiseErrorAt(tqberr::SchemaRecord, id);
  if (attr.Offset < 1 || static_cast<std::uint64_t>(attr.Offset) - 1 + 4 > record.size()) return std::nullopt;
  return GetLE<std::uint32_t>(record.data() + attr.Offset - 1);
}

}  // namespace tq
