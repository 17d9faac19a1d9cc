#pragma once
// Handles shared by the expression headers: values handed out by evaluation, type definitions handed
// out by nodes and name contexts, and the plain lists of nodes.
#include <cstdint>
#include <memory>
#include <vector>

#include <tq/lang/value.h>

namespace tq {

class d_Database;
class TTypeDef;
class TExpression;

// A value owned by the receiver; nullptr is "no value" (nil), an empty TtqValue the unassigned value.
using ValuePtr = std::unique_ptr<TtqValue>;

// A type definition handed to the receiver. Dropping the handle releases it, which leaves alone a
// definition that has an owner (a matrix node holding its own).
struct TypeDefRelease {
  void operator()(TTypeDef* def) const noexcept;
};
using TypeDefPtr = std::unique_ptr<TTypeDef, TypeDefRelease>;

// A new type definition of type with the given counts (0: open) in db, not stored.
TypeDefPtr MakeTypeDef(d_Database* db, TExpType type, std::int32_t rows = 0, std::int32_t cols = 0);

// Nodes collected from a tree (not owned), each once.
using TtqExpList = std::vector<TExpression*>;
// The argument nodes of a call (not owned).
using TArgList = std::vector<TExpression*>;

}  // namespace tq
