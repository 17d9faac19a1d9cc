#pragma once
// Relationship attributes that keep an inverse on the target's side, and the stored reference d_Ref.
#include <cstdint>
#include <string>

#include <tq/base/object.h>
#include <tq/base/small_blocks.h>
#include <tq/base/values.h>

namespace tq {

class d_Class;

// An attribute of a user object that keeps an inverse: the attribute at position InverseAttr of class
// InverseClass (in the schema model) on the target's side holds the owner.
class d_Relationship : public pdf_d_Object {
  TQ_STORED_CLASS(d_Relationship)

 public:
  explicit d_Relationship(d_Database* db) : pdf_d_Object(db) {}
  std::uint8_t ObjClassIndex() override { return 0; }

  void SetOwner(d_Object* owner) { owner_ = owner; }
  d_Object* Owner() const { return owner_; }
  void SetInverse(std::int32_t cls, std::int32_t attr) {
    inverseClass_ = cls;
    inverseAttr_ = attr;
  }
  std::int32_t InverseClass() const { return inverseClass_; }
  std::int32_t InverseAttr() const { return inverseAttr_; }

  // Remove the owner from, or add it to, the inverse attribute of the target; nothing without an
  // inverse or for the null identifier.
  void RemoveInverse(TOID target);
  void AddInverse(TOID target);

 protected:
  ~d_Relationship() override = default;

 private:
  void ChangeInverse(TOID target, bool add);

  d_Object* owner_ = nullptr;
  std::int32_t inverseClass_ = 0;  // 0: no inverse
  std::int32_t inverseAttr_ = 0;
};

class d_Ref : public d_Relationship {
  TQ_STORED_CLASS(d_Ref)

 public:
  explicit d_Ref(d_Database* db) : d_Relationship(db) {}

  // Nearly every stored object holds one or more, made and freed with it: kept in the thread's small
  // blocks.
  TQ_IN_SMALL_BLOCKS

  void Clear() override;
  void SetTarget(TOID id);
  void SetObject(const d_Object* object) { SetTarget(object != nullptr ? object->Oid() : NullOid); }
  void AssignRef(const d_Ref& ref) { SetTarget(ref.target_); }
  // Sets the target without touching inverses (for unpacking records).
  d_Ref& InitTarget(TOID id) {
    target_ = id;
    return *this;
  }
  TOID GetTarget() const { return target_; }
  bool IsNull() const { return OidIsNull(target_); }
  bool IsTarget(TOID id) const { return target_ == id; }
  // The target object, for the caller to release.
  Owned<d_Object> GetObject() const;
  Owned<d_Object> GetObjectAs(const ClassInfo* cls) const;
  const ClassInfo* TargetClass() const;
  void SetTargetType(std::uint8_t kind, std::uint8_t cls) {
    kind_ = kind;
    cls_ = cls;
  }
  void SetTargetClass(const d_Class* cls);

  // The target's kind and class index, read from the base once and cached; 0 for the null target.
  std::uint8_t ObjKind() override;
  std::uint8_t ObjClassIndex() override;
  std::string AsText() override;
  bool IsSame(const odmg::d_Object* other) const override;
  bool IsEqual(d_Object* other) override;
  bool RefersTo(const d_Object* object) const;
  void Reset();

 protected:
  ~d_Ref() override = default;

 private:
  void CacheType() const;

  TOID target_ = NullOid;
  mutable std::uint8_t kind_ = 0;
  mutable std::uint8_t cls_ = 0;
};

}  // namespace tq
