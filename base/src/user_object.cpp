/*
 * Holds one stored user record as raw bytes, together with objects built on demand for its
 * attributes. SetType makes the object typed: the schema gives the record size and the number of
 * attribute slots, and Load then reads into that fixed buffer. Without SetType, Load takes kind,
 * class and length from the record itself, and Update can write the bytes back. The slots own
 * their objects, and Loaded brings them in line with the buffer after a typed read. ReadStored
 * fills the buffer only and leaves the slots alone.
 */
#include <tq/base/user_object.h>

#include <algorithm>
#include <cstring>

#include <tq/base/database.h>
#include <tq/base/exceptions.h>
#include <tq/base/kinds.h>
#include <tq/base/record_codec.h>
#include <tq/base/schema_access.h>

namespace tq {

TQ_DEFINE_STORED_CLASS(struct_d_Object, d_Object, 0)
TQ_DEFINE_STORED_CLASS(user_d_Object, struct_d_Object, 0)
TQ_DEFINE_STORED_CLASS(s_user_d_Object, user_d_Object, 0)

s_user_d_Object::~s_user_d_Object() { ReleaseAttrs(); }

// The destructor calls this, so nothing may escape: a failing Release is swallowed, its slot is
// emptied all the same and the remaining slots still get their turn. The number of slots does not
// change.
void s_user_d_Object::ReleaseAttrs() noexcept {
  for (d_Object*& a : attrs_) {
    try {
      d_Object::Release(a);
    } catch (...) {}
    a = nullptr;
  }
}

namespace {
// Raises instead of returning null, so callers can use the reference at once; both a missing
// database and a missing schema end here.
UserSchema& SchemaOf(d_Database* db) {
  UserSchema* schema = db != nullptr ? db->GetUserSchema() : nullptr;
  if (schema == nullptr) throw tqb_Error("Typed user objects need the schema model of the base");
  return *schema;
}
}  // namespace

// Earlier attribute objects go first, since they belong to the old class's layout. Class 0 makes
// the object typed but without attributes, and needs no schema.
void s_user_d_Object::SetType(std::uint8_t kind, std::uint8_t cls) {
  ReleaseAttrs();
  attrs_.clear();
  typed_ = true;
  kind_ = kind;
  cls_ = cls;
  if (cls == 0) return;
  UserSchema& schema = SchemaOf(Database());
  std::optional<std::uint32_t> size = schema.RecordSizeOf(cls);
  if (!size) throw tqb_Error("No class " + std::to_string(cls) + " in the schema of the base");
  length_ = *size;
  buffer_.assign(length_, 0);
  // A negative count would turn into a huge size in the cast, so it is raised to 0 first.
  attrs_.assign(static_cast<std::size_t>(std::max(0, schema.AttrCountOf(cls))), nullptr);
}

// The type is set before the read because the read needs a buffer already sized for the class.
Owned<s_user_d_Object> s_user_d_Object::FromRef(d_Ref& ref) {
  Owned<s_user_d_Object> object = MakeOwned<s_user_d_Object>(ref.Database());
  object->SetType(kinds::UserObject, ref.ObjClassIndex());
  object->LoadById(ref.GetTarget());
  return object;
}

// Makes a second object of the registered class for the same record. It gets the identifier and
// loads itself, so changes made only in this buffer do not reach it. Null when there is no
// database or the class index has no registered class.
Owned<d_Object> s_user_d_Object::AsSchemaObject() {
  d_Database* db = Database();
  const ClassInfo* cls = db != nullptr ? db->ClassOfIndex(cls_) : nullptr;
  if (cls == nullptr) return nullptr;
  Owned<d_Object> object = Own(cls->New(db));
  object->SetOid(Oid());
  object->Load();
  return object;
}

// Positions count from 1. The object is built from the buffer at the first request and kept, so
// later calls return the same pointer; it stays owned by the slot and the caller must not release
// it.
d_Object* s_user_d_Object::GetAttrObject(std::int32_t position) {
  if (cls_ == 0 || position < 1 || position > AttrCount()) return nullptr;
  d_Object*& slot = attrs_[static_cast<std::size_t>(position - 1)];
  if (slot == nullptr)
    slot = SchemaOf(Database()).BuildAttrObject(cls_, position, std::span<const std::uint8_t>(buffer_.data(), length_));
  return slot;
}

// Takes ownership of object in every case: for a position out of range it is released at once.
void s_user_d_Object::SetAttrObject(std::int32_t position, d_Object* object) {
  if (position < 1 || position > AttrCount()) {
    d_Object::Release(object);
    return;
  }
  d_Object*& slot = attrs_[static_cast<std::size_t>(position - 1)];
  d_Object* old = slot;
  slot = object;
  // Without an identifier the object is not tied to a record. Unless it is a typed user object,
  // the next Loaded drops it and it is rebuilt from the buffer.
  if (object != nullptr) object->SetOid(NullOid);
  d_Object::Release(old);
}

// Reads from the buffer, not from an object in the slot. The position is checked before the schema
// is asked for, so a bad one gives an empty Variant instead of an error.
Variant s_user_d_Object::GetAttrValue(std::int32_t position) {
  if (cls_ == 0 || position < 1 || position > AttrCount()) return {};
  return SchemaOf(Database()).ReadAttrValue(cls_, position, std::span<const std::uint8_t>(buffer_.data(), length_));
}

void s_user_d_Object::SetAttrValue(std::int32_t position, const Variant& value) {
  if (cls_ == 0 || position < 1 || position > AttrCount()) return;
  SchemaOf(Database()).WriteAttrValue(cls_, position, std::span<std::uint8_t>(buffer_.data(), length_), value);
}

// Also drops the type, so the next Load works untyped until SetType is called again.
void s_user_d_Object::Clear() {
  user_d_Object::Clear();
  ReleaseAttrs();
  attrs_.clear();
  kind_ = cls_ = 0;
  length_ = 0;
  buffer_.clear();
  typed_ = false;
}

void s_user_d_Object::Load() {
  d_Database* db = &Db();
  if (typed_) {
    if (cls_ == 0) return;
    std::fill(buffer_.begin(), buffer_.end(), 0);
    if (OidIsNull(Oid())) {
      // Bound to nothing: no attribute object may stand for an earlier object's.
      ReleaseAttrs();
      return;
    }
    // A record shorter than its class's (a damaged base) would read its missing fields as zero.
    if (db->GetRecordLength(Oid()) < length_) db->RaiseErrorAt(tqberr::SchemaRecord, Oid());
    db->ReadRecord(this, Oid(), kinds::UserObject, cls_, buffer_.data(), length_);
    Loaded(length_);
    return;
  }
  // Untyped from here on: the record says what it is. One of another kind leaves the buffer and
  // length_ as they were.
  kind_ = db->GetKind(Oid());
  if (kind_ != kinds::UserObject) return;
  cls_ = db->GetClassIndex(Oid());
  const std::uint32_t length = db->GetRecordLength(Oid());
  EnsureBuffer(length);
  // EnsureBuffer never shrinks, so bytes of a longer earlier record could remain. From here
  // length_, not the buffer's size, tells how much is valid.
  std::fill(buffer_.begin(), buffer_.end(), 0);
  length_ = length;
  db->ReadRecord(this, Oid(), kinds::UserObject, cls_, buffer_.data(), length_);
}

// The descriptor's values are handed out even when the read fails, but the identifier is taken
// only on success. The early return leaves the three outputs untouched.
bool s_user_d_Object::ReadStored(TOID id, std::uint8_t& kind, std::uint8_t& cls, std::uint32_t& size) {
  if (!typed_ || cls_ == 0 || OidIsNull(id)) return false;
  d_Database::RecordDescr descr;
  const bool read = Db().ReadRecordWithDescr(id, descr, buffer_.data(), length_);
  kind = descr.kind;
  cls = descr.cls;
  size = descr.size;
  if (!read) return false;
  SetOid(id);
  return true;
}

void s_user_d_Object::Loaded(std::uint32_t size) {
  d_Database* db = &Db();
  if (size < length_) {
    // Cleared before the error is raised, so no bytes of an earlier record stay behind the short
    // one.
    std::fill(buffer_.begin() + size, buffer_.end(), 0);
    db->RaiseErrorAt(tqberr::SchemaRecord, Oid());
  }
  UserSchema* schema = nullptr;
  for (std::int32_t p = 1; p <= AttrCount(); ++p) {
    d_Object*& slot = attrs_[static_cast<std::size_t>(p - 1)];
    if (slot == nullptr) continue;
    // Looked up at the first filled slot, so an object without attribute objects needs no schema
    // here.
    if (schema == nullptr) schema = &SchemaOf(db);
    const TOID bound = RefAt(schema->AttrOffsetOf(cls_, p));
    if (auto* embedded = dynamic_cast<s_user_d_Object*>(slot); embedded != nullptr && embedded->typed_) {
      // An embedded object keeps its type and follows this object's record to its own.
      embedded->LoadById(bound);
    } else if (OidIsAssigned(slot->Oid())) {
      // This attribute object had a record of its own; it is emptied and moved to the identifier
      // the new record holds.
      slot->Clear();
      slot->SetOid(bound);
      slot->Load();
    } else {
      // Rebuilt from the record on demand.
      d_Object* old = slot;
      // The slot is emptied before the release, so a Release that raises leaves no pointer to a
      // released object.
      slot = nullptr;
      d_Object::Release(old);
    }
  }
}

// Writes untyped objects only; for a typed one this does nothing and reports nothing.
void s_user_d_Object::Update() {
  if (typed_ || kind_ != kinds::UserObject) return;
  Db().WriteRecord(this, Oid(), kinds::UserObject, cls_, length_, buffer_.data());
}

void s_user_d_Object::PackRecord(void* buffer) {
  if (length_ > 0) std::memcpy(buffer, buffer_.data(), length_);
}

void s_user_d_Object::UnpackRecord(const void* buffer) {
  if (length_ > 0) std::memcpy(buffer_.data(), buffer, length_);
}

// Growing discards the old contents, so this belongs before a read, never between a read and its
// use.
void s_user_d_Object::EnsureBuffer(std::uint32_t length) {
  if (buffer_.size() < length) buffer_.assign(length, 0);
}

TOID s_user_d_Object::RefAt(std::int32_t offset) const {
  // offset counts from 1 and four bytes must fit: with length_ 8 the last valid offset is 5,
  // covering bytes 5 to 8. The 64-bit sum cannot overflow and avoids comparing signed with
  // unsigned.
  if (offset < 1 || std::int64_t(offset) + 3 > std::int64_t(length_)) return NullOid;
  return GetLE<std::uint32_t>(&buffer_[static_cast<std::size_t>(offset - 1)]);
}

// Same bounds as RefAt; when they fail, the buffer stays unchanged and the result is false.
bool s_user_d_Object::SetRefAt(std::int32_t offset, TOID value) {
  if (offset < 1 || std::int64_t(offset) + 3 > std::int64_t(length_)) return false;
  PutLE<std::uint32_t>(&buffer_[static_cast<std::size_t>(offset - 1)], value);
  return true;
}

}  // namespace tq
