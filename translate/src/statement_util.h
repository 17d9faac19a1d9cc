#pragma once
// Helpers shared by the parse, the check and the rendering of statements.
#include <string>
#include <vector>

#include <tq/base/database.h>
#include <tq/base/object.h>
#include <tq/lang/expression.h>
#include <tq/lang/formalparam.h>
#include <tq/lang/typedef.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/variables.h>

namespace tq::stm {

// The stored object at id: an expression node through the node table, anything else through the
// base's factory; nullptr for the null id or when nothing loads. Never raises for a damaged record.
inline Owned<d_Object> LoadAny(d_Database* db, TOID id) {
  if (db == nullptr || OidIsNull(id)) return nullptr;
  try {
    if (db->GetKind(id) == 18) return Owned<d_Object>(TExpression::LoadStored(db, id));
    return Own(db->LoadObject(id));
  } catch (const Exception&) {
    return nullptr;
  }
}

// The stored tree at id (nullptr for none or a failed load).
inline Owned<TExpression> LoadTree(d_Database* db, TOID id) {
  if (db == nullptr || OidIsNull(id)) return nullptr;
  try {
    if (db->GetKind(id) != 18) return nullptr;
    return TExpression::LoadOwned(db, id);
  } catch (const Exception&) {
    return nullptr;
  }
}

// The object at id as a T, or nullptr.
template <class T>
Owned<T> LoadAs(d_Database* db, TOID id) {
  Owned<d_Object> o = LoadAny(db, id);
  if (auto* t = dynamic_cast<T*>(o.get())) {
    o.release();
    return Owned<T>(t);
  }
  return nullptr;
}

// Whether o is an object of T itself, not of a class derived from it.
template <class T>
bool IsExactly(d_Object* o) {
  return o != nullptr && o->Class() == &T::StaticClass();
}

// Whether v is a formal parameter of mode in (0), which may not be assigned.
inline bool IsInParam(d_Object* v) {
  auto* p = ClassCast<TFParam>(v);
  return p != nullptr && p->Mode() == 0;
}

// Whether v belongs to a function: one of its formal parameters or local variables.
inline bool IsFunctionLocal(d_Object* v) { return ClassCast<TFParam>(v) != nullptr || ClassCast<TLVar>(v) != nullptr; }

// The formal parameters of a signal variable, read from its stored type definition: its members are
// bare parameter types (the expression layer's form) or the parameter variables a declaration
// stores, each with its own type code and type definition.
class SignalFormals {
 public:
  SignalFormals(d_Database* db, TVariable* signal) {
    if (signal == nullptr) return;
    def_ = TideVarProc::LoadTypeDef(db, signal->TypeDefOid());
    if (!def_) return;
    for (d_Object* m : def_->Members()) {
      if (auto* t = dynamic_cast<TTypeDef*>(m)) {
        formals_.push_back({t->GetExpType(), t});
      } else if (auto* p = dynamic_cast<TSParam*>(m)) {
        TypeDefPtr own = TideVarProc::LoadTypeDef(p->Database(), p->TypeDefOid());
        formals_.push_back({TideVarProc::VarTypeToExpType(p->TypeCode()), own.get()});
        owned_.push_back(std::move(own));
      }
    }
  }
  struct Formal {
    TExpType type;
    TTypeDef* def;  // nullptr for a scalar parameter
  };
  const std::vector<Formal>& List() const { return formals_; }
  std::size_t size() const { return formals_.size(); }
  bool empty() const { return formals_.empty(); }
  const Formal& operator[](std::size_t i) const { return formals_[i]; }

 private:
  TypeDefPtr def_;
  std::vector<TypeDefPtr> owned_;
  std::vector<Formal> formals_;
};

// Counts one level of statement nesting for the life of the guard.
class DepthGuard {
 public:
  explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  int& depth_;
};

}  // namespace tq::stm
