#pragma once
// The class of each node kind (1..10).
#include <cstdint>

#include <tq/base/object.h>

namespace tq {

// The registered class of a node kind, nullptr when none (or outside 1..10).
const ClassInfo* NodeClassOfKind(std::uint8_t kind);

}  // namespace tq
