#pragma once
// The persistent object: the base class of everything the system stores. It binds an object to its
// database and identifier, defines the virtual protocol by which a class loads, writes, creates and
// deletes itself and its parts, counts references by hand and keeps the rule that an owned (local)
// part is handled only by its container.
//
// Lifetime: objects are destroyed only through d_Object::Release, never by delete. Call sites hold
// "the caller releases" results in Owned<T>; local parts, list templates and the object space's
// internals are borrowed plain pointers.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <tq/base/odmg.h>
#include <tq/base/oid.h>
#include <tq/base/switches.h>

namespace tq {

class d_Database;
class d_Object;
class TtqbViewer;
class Controller;

// The class value of a stored class: what the original runtime's metaclasses gave (virtual
// constructors, "is this class or derived from it", class codes).
struct ClassInfo {
  const char* name = "";
  const ClassInfo* parent = nullptr;
  // Makes a bare object bound to the database; nullptr for an abstract class.
  d_Object* (*create)(d_Database* db) = nullptr;
  // The class index under which the class stores its user objects (kind 9); 0 for the others.
  std::uint8_t classCode = 0;
  // The stored kind of the class's own records; 0 for a class that is not a stored kind of its own
  // (a derived class stores under the kind of the ancestor that has one, see StoredKind).
  std::uint8_t kind = 0;
  // The number of its ancestors (none for d_Object): asked whether it derives from a class, a class
  // climbs straight to that class's depth instead of to the root, and names are mostly asked about
  // classes they are not.
  std::uint16_t depth = 0;

  static std::uint16_t DepthBelow(const ClassInfo& parent) { return static_cast<std::uint16_t>(parent.depth + 1); }
  // True when this class is other or derives from it.
  bool InheritsFrom(const ClassInfo* other) const {
    if (other == nullptr || other->depth > depth) return false;
    const ClassInfo* c = this;
    for (int up = depth - other->depth; up > 0; --up) c = c->parent;
    return c == other;
  }
  // The kind of this class or of its nearest ancestor that has one; 0 when none has.
  std::uint8_t StoredKind() const;
  // The virtual constructor: create, then AfterCreate (the two phases stand in for the virtual
  // dispatch the original runtime did inside constructors). Raises tq::Exception for an abstract
  // class. The caller releases the result.
  d_Object* New(d_Database* db) const;
};

// Declares the class value of a stored class inside its definition:
//   class d_ChStr : public d_Value { TQ_STORED_CLASS(d_ChStr) ... };
#define TQ_STORED_CLASS(T)                                                 \
 public:                                                                   \
  static const ::tq::ClassInfo& StaticClass();                             \
  const ::tq::ClassInfo* Class() const override { return &StaticClass(); } \
                                                                           \
 private:

// Defines it in the class's source file. Parent is the parent's C++ name; code the class code.
//   TQ_DEFINE_STORED_CLASS(TestRec, d_Object, 1)
#define TQ_DEFINE_STORED_CLASS(T, Parent, code) TQ_DEFINE_CLASS_INFO(T, Parent, code, 0)
// The same for a class stored under a kind of its own, which its class value carries:
//   TQ_DEFINE_KIND_CLASS(d_ChStr, d_Value, kinds::ShortString)
#define TQ_DEFINE_KIND_CLASS(T, Parent, kind) TQ_DEFINE_CLASS_INFO(T, Parent, 0, kind)
#define TQ_DEFINE_CLASS_INFO(T, Parent, code, kind)                                                      \
  const ::tq::ClassInfo& T::StaticClass() {                                                              \
    static const ::tq::ClassInfo info{#T,                                                                \
                                      &Parent::StaticClass(),                                            \
                                      [](::tq::d_Database* db) -> ::tq::d_Object* { return new T(db); }, \
                                      static_cast<std::uint8_t>(code),                                   \
                                      static_cast<std::uint8_t>(kind),                                   \
                                      ::tq::ClassInfo::DepthBelow(Parent::StaticClass())};               \
    return info;                                                                                         \
  }
// The same for an abstract class (no virtual constructor).
#define TQ_DEFINE_ABSTRACT_CLASS(T, Parent, code)                                                   \
  const ::tq::ClassInfo& T::StaticClass() {                                                         \
    static const ::tq::ClassInfo info{#T,      &Parent::StaticClass(),                              \
                                      nullptr, static_cast<std::uint8_t>(code),                     \
                                      0,       ::tq::ClassInfo::DepthBelow(Parent::StaticClass())}; \
    return info;                                                                                    \
  }

class d_Object : public odmg::d_Object {
 public:
  // The class value of d_Object itself, and the dynamic class of this object.
  static const ClassInfo& StaticClass();
  virtual const ClassInfo* Class() const { return &StaticClass(); }

