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
  } catch (...) {}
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

// The locals of a tree (iteration parameters, independent variables) are one instance each for all
// the references to them, so that setting the parameter or the variable is what the body's
// references read. While a scope is open (a call or an iterative literal being loaded or cloned),
// the first holder of a local registers its instance, and every other reference to the same stored
// local takes that instance too, counted by its holders.
class SharedLocalsScope {
 public:
  SharedLocalsScope();
  ~SharedLocalsScope();
  SharedLocalsScope(const SharedLocalsScope&) = delete;
  SharedLocalsScope& operator=(const SharedLocalsScope&) = delete;

 private:
  std::size_t size_;
};
// The instance registered for the local stored at id (of class cls), with one more count for its new
// holder; nullptr when none is.
d_Object* TakeSharedLocal(d_Database* db, TOID id, const ClassInfo* cls);
// Registers a holder's instance while a scope is open (made counted by its holders).
void RegisterSharedLocal(d_Database* db, TOID id, d_Object* local);

// While a call is copied, each local of the source (an independent variable) has one copy of its own,
// shared by the copy's references to it: a copy never shares the source's local, stored or held only
// in memory.
class LocalCopiesScope {
 public:
  LocalCopiesScope();
  ~LocalCopiesScope();
  LocalCopiesScope(const LocalCopiesScope&) = delete;
  LocalCopiesScope& operator=(const LocalCopiesScope&) = delete;

 private:
  std::size_t size_;
};
// The copy of the local made in db in the open scope, with one more count for its new holder (made
// at the first request); nullptr outside a scope.
d_Object* CopiedLocal(d_Object* source, d_Database* db);

}  // namespace tq
