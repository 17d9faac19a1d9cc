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
  std::uint64_t owner = 0;  // 0 for a plain reference
  std::uint64_t member = 0;
  std::int32_t order = 0;  // 0 for a variable, the order for a derivative
  bool qualified = false;
  bool operator==(const RefKey&) const = default;
};

struct RefKeyHash {
  static std::uint64_t Mix(std::uint64_t h) noexcept {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
  }
  std::size_t operator()(const RefKey& k) const noexcept {
    std::uint64_t h = Mix(k.member ^ (static_cast<std::uint64_t>(k.order) << 48) ^ (k.qualified ? 1ull << 63 : 0));
    if (k.owner != 0) h = Mix(h ^ k.owner);
    return static_cast<std::size_t>(h);
  }
};

// An id tagged in its lowest bit, or the object's address (even: objects are aligned).
inline std::uint64_t ObjectKey(TOID id, const void* object) {
  if (OidIsAssigned(id)) return (static_cast<std::uint64_t>(id) << 1) | 1u;
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(object));
}

// The qualified-name node a reference is or stands for; nullptr for a plain one. Decided by node kind
// and class value, which is what every reference of every equation asks (cheaper than casts).
inline const TQuaVar* QualifiedOf(const TAnyVarRef* r) {
  if (r->NodeKind() == nkQuaVar) return static_cast<const TQuaVar*>(r);
  const d_Object* t = r->Target();
  if (t == nullptr || !t->Class()->InheritsFrom(&TQuaVar::StaticClass())) return nullptr;
  return static_cast<const TQuaVar*>(t);
}

inline RefKey KeyOf(const TAnyVarRef* r) {
  RefKey k;
  const TQuaVar* q = QualifiedOf(r);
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
