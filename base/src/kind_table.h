#pragma once
// The base's own stored kinds, as the registry starts with them.
#include <cstdint>
#include <vector>

#include <tq/base/kinds.h>

namespace tq {

struct BaseKind {
  std::uint8_t kind = 0;
  StoredKind entry;
};

std::vector<BaseKind> BaseKinds();

}  // namespace tq