  // Binds the database; identifier null, flags cleared, count 0, no holder or container; the
  // viewer list is made when the database has Dependence on.
  explicit d_Object(d_Database* db);

  // Second phase of the virtual constructor (ClassInfo::New); nothing here.
  virtual void AfterCreate() {}

  // --- Reference counting -------------------------------------------------------------------
  void AddRef() { ++refCount_; }
  // Hands an object back (nullptr: nothing). Raises "Illegal operation with local object" for a
  // local part released by anyone but its container, and then changes nothing.
  static void Release(d_Object* object);
  // Frees an object that its caller holds now, as its destructor would, also where Release would
  // keep it: an in-memory object leaves its database's list, a shared instance held only by the
  // caller leaves the object space. An object that others still hold (a shared instance counted
  // by other holders, an in-memory object with LoadObject holders, an item of a live result
  // collection) is released instead, so no holder is left with a dangling pointer. A local part
  // raises "Illegal operation with local object", as Release does.
  static void Free(d_Object* object);
  std::int32_t RefCount() const { return refCount_; }

  // --- The identifier and the database --------------------------------------------------------
  d_Database* Database() const { return db_; }
  // The database for an operation that needs one. An object without one (detached because its
  // stored class changed, or because its database was destroyed) raises tqb_Error 69 for its
  // identifier instead of reaching a base it no longer belongs to.
  d_Database& Db() const {
    if (db_ == nullptr) RaiseDetached();
    return *db_;
  }
  // Rebinds the object (overrides rebind their parts); returns the object.
  virtual d_Object* SetDatabase(d_Database* db);

  // --- The protocol (odmg::d_Object's slots first) ----------------------------------------------
  bool IsSame(const odmg::d_Object* other) const override;
  // A new object of the same class with the same database into which this one is copied; its
  // identifier is null. The caller releases it.
  d_Object* Clone() override;
  void DeleteObject() override { Delete(); }
  virtual void ReservedHook() {}
  virtual bool ReservedTest() { return false; }

  // Identifier := null; overrides also clear their fields.
  virtual void Clear() { SetOid(NullOid); }
  // Copies this object's values into target, an object of the same class. Nothing here.
  virtual void CopyTo(d_Object* target);
  virtual void Load() {}
  // Identifier := the base's Roots().Find(name); when found, the named flag is set and the object loaded.
  virtual void LoadByName(const std::string& name);
  virtual void Update() {}
  virtual void Insert() {}
  // Deletes the record with the kind and class index that the base reports for the identifier.
  virtual void Delete();
  virtual std::uint8_t ObjClassIndex();
  virtual std::uint8_t ObjKind();
  virtual std::string AsText() { return {}; }
  virtual bool IsEqual(d_Object* other) { return IsSame(other); }
  // The class code of the object's class (the class operation ClassCode).
  std::uint8_t ClassCode() const { return Class()->classCode; }

  // Fixed records of a class.
  virtual std::uint32_t RecordSize() { return 0; }
  virtual void PackRecord(void* /*buffer*/) {}
  virtual void UnpackRecord(const void* /*buffer*/) {}
  // Owned parts.
  virtual void LoadParts() {}
  virtual void UpdateParts() {}
  virtual void InsertParts() {}
  virtual void DeleteParts() {}

