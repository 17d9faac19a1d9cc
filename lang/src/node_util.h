#pragma once
// Small helpers shared by the node classes.
#include <exception>
#include <string>

#include <tq/lang/experror.h>
#include <tq/lang/expression.h>

namespace tq {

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

// Replaces the child in its slot: a replacement that is another node is counted once more for the
// slot (it may be placed in several) and the old child released.
inline void ReplaceChild(TExpression*& slot, TExpression* a, TExpression* b) {
  if (slot == nullptr) return;
  TExpression* r = slot->Replace(a, b);
  if (r == slot) return;
  if (r != nullptr) r->AddRef();
  TExpression* old = slot;
  slot = r;
  ReleaseQuietly(old);
}

}  // namespace tq
