#pragma once
// User objects: stored objects of kind 9 whose class index names a class of the base's own schema.
// The untyped form reads and writes its record as it is stored; the typed form (kind and class index
// given, not read) lays its record out through the base's schema model (UserSchema) and builds its
// attribute objects from it.
#include <cstdint>
#include <vector>

#include <tq/base/collection.h>
#include <tq/base/kinds.h>
#include <tq/base/object.h>
#include <tq/base/variant.h>

namespace tq {

// A structured object with attributes by position.
class struct_d_Object : public d_Object {
  TQ_STORED_CLASS(struct_d_Object)

 public:
  explicit struct_d_Object(d_Database* db) : d_Object(db) {}
  virtual d_Object* GetAttrObject(std::int32_t /*position*/) { return nullptr; }
  virtual Variant GetAttrValue(std::int32_t /*position*/) { return {}; }

 protected:
  ~struct_d_Object() override = default;
};

class user_d_Object : public struct_d_Object {
  TQ_STORED_CLASS(user_d_Object)

 public:
  explicit user_d_Object(d_Database* db) : struct_d_Object(db) {}
  std::uint8_t ObjKind() override { return kinds::UserObject; }

 protected:
  ~user_d_Object() override = default;
};

class s_user_d_Object : public user_d_Object {
  TQ_STORED_CLASS(s_user_d_Object)

 public:
  explicit s_user_d_Object(d_Database* db) : user_d_Object(db) {}

  // Types the object: with a class index, the record is allocated at the class's size and the
  // attribute list made empty (tqb_Error when the schema model has no such class).
  void SetType(std::uint8_t kind, std::uint8_t cls);
  void SetDescr(const d_Class& descr) { SetType(descr.Kind(), descr.ClassIndex()); }
  // A new object typed with kind 9 and the reference's class index, loaded from its target; the
  // caller releases it.
  static Owned<s_user_d_Object> FromRef(d_Ref& ref);
  // An object of the database's class for the class index, loaded; none when there is none.
  Owned<d_Object> AsSchemaObject();

  // Typed objects: the attribute object at a position (1-based), built from the record on first
  // use and kept (borrowed by the caller); none for class index 0 or a position outside the class.
  d_Object* GetAttrObject(std::int32_t position) override;
  // Replaces the kept object (the old one is released; the object is taken over).
  void SetAttrObject(std::int32_t position, d_Object* object);
  Variant GetAttrValue(std::int32_t position) override;
  void SetAttrValue(std::int32_t position, const Variant& value);
  std::int32_t AttrCount() const { return static_cast<std::int32_t>(attrs_.size()); }
  const std::vector<std::uint8_t>& Record() const { return buffer_; }

  void Clear() override;
  // Untyped: reads the stored kind; for kind 9 also the class index and the whole record. Typed:
  // reads the record at the class's size and refreshes the attribute objects built so far.
  void Load() override;
  void LoadById(TOID id) {
    SetOid(id);
    Load();
  }
  // Typed objects: LoadById for the elements of a walk, in one call to the kernel. The stored object
  // is loaded when it is a user object whose class index accept admits (true); otherwise the object
  // is left bound to nothing, as by LoadById(NullOid) (false).
  template <class Accept>
  bool LoadIfAccepted(TOID id, Accept&& accept) {
    std::uint8_t kind = 0, cls = 0;
    std::uint32_t size = 0;
    if (ReadStored(id, kind, cls, size) && kind == kinds::UserObject && accept(cls)) {
      Loaded(size);
      return true;
    }
    LoadById(NullOid);
    return false;
  }
  // Writes the record back; only an untyped object whose stored kind is 9 (a typed one never).
  void Update() override;
  std::uint8_t ObjClassIndex() override { return cls_; }
  std::uint8_t Kind() const { return kind_; }
  bool IsTyped() const { return typed_; }
  std::uint32_t RecordSize() override { return length_; }
  void PackRecord(void* buffer) override;
  void UnpackRecord(const void* buffer) override;
  // Grows the buffer to at least length bytes; the contents are not kept.
  void EnsureBuffer(std::uint32_t length);
  // The 32-bit value at the 1-based byte offset of the record; 0 when the four bytes are not all
  // inside the record (offsets come from the schema stored in the file and may be anything).
  TOID RefAt(std::int32_t offset) const;
  // Writes the 32-bit value at the 1-based offset; false (and nothing written) outside the record.
  bool SetRefAt(std::int32_t offset, TOID value);

 protected:
  ~s_user_d_Object() override;

 private:
  void ReleaseAttrs() noexcept;
  // The two halves of loading a typed object: the record of id read into the buffer with its stored
  // kind, class index and length (false: no record, or an untyped object); then the length checked
  // and the attribute objects made so far brought to the record.
  bool ReadStored(TOID id, std::uint8_t& kind, std::uint8_t& cls, std::uint32_t& size);
  void Loaded(std::uint32_t size);
  std::vector<d_Object*> attrs_;  // position - 1; nullptr until built
  std::uint8_t kind_ = 0;
  std::uint8_t cls_ = 0;
  std::uint32_t length_ = 0;
  std::vector<std::uint8_t> buffer_;
  bool typed_ = false;
};

}  // namespace tq
