#pragma once
// Query results: in-memory collections, copies of stored user objects and structure values. None of
// them is ever written to the base. A query never keeps the template object through which a typed
// stored list delivers its elements: a stored user object put into a result is copied.
//
// Ownership: a result collection, a copied user object and a structure hold what they are given
// (they become its holder, so a Release by anyone else leaves it alive) and release it once when
// they are freed, however often it was inserted. An object that another container already holds is
// inserted as a copy of its own, so no object is ever released twice or left dangling.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <tq/base/collection.h>
#include <tq/base/user_object.h>

namespace tq {

class v_d_CollectionIterator;

class v_d_Collection : public d_Collection {
  TQ_STORED_CLASS(v_d_Collection)

 public:
  explicit v_d_Collection(d_Database* db);

  void First() override { position_ = 0; }
  bool MoreElements() override { return position_ < Count(); }
  // The element at the cursor (kept by the collection; none past the end); the cursor moves on.
  ElementRef NextElement() override;
  // The next element when it is exactly of that class (kept by the collection, so releasing it
  // does nothing); otherwise the object with its identifier fetched from the base as that class.
  Owned<d_Object> NextElementOfClass(const ClassInfo* cls) override;
  Owned<d_Ref> NextRef() override;
  void InsertElement(d_Object* object) override;
  std::int32_t Cardinality() override { return Count(); }
  bool IsOrdered() const override { return true; }
  bool AllowsDuplicates() const override { return true; }
  bool ContainsElement(d_Object* object) override;
  void RemoveElement(d_Object* object) override;
  IteratorPtr CreateIterator(bool stable) override { return NewIterator(stable); }
  // The iterator must not outlive the collection.
  IteratorPtr NewIterator(bool stable) override;
  // The target collection receives every element (as copies of its own).
  void CopyTo(d_Object* target) override;

  // Takes the element at the index out of the list and hands it to the caller (a copy of its own
  // when it also stands at another position).
  Owned<d_Object> TakeAt(std::int32_t index);

  std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
  std::int32_t Position() const { return position_; }
  d_Object* At(std::int32_t index) const { return ItemAt(static_cast<std::size_t>(index)); }
  const std::vector<d_Object*>& Items() const {
    MakeAll();
    return items_;
  }

 protected:
  ~v_d_Collection() override;

 private:
  friend class v_d_CollectionIterator;
  // A copy of a stored user object that nobody has asked for yet: what the copy is made of when it
  // is (a query hands out many that are only counted). Its record lies in pendingBytes_.
  struct PendingCopy {
    TOID id = NullOid;
    std::uint8_t cls = 0;
    std::int32_t count = 0;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
  };
  void AddPendingCopy(s_user_d_Object& stored);
  // The element at the index (at() bounds), its copy made when it is pending.
  d_Object* ItemAt(std::size_t index) const;
  // Makes every pending copy: before anything that moves, removes or compares elements.
  void MakeAll() const;
  // The object as it is kept: itself, held by the collection, or a copy when another holds it.
  d_Object* Adopt(d_Object* object);
  // Releases an element no longer listed that the collection holds.
  void Drop(d_Object* object) noexcept;
  std::int32_t IndexOf(d_Object* object) const;

  // A pending copy stands as nullptr in items_ (no element is ever null); pending_ runs beside
  // items_ while any copy is pending and is empty otherwise. Making a copy changes no element's
  // value, so it is done also where the collection is read as const.
  mutable std::vector<d_Object*> items_;
  mutable std::vector<PendingCopy> pending_;
  mutable std::vector<std::uint8_t> pendingBytes_;
  mutable std::size_t pendingCount_ = 0;
  std::int32_t position_ = 0;
  // Set once an element stands at more than one position.
  bool repeats_ = false;
};

// An iterator over a result collection; a stable one walks its own copy of the list taken when it
// was made. Positions count from 0.
class v_d_CollectionIterator : public IIterator {
 public:
  v_d_CollectionIterator(v_d_Collection* collection, bool stable);

  bool is_stable() const override { return stable_; }
  bool at_end() const override { return position_ >= Size(); }
  void reset() override { position_ = 0; }
  // The element (kept by the collection, so releasing it does nothing); NotMoreElements outside.
  Owned<d_Object> get_element() override;
  void next_position() override;
  void replace_element(d_Object* object) override;
  bool at_beginning() const override { return position_ < 0; }
  void previous_position() override;