  // --- Local parts ------------------------------------------------------------------------------
  // Makes this object a local part of container (CreateLocal after the constructor).
  void MakeLocalPart(d_Object* container) { container_ = container; }
  d_Object* Container() const { return container_; }
  // Raises "Illegal operation with local object" when the object has a container and the
  // container is not the one handling it.
  void CheckLocalAccess() const;
  // The container's own Release, Insert and Delete of a part (caller must be the container).
  void ReleaseLocal(d_Object* caller);
  void InsertLocal(d_Object* caller);
  void DeleteLocal(d_Object* caller);

  // --- In-memory result collections ------------------------------------------------------------
  d_Object* Holder() const { return holder_; }
  void SetHolder(d_Object* holder) { holder_ = holder; }
  bool FreeOnRelease() const { return freeOnRelease_; }
  void SetFreeOnRelease(bool v) { freeOnRelease_ = v; }

  // --- Flags ------------------------------------------------------------------------------------
  bool IsNamed() const { return named_; }
  void SetNamed(bool v) { named_ = v; }
  bool IsShared() const { return shared_; }
  void SetShared(bool v) { shared_ = v; }

  // --- Tag --------------------------------------------------------------------------------------
  // One byte for the callers (0 when the object is made): the list builders of the model mark
  // inherited elements with it. The object base itself never reads or writes it.
  std::uint8_t Tag() const { return tag_; }
  void SetTag(std::uint8_t tag) { tag_ = tag; }

  // --- Copying ----------------------------------------------------------------------------------
  // The identifier to put into a copy for an owned stored object: the same id when it is null or
  // while shallow copy is on, else the identifier of a stored copy (DuplicateObject).
  TOID CopyObjectRef(TOID id);
  // Class-wide switch, off at start; changed only through ShallowCopyScope.
  static bool GetShallowCopy();

  // --- External references ----------------------------------------------------------------------
  // When the base reports kind 19 for the identifier, the object takes the target's identifier and
  // database.
  void FollowExternal();

  // --- Queries ----------------------------------------------------------------------------------
  // The OQL query with this object as THIS (the database's ExecObjectOQL); the caller releases the
  // result collection.
  d_Object* ExecOQL(const std::string& query);

  // --- Viewers and controller (nothing unless the database has Dependence on) --------------------
  void RegisterController(Controller* window);
  void UnregisterController(Controller* window);
  Controller* GetController();
  void AddViewer(TtqbViewer* viewer);
  void RemoveViewer(TtqbViewer* viewer);
  // Null until the first viewer is added.
  const std::vector<TtqbViewer*>* Viewers() const { return viewers_.get(); }
  // Reloads the object when its stored class still fits and tells every viewer ObjectChanged;
  // exceptions are swallowed.
  void Refresh();
  // Refresh for an object whose state is the stored one already (it has just written it, or has
  // just been reloaded): the viewers are told without a reload.
  void NotifyChanged();
  // Closes or destroys the controller, tells every viewer ObjectDeleted, empties the viewer list.
  void NotifyDeleted();

 protected:
  // Destroy only through Release.
  ~d_Object() override;

  // Destroys the object (the one place that deletes persistent objects).
  static void Destroy(d_Object* object) noexcept;

  d_Database* db_ = nullptr;

 private:
  friend struct ShallowCopySwitch;
  friend class d_Database;
  static void SetShallowCopy(bool on);
  [[noreturn]] void RaiseDetached() const;
  // Links the object into its database's chain of bound objects, and out of it.
  void Bind() noexcept;
  void Unbind() noexcept;

