/*
 * Runs the life of persistent objects: creation from class information, attachment to a database,
 * release and destruction. ClassInfo::New makes an instance, the constructor links it into its
 * database's chain of bound objects, and SetDatabase moves it to another chain. Release and Free
 * weigh the shared and orphan flags, the count and the holder to decide whether an object goes now
 * or lives on. A part inside a container refuses both unless the container opens access through
 * the local calls. The database must outlive the objects bound to it, because unlinking writes
 * through its pointer.
 */
#include <cassert>
#include <cstdio>

#include <tq/base/database.h>
#include <tq/base/exceptions.h>
#include <tq/base/kinds.h>
#include <tq/base/object.h>
#include <tq/base/switches.h>

#include "at_exit.h"

namespace tq {

namespace {

constexpr const char* kIllegalLocal = "Illegal operation with local object";

bool g_shallowCopy = false;

// The variable exists for its initializer, which registers the switch during static
// initialization.
const bool g_shallowRegistered = RegisterClassSwitch<ShallowCopySwitch>();

}  // namespace

// --- ClassInfo -------------------------------------------------------------------------------------

std::uint8_t ClassInfo::StoredKind() const {
  // The nearest class with a nonzero kind wins, so a derived class without its own kind is stored
  // under its ancestor's; 0 means none has one.
  for (const ClassInfo* c = this; c != nullptr; c = c->parent)
    if (c->kind != 0) return c->kind;
  return 0;
}

d_Object* ClassInfo::New(d_Database* db) const {
  if (create == nullptr) throw Exception(std::string("Cannot create an object of the abstract class ") + name);
  // Held by an owner until AfterCreate returns, so an object whose AfterCreate raises is released
  // rather than leaked.
  Owned<d_Object> object = Own(create(db));
  object->AfterCreate();
  return object.release();
}

const ClassInfo& d_Object::StaticClass() {
  static const ClassInfo info{"d_Object", nullptr, [](d_Database* db) -> d_Object* { return new d_Object(db); }, 0, 0};
  return info;
}

// --- Construction and destruction ------------------------------------------------------------------

inline void d_Object::Bind() noexcept {
  // Pushes the object on the front of the chain in constant time; db_ must be set.
  boundPrev_ = nullptr;
  boundNext_ = db_->bound_;
  if (boundNext_ != nullptr) boundNext_->boundPrev_ = this;
  db_->bound_ = this;
}

inline void d_Object::Unbind() noexcept {
  // No predecessor means this object is the head, so the database's own pointer must move on
  // instead.
  if (boundPrev_ != nullptr)
    boundPrev_->boundNext_ = boundNext_;
  else
    db_->bound_ = boundNext_;
  if (boundNext_ != nullptr) boundNext_->boundPrev_ = boundPrev_;
  boundPrev_ = boundNext_ = nullptr;
}

// The viewer list is made by the first AddViewer: most objects never have a viewer.
d_Object::d_Object(d_Database* db) : db_(db) {
  if (db_ != nullptr) Bind();
}

d_Object::~d_Object() {
  if (db_ == nullptr) return;
  // An in-memory object whose identifier was changed since (stored after all) is still in the
  // list; its position must not point at freed memory.
  if (inMemoryList_) db_->DropFromMemoryList(this);
  Unbind();
}

void d_Object::Destroy(d_Object* object) noexcept { delete object; }

void d_Object::Release(d_Object* object) {
  if (object == nullptr) return;
  object->CheckLocalAccess();
  // A counted object is destroyed by the Release that finds the count already at 0. With a count
  // of 1, the first call lowers it to 0 and returns, and the second destroys.
  if (object->shared_ || object->orphan_) {
    if (object->refCount_ > 0) {
      --object->refCount_;
      return;
    }
    // The database is told while the object still exists, before its memory goes.
    if (object->db_ != nullptr && object->db_->Dependence()) object->db_->ForgetShared(object);
    Destroy(object);
    return;
  }
  // Only the database's own in-memory object lives on in its list; an object that was merely given
  // an identifier of that shape (read from a damaged record, say) is an ordinary one.
  if (OidIsVirtual(object->Oid()) && object->db_ != nullptr && object->db_->GetVirtualObject(object->Oid()) == object) {
    if (object->db_->CanDelVirtObj()) {
      // Destroying an in-memory object that another holder still counts would leave that holder
      // with a dangling pointer.
      assert(object->refCount_ <= 0 && "in-memory object destroyed while still held");
      --object->refCount_;
      object->db_->RemoveVirtualObject(object);
      Destroy(object);
    } else {
      // The database keeps the object in its list, so this holder only gives up its count.
      --object->refCount_;
    }
    return;
  }
  // An uncounted object follows its holder's flag and survives when that is false; without a
  // holder it is destroyed.
  object->freeOnRelease_ = object->holder_ != nullptr ? object->holder_->freeOnRelease_ : true;
  if (object->freeOnRelease_) Destroy(object);
}

void d_Object::Free(d_Object* object) {
  if (object == nullptr) return;
  object->CheckLocalAccess();
  // A shared instance's count is its holders, the caller among them; any other object's count is
  // its holders besides the one that made it.
  const bool counted = object->shared_ || object->orphan_;
  // A shared object with a count of 1 has only the caller left and is destroyed at once, where
  // Release would leave it at 0. With a count of 2 it goes through Release and stays at 1.
  const bool heldElsewhere = (counted ? object->refCount_ > 1 : object->refCount_ > 0) ||
                             (object->holder_ != nullptr && !object->holder_->freeOnRelease_);
  if (heldElsewhere) {
    Release(object);
    return;
  }
  if (object->shared_ && object->db_ != nullptr && object->db_->Dependence()) object->db_->ForgetShared(object);
  Destroy(object);  // the destructor clears an in-memory position
}

void ReleaseDeleter::operator()(d_Object* object) const noexcept {
  // An exception leaving this noexcept operator would end the program, so it is caught here;
  // builds with assertions stop on it.
  try {
    d_Object::Release(object);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Release from a handle failed: %s\n", e.what());
    assert(false && "Release from an Owned handle raised");
  } catch (...) {
    assert(false && "Release from an Owned handle raised");
  }
}

// --- Protocol ---------------------------------------------------------------------------------------

void d_Object::RaiseDetached() const { throw tqb_Error(tqberr::NotOpen, Oid(), 0); }

d_Object* d_Object::SetDatabase(d_Database* db) {
  if (db == db_) return this;
  if (db_ != nullptr) {
    // Both steps work through the old db_, so they must come before it is replaced.
    if (inMemoryList_) db_->DropFromMemoryList(this);
    Unbind();
  }
  db_ = db;
  if (db_ != nullptr) Bind();
  return this;
}

bool d_Object::IsSame(const odmg::d_Object* other) const { return other != nullptr && other->Oid() == Oid(); }

d_Object* d_Object::Clone() {
  Owned<d_Object> copy = Own(Class()->New(db_));
  CopyTo(copy.get());
  return copy.release();
}

void d_Object::CopyTo(d_Object* /*target*/) {}

void d_Object::LoadByName(const std::string& name) {
  SetOid(Db().Roots().Find(name));
  // A name that leads to no assigned identifier loads nothing and leaves named_ untouched.
  if (OidIsAssigned(Oid())) {
    named_ = true;
    Load();
  }
}

void d_Object::Delete() {
  d_Database& db = Db();
  db.DeleteRecord(this, Oid(), db.GetKind(Oid()), db.GetClassIndex(Oid()));
}

std::uint8_t d_Object::ObjClassIndex() { return db_ != nullptr ? db_->GetClassIndex(Oid()) : 0; }

std::uint8_t d_Object::ObjKind() { return db_ != nullptr ? db_->GetKind(Oid()) : 0; }

// --- Local parts -------------------------------------------------------------------------------------

void d_Object::CheckLocalAccess() const {
  // A part with a container may be used here only while that container's own call is running.
  if (container_ != nullptr && !containerCall_) throw tqb_Error(kIllegalLocal);
}

void d_Object::ReleaseLocal(d_Object* caller) {
  // Only the actual container opens access; for another caller the check in Release still raises.
  if (caller != nullptr && caller == container_) containerCall_ = true;
  try {
    // Release may destroy this object, so no member may be touched after it returns normally. The
    // flag is reset only when it raised.
    Release(this);
  } catch (...) {
    containerCall_ = false;
    throw;
  }
}

void d_Object::InsertLocal(d_Object* caller) {
  if (caller != nullptr && caller == container_) containerCall_ = true;
  // The object outlives this call, so the flag can be cleared on every way out, including an
  // exception.
  detail::AtExit reset{[this] { containerCall_ = false; }};
  Insert();
}

void d_Object::DeleteLocal(d_Object* caller) {
  if (caller != nullptr && caller == container_) containerCall_ = true;
  detail::AtExit reset{[this] { containerCall_ = false; }};
  Delete();
}

// --- Copying ------------------------------------------------------------------------------------------

bool d_Object::GetShallowCopy() { return g_shallowCopy; }
void d_Object::SetShallowCopy(bool on) { g_shallowCopy = on; }

TOID d_Object::CopyObjectRef(TOID id) {
  // A shallow copy shares the referenced object by keeping its identifier; a null reference stays
  // null in both modes.
  if (OidIsNull(id) || g_shallowCopy) return id;
  // The duplicate is needed here only for its new identifier, and the handle releases the instance
  // on return.
  Owned<d_Object> copy = Own(Db().DuplicateObject(id));
  return copy ? copy->Oid() : NullOid;
}

d_Object* d_Object::ExecOQL(const std::string& query) { return Db().ExecObjectOQL(this, query); }

// --- External references ---------------------------------------------------------------------------

void d_Object::FollowExternal() {
  if (db_ == nullptr || OidIsNull(Oid())) return;
  if (db_->GetKind(Oid()) != kinds::ExternalRef) return;
  // An object of the reference class itself must stay on the reference record, or it could never
  // be read as one.
  if (Class()->InheritsFrom(db_->ClassOfKind(kinds::ExternalRef))) return;
  TOID target = NullOid;
  d_Database* base = nullptr;
  // Both identifier and database change, since the target may live in another base. When no target
  // is found, the object keeps the reference's identifier.
  if (db_->Externals().Target(Oid(), target, base)) {
    SetOid(target);
    SetDatabase(base);
  }
}

}  // namespace tq