 private:
  std::int32_t Size() const;
  const std::vector<d_Object*>& List() const { return stable_ ? copy_ : collection_->Items(); }
  v_d_Collection* collection_;
  bool stable_;
  std::vector<d_Object*> copy_;
};

// An in-memory copy of a stored user object: its class index, its identifier, its record as it was
// read, and one attribute object per attribute of its class (position 0 stays empty), each made
// from that record when it is first asked for and kept from then on: a query hands out thousands of
// copies that nobody reads, and a caller that changes an attribute object changes this copy only.
// What the record only names (a long string, a memo, a list's elements) is read when the attribute
// object is made.
class v_user_d_Object : public user_d_Object {
  TQ_STORED_CLASS(v_user_d_Object)

 public:
  explicit v_user_d_Object(d_Database* db);

  void CopyFrom(s_user_d_Object& stored);
  // Nothing when the base reports class index 0 for the identifier.
  void LoadById(TOID id);

  std::uint8_t ObjClassIndex() override { return cls_; }
  void Update() override {}
  void Insert() override {}
  void Delete() override {}
  d_Object* GetAttrObject(std::int32_t position) override;
  Variant GetAttrValue(std::int32_t position) override;
  // A new copy of the reference's target (the caller releases it).
  Owned<v_user_d_Object> ObjectOfRef(d_Ref& ref);
  // The target (a copied user object) takes the class index, the identifier and copies of the
  // attribute objects.
  void CopyTo(d_Object* target) override;
  // "<identifier> <class> (a: 1,b: 2)"
  std::string AsText() override;
  std::int32_t AttrCount() const { return count_; }

 protected:
  ~v_user_d_Object() override;

 private:
  friend class v_d_Collection;
  void ReleaseAttrs() noexcept;
  // The copy of the object id of class cls with count attributes and that record.
  void Assign(std::uint8_t cls, TOID id, std::int32_t count, std::span<const std::uint8_t> record);
  // The attribute object at the position, made from the record (the caller holds it).
  Owned<d_Object> BuildAttr(std::int32_t position);
  std::uint8_t cls_ = 0;
  std::int32_t count_ = 0;
  std::vector<std::uint8_t> record_;
  // By position (0 stays empty; both empty until an attribute object is first asked for): the
  // attribute objects made so far, and which positions are made.
  std::vector<d_Object*> attrs_;
  std::vector<bool> built_;
};

// A structure value of a query (kind 27): named attribute objects in order; its class index is that
// of its registered structure class.
class v_d_Struct : public struct_d_Object {
  TQ_STORED_CLASS(v_d_Struct)

 public:
  v_d_Struct(d_Database* db, std::uint8_t cls);

  std::uint8_t ObjKind() override { return 27; }
  std::uint8_t ObjClassIndex() override { return cls_; }
  // A stored value or other persistent object is added as a copy of its own (the caller keeps the
  // original); a copied user object is taken over. Raises ToqlError for a name already present and
  // for any other object.
  void AddAttr(const std::string& name, d_Object* object);
  d_Object* GetAttrObject(std::int32_t position) override;
  Variant GetAttrValue(std::int32_t position) override;
  Owned<v_user_d_Object> ObjectOfRef(d_Ref& ref);
  std::int32_t AttrCount() const { return static_cast<std::int32_t>(attrs_.size()) - 1; }
  const std::string& AttrName(std::int32_t position) const { return names_.at(static_cast<std::size_t>(position)); }
  // "struct (n: 1, m: 2)"
  std::string AsText() override;
  // Every attribute equal to the other's at the same position; a structure without attributes is
  // equal to nothing.
  bool IsEqual(d_Object* other) override;

 protected:
  ~v_d_Struct() override;

 private:
  std::uint8_t cls_;
  std::vector<std::string> names_{""};
  std::vector<d_Object*> attrs_{nullptr};
};

// How many result collections, copied user objects and structures exist now (what a caller can
// compare around a query to see that it kept nothing).
std::size_t LiveQueryObjects();

// The value of an attribute object as a query reads it: a stored value's value, another object's
// identifier, none for no object.
Variant AttrObjectValue(d_Object* object);

}  // namespace tq
