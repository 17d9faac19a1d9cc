/*
 * Holds references from one stored object to another and keeps the opposite side in step. When an
 * inverse class is set, changing the target of a d_Ref goes through ChangeInverse, which loads the
 * other object and edits its list or single reference. The kind and class index of the target are
 * cached on first need and dropped when the target changes.
 */
#include <tq/base/ref.h>

#include <tq/base/collection.h>
#include <tq/base/database.h>
#include <tq/base/list.h>
#include <tq/base/schema_access.h>
#include <tq/base/user_object.h>

namespace tq {

TQ_DEFINE_STORED_CLASS(d_Relationship, pdf_d_Object, 0)
TQ_DEFINE_STORED_CLASS(d_Ref, d_Relationship, 0)

namespace {
// The type codes that ChangeInverse tells apart; an inverse attribute with another code is left as
// it is.
inline constexpr std::int32_t ListOfRefs = 19;
inline constexpr std::int32_t SingleRef = 21;
}  // namespace

// ---------------------------------------------------------------------------------------------
// d_Relationship

void d_Relationship::RemoveInverse(TOID target) { ChangeInverse(target, false); }
void d_Relationship::AddInverse(TOID target) { ChangeInverse(target, true); }

void d_Relationship::ChangeInverse(TOID target, bool add) {
  // A null target has no other side, so callers may pass the old or new id without a test of their
  // own.
  if (inverseClass_ == 0 || OidIsNull(target)) return;
  d_Database* db = &Db();
  SchemaAccess* schema = SchemaAccessFor(*db);
  const std::optional<InverseAttribute> attr =
      schema != nullptr ? schema->InverseAttributeOf(*db, inverseClass_, inverseAttr_) : std::nullopt;
  if (!attr)
    throw tqb_Error("No inverse attribute " + std::to_string(inverseAttr_) + " of class " +
                    std::to_string(inverseClass_));
  Owned<s_user_d_Object> other = MakeOwned<s_user_d_Object>(db);
  other->LoadById(target);
  // Without an owner the id is null: nothing is inserted into a list, and a single reference is
  // set to null.
  const TOID owner = owner_ != nullptr ? owner_->Oid() : NullOid;
  if (attr->typeCode == ListOfRefs) {
    Owned<d_Object> o = Own(db->FetchObject(other->RefAt(attr->offset)));
    auto* list = dynamic_cast<d_List*>(o.get());
    if (list == nullptr) return;
    // An owner is inserted only when IndexOfOID gives 0, so adding does not repeat one that the
    // list already reports.
    if (!add)
      list->RemoveOID(owner);
    else if (owner_ != nullptr && list->IndexOfOID(owner) == 0)
      list->InsertElement(owner_);
  } else if (attr->typeCode == SingleRef) {
    // Update runs only when SetRefAt returns true.
    if (other->SetRefAt(attr->offset, add ? owner : NullOid)) other->Update();
  }
}

// ---------------------------------------------------------------------------------------------
// d_Ref

void d_Ref::Clear() {
  d_Relationship::Clear();
  target_ = NullOid;
  kind_ = cls_ = 0;
}

void d_Ref::SetTarget(TOID id) {
  // The old target must be unlinked while target_ still names it; the new one is linked after the
  // change.
  if (InverseClass() != 0) RemoveInverse(target_);
  // Setting the same id again keeps the cached type, which still fits.
  if (id != target_) kind_ = cls_ = 0;
  target_ = id;
  if (InverseClass() != 0) AddInverse(id);
}

Owned<d_Object> d_Ref::GetObject() const { return Own(Db().FetchObject(target_)); }

Owned<d_Object> d_Ref::GetObjectAs(const ClassInfo* cls) const {
  // A user object of the base's schema is made afresh, typed with the cached kind and class index
  // (never shared through the object space).
  if (cls == &s_user_d_Object::StaticClass()) {
    Owned<s_user_d_Object> user = MakeOwned<s_user_d_Object>(&Db());
    // Must come before SetType, which reads the two cached fields.
    CacheType();
    user->SetType(kind_, cls_);
    user->LoadById(target_);
    return Owned<d_Object>(user.release());
  }
  return Own(Db().FetchObjectAs(target_, cls));
}

const ClassInfo* d_Ref::TargetClass() const { return Db().ClassOfOid(target_); }

void d_Ref::SetTargetClass(const d_Class* cls) {
  if (cls != nullptr)
    SetTargetType(cls->Kind(), cls->ClassIndex());
  else
    SetTargetType(0, 0);
}

void d_Ref::CacheType() const {
  // A null target never reaches the base.
  if (kind_ != 0 || OidIsNull(target_)) return;
  kind_ = Db().GetKind(target_);
  cls_ = Db().GetClassIndex(target_);
}

std::uint8_t d_Ref::ObjKind() {
  CacheType();
  return kind_;
}

std::uint8_t d_Ref::ObjClassIndex() {
  CacheType();
  return cls_;
}

std::string d_Ref::AsText() { return "-->" + OidToStr(target_); }

bool d_Ref::IsSame(const odmg::d_Object* other) const {
  const auto* ref = dynamic_cast<const d_Ref*>(other);
  // Only the target ids count, not the owners or inverse settings. A null other fails the cast and
  // gives false.
  return ref != nullptr && ref->target_ == target_;
}

bool d_Ref::IsEqual(d_Object* other) { return IsSame(other); }

bool d_Ref::RefersTo(const d_Object* object) const {
  // A reference passed as object is refused, even if it points to the same target: the question is
  // about the object itself.
  if (object == nullptr || dynamic_cast<const d_Ref*>(object) != nullptr) return false;
  return object->Oid() == target_;
}

void d_Ref::Reset() {
  // Unlinks the owner from the other side first, since the target id is needed for that.
  if (InverseClass() != 0) RemoveInverse(target_);
  target_ = NullOid;
  kind_ = cls_ = 0;
}

}  // namespace tq
