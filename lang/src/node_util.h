#pragma once
// Small helpers shared by the node classes.
#include <exception>
#include <string>

#include <tq/lang/experror.h>
#include <tq/lang/expression.h>
#include <tq/lang/literal.h>

namespace tq {

// For destructors, which never throw.
inline void ReleaseQuietly(d_Object* o) noexcept {
  try {
    d_Object::Release(o);
  } catch (...) {
  }
}

// The message of an exception (the whole message of an unknown-identifier error).
inline std::string ErrorText(const std::exception& e) {
  if (auto* u = dynamic_cast<const TunknIdException*>(&e)) return u->Message();
  return e.what();
}

// Replaces the child in its slot: the replacement is taken over by the slot and the old child
// released. The caller hands b over with the call and must place it once only.
inline void ReplaceChild(TExpression*& slot, TExpression* a, TExpression* b) {
  if (slot == nullptr) return;
  TExpression* r = slot->Replace(a, b);
  if (r == slot) return;
  TExpression* old = slot;
  slot = r;
  ReleaseQuietly(old);
}

// The value of a child: a literal's cached value without a copy, else the child evaluated into
// holder. nullptr for no value.
inline const TtqValue* PeekValue(TExpression* child, ValuePtr& holder) {
  if (child->NodeKind() == nkLiteral) return static_cast<TLiteral*>(child)->CachedValue();
  holder = child->Evaluate();
  return holder.get();
}

}  // namespace tq
