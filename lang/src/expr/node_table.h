#pragma once
// The class of each node kind (1..10).
#include <cstdint>

#include <tq/base/object.h>

namespace tq {

// The registered class of a node kind, nullptr when none (or outside 1..10).
const ClassInfo* NodeClassOfKind(std::uint8_t kind);

// The stored nodes being loaded. A damaged base can hold a node that is its own descendant: loading
// it again inside its own load would never end. BeginLoading is false when the node is being loaded
// already; every true one is ended by EndLoading.
bool BeginLoading(d_Database* db, TOID id);
void EndLoading(d_Database* db, TOID id);

// Nodes that are no operator nodes nest, when loaded, no deeper than this: the parser makes no deeper
// tree (it bounds nested constructs), so a deeper one is damaged and its innermost node does not load.
inline constexpr int MaxLoadNesting = 1024;

}  // namespace tq
