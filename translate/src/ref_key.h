#pragma once
// Hash keys with the identity of reference equality (TAnyVarRef::IsEqual): a plain reference is its
// target, by id when it has one, else the object; a qualified one (a TQuaVar, or a plain reference
// standing for one) is the pair owner and member. A derivative is its variable and its order.
#include <cstddef>
#include <cstdint>
#include <functional>

#include <tq/base/oid.h>
#include <tq/lang/derivative.h>
#include <tq/lang/varref.h>

namespace tq::eqkey {

struct RefKey {
  std::uint64_t owner = 0;   // 0 for a plain reference
  std::uint64_t member = 0;
  std::int32_t order = 0;    // 0 for a variable, the order for a derivative
  bool qualified = false;
  bool operator==(const RefKey&) const = default;
};

struct RefKeyHash {
  std::size_t operator()(const RefKey& k) const noexcept {
    std::uint64_t h = k.member * 0x9E3779B97F4A7C15ull;
    h ^= (k.owner + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2));
    h ^= static_cast<std::uint64_t>(k.order) * 0xC2B2AE3D27D4EB4Full + (k.qualified ? 1u : 0u);
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

// An id tagged in its lowest bit, or the object's address (even: objects are aligned).
inline std::uint64_t ObjectKey(TOID id, const void* object) {
  if (OidIsAssigned(id)) return (static_cast<std::uint64_t>(id) << 1) | 1u;
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(object));
}

inline RefKey KeyOf(const TAnyVarRef* r) {
  RefKey k;
  const TQuaVar* q = dynamic_cast<const TQuaVar*>(r);
  if (q == nullptr) q = dynamic_cast<const TQuaVar*>(r->Target());
  if (q != nullptr) {
    k.qualified = true;
    k.owner = ObjectKey(q->OwnerOid(), q->Owner());
    k.member = ObjectKey(q->TargetOid(), q->Member());
    return k;
  }
  k.member = ObjectKey(r->TargetOid(), r->Target());
  return k;
}

// Only for a derivative that has a reference.
inline RefKey KeyOf(const TDerivative* d) {
  RefKey k = KeyOf(d->VarRef());
  k.order = d->Order();
  return k;
}

}  // namespace tq::eqkey