  bool freeOnRelease_ = false;
  bool named_ = false;
  std::int32_t refCount_ = 0;
  bool shared_ = false;
  std::uint8_t tag_ = 0;
  // Outlived its database while counted (a shared or in-memory object): released by count, as a
  // shared one, without a database to report to.
  bool orphan_ = false;
  // Stands in its database's in-memory list.
  bool inMemoryList_ = false;
  // The chain of the objects bound to one database, so that destroying the database can detach
  // every object still held.
  d_Object* boundPrev_ = nullptr;
  d_Object* boundNext_ = nullptr;
  std::unique_ptr<std::vector<TtqbViewer*>> viewers_;
  d_Object* holder_ = nullptr;
  d_Object* container_ = nullptr;
  bool containerCall_ = false;
};

// The shallow-copy switch; a scope given no value switches it on.
struct ShallowCopySwitch {
  using Type = bool;
  static constexpr std::string_view Name = "d_Object.ShallowCopy";
  static constexpr bool ScopeDefault = true;
  static bool Get() { return d_Object::GetShallowCopy(); }
  static void Set(bool on) noexcept { d_Object::SetShallowCopy(on); }
};
using ShallowCopyScope = SwitchScope<ShallowCopySwitch>;

// A dynamic array of objects (not owned).
using TDObjArray = std::vector<d_Object*>;

// --- RAII handles ------------------------------------------------------------------------------
// Releases on destruction. Never put a local part into one. A Release that raises is logged to
// stderr and asserted in debug builds (a deleter must not throw).
struct ReleaseDeleter {
  void operator()(d_Object* object) const noexcept;
};
template <class T>
using Owned = std::unique_ptr<T, ReleaseDeleter>;

// Takes over a "the caller releases" result.
template <class T>
Owned<T> Own(T* object) {
  return Owned<T>(object);
}

// A holder of an object that other holders may release first: the object is marked shared, every
// holder (this one and each copy) counts one reference, and the last release frees it. Made from an
// Owned handle it takes over that hold; Also adds a holder to an object someone else holds.
template <class T>
class Shared {
 public:
  Shared() = default;
  Shared(std::nullptr_t) {}
  Shared(Owned<T> object) noexcept : p_(object.release()) {}
  template <class U>
  requires std::is_convertible_v<U*, T*> Shared(Shared<U>&& other)
  noexcept : p_(other.release()) {}
  static Shared Also(T* object) {
    Hold(object);
    return Shared(Owned<T>(object));
  }
  Shared(const Shared& other) : p_(other.p_) { Hold(p_); }
  Shared(Shared&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Shared& operator=(Shared other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~Shared() { ReleaseDeleter{}(p_); }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Hands this holder's reference to the caller, who releases it.
  T* release() noexcept { return std::exchange(p_, nullptr); }

 private:
  static void Hold(T* object) {
    if (object == nullptr) return;
    object->SetShared(true);
    object->AddRef();
  }
  T* p_ = nullptr;
};

// Narrows an owned object to T; an object of another class is released and nullptr given.
template <class T>
Owned<T> OwnedCast(Owned<d_Object>&& object) {
  if (!object) return nullptr;
  if (T* t = dynamic_cast<T*>(object.get())) {
    object.release();
    return Owned<T>(t);
  }
  return nullptr;
}

// The object as T when its class value is T's or derives from it, else nullptr: a few pointer
// steps along the class values instead of a dynamic cast, for the look-ups that ask it of every
// name a text uses. T is a stored class (it declares its class value).
template <class T>
T* ClassCast(d_Object* object) {
  return object != nullptr && object->Class()->InheritsFrom(&T::StaticClass()) ? static_cast<T*>(object) : nullptr;
}
template <class T>
const T* ClassCast(const d_Object* object) {
  return object != nullptr && object->Class()->InheritsFrom(&T::StaticClass()) ? static_cast<const T*>(object)
                                                                               : nullptr;
}

// Makes a new object of a known class with its constructor arguments (the database first) and
// runs the second construction phase.
template <class T, class... Args>
Owned<T> MakeOwned(Args&&... args) {
  static_assert(std::is_base_of_v<d_Object, T>);
  Owned<T> p(new T(std::forward<Args>(args)...));
  p->AfterCreate();
  return p;
}

// A local part: made with the database, owned by container (which releases it with ReleaseLocal).
template <class T>
T* CreateLocal(d_Database* db, d_Object* container) {
  T* p = new T(db);
  p->AfterCreate();
  p->MakeLocalPart(container);
  return p;
}

}  // namespace tq
