#pragma once
// User objects: stored objects of kind 9 whose class index names a class of the base's own schema.
// Here the untyped form only, which reads and writes its record as it is stored; the typed form,
// whose attributes are built through the schema model, comes with that model.
#include <cstdint>
#include <vector>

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

  void Clear() override;
  // Reads the stored kind; for kind 9 also the class index and the whole record.
  void Load() override;
  void LoadById(TOID id) {
    SetOid(id);
    Load();
  }
  // Writes the record back; only an untyped object whose stored kind is 9.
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
  ~s_user_d_Object() override = default;

 private:
  std::uint8_t kind_ = 0;
  std::uint8_t cls_ = 0;
  std::uint32_t length_ = 0;
  std::vector<std::uint8_t> buffer_;
  bool typed_ = false;
};

}  // namespace tq
