#pragma once
// What a type definition asks of expression nodes: the value and copies of a size expression, and
// the literals of an enumeration.
#include <cstdint>
#include <memory>

namespace tq {

class d_Database;
class d_Object;
class TtqValue;

// The value of a size expression, or nothing (no expression node, or one that does not evaluate).
std::unique_ptr<TtqValue> EvaluateSize(d_Object* expression);
// A deep copy of a size expression in the target base, not stored yet (caller releases); nothing
// for what is no expression node.
d_Object* CopySize(d_Object* expression, d_Database* target);
// A new literal node of the base, the member class of enumerations (caller releases).
d_Object* NewEnumLiteral(d_Database* db);
// Gives an enumeration literal its ordinal.
void SetEnumOrdinal(d_Object* literal, std::int32_t ordinal);

}  // namespace tq
