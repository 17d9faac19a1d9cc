#pragma once
// The abstract typed collection: the element class that its owner gives it, the walk, insertion and
// removal that every collection offers, and iterators. The persistent list is the collection that
// stores; query results are the in-memory ones.
#include <cstdint>
#include <string>

#include <tq/base/containers.h>
#include <tq/base/iterator.h>
#include <tq/base/ref.h>
#include <tq/base/schema_access.h>

namespace tq {

class s_user_d_Object;

// The element type of a collection: a kind and a class index (0 and 0 = any element).
class d_Class {
 public:
  d_Class() = default;
  d_Class(std::uint8_t kind, std::uint8_t cls) : kind_(kind), cls_(cls) {}
  void Assign(const d_Class& other) { *this = other; }
  std::uint8_t Kind() const { return kind_; }
  std::uint8_t ClassIndex() const { return cls_; }

 private:
  std::uint8_t kind_ = 0;
  std::uint8_t cls_ = 0;
};

// An element handed out by a walk: either an object the caller must release, or an object the
// collection keeps (a template it reloads for each element), which the caller must not release.
class ElementRef {
 public:
  ElementRef() = default;
  explicit ElementRef(Owned<d_Object> owned) : ptr_(owned.get()), owned_(std::move(owned)) {}
  static ElementRef Borrowed(d_Object* object) {
    ElementRef r;
    r.ptr_ = object;
    return r;
  }
  d_Object* get() const { return ptr_; }
  d_Object* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  bool IsOwned() const { return owned_ != nullptr; }
  // Hands over an owned object (the reference is empty afterwards); nullptr for a borrowed one,
  // which the reference keeps.
  Owned<d_Object> TakeOwned() {
    if (!owned_) return nullptr;
    ptr_ = nullptr;
    return std::move(owned_);
  }

 private:
  d_Object* ptr_ = nullptr;
  Owned<d_Object> owned_;
};

class d_Collection : public d_Relationship {
  TQ_STORED_CLASS(d_Collection)

 public:
  explicit d_Collection(d_Database* db) : d_Relationship(db) {}

  // The element class; a class index other than 0 admits that class and its subclasses.
  void SetElementType(std::uint8_t kind, std::uint8_t cls);
  void SetElementClass(const d_Class& cls) { SetElementType(cls.Kind(), cls.ClassIndex()); }
  std::uint8_t ElementKind() const { return kind_; }
  std::uint8_t ElementClassIndex() const { return cls_; }
  const ClassSet& AdmissibleClasses() const { return classes_; }
  // The element descriptor, or nullptr before SetElementType.
  const d_Class* Descriptor() const { return descriptor_.get(); }
  // A user object typed with the descriptor (made for a typed collection when the base has a
  // schema model; kept by the collection), or nullptr.
  s_user_d_Object* Template() const { return template_; }

  virtual void First() = 0;
  virtual bool MoreElements() = 0;
  virtual ElementRef NextElement() = 0;
  virtual Owned<d_Object> NextElementOfClass(const ClassInfo* cls) = 0;
  virtual Owned<d_Ref> NextRef() { return nullptr; }
  virtual void InsertElement(d_Object* object) = 0;
  virtual void InsertOID(TOID id);
  virtual void InsertRef(const d_Ref& ref) { InsertOID(ref.GetTarget()); }
  virtual std::int32_t Cardinality() = 0;
  virtual bool IsOrdered() const = 0;
  virtual bool AllowsDuplicates() const = 0;
  virtual bool ContainsElement(d_Object* object) = 0;
  virtual void RemoveElement(d_Object* object) = 0;
  virtual IteratorPtr CreateIterator(bool stable) = 0;
  virtual IteratorPtr NewIterator(bool stable) = 0;

  void InsertAny(d_Object* object) { InsertElement(object); }
  // Inserts every element of the other collection.
  void AppendFrom(d_Collection& other);
  bool IsEmpty() { return Cardinality() == 0; }
  // "set[" cardinality "]"
  std::string AsText() override;
  // Equal cardinalities and equal elements pair by pair; two empty collections are not equal.
  bool IsEqual(d_Object* other) override;

  // Condition selections, run by the installed query processor (<tq/base/oql_query.h>; NotAvailable
  // without one). The condition is one Boolean expression over the attributes of the element class.
  // The elements for which it holds, in a new result collection; true when there is at least one.
  bool Query(const std::string& condition, Owned<d_Collection>& result);
  // The one element for which the condition holds (the caller releases it), none when none does;
  // more than one raises InvalidOQL with the condition as message.
  Owned<d_Object> SelectElement(const std::string& condition);
  // A stable iterator over the selection; it keeps the result alive.
  IteratorPtr Select(const std::string& condition);
  bool ExistsElement(const std::string& condition);

 protected:
  ~d_Collection() override;

 private:
  void DropTemplate() noexcept;
  s_user_d_Object* template_ = nullptr;
  std::uint8_t kind_ = 0;
  std::uint8_t cls_ = 0;
  ClassSet classes_;
  std::unique_ptr<d_Class> descriptor_;
};

// Empties list (forgetting its items, not disposing of them) and adds, in order, every element that
// the walk of collection (First, MoreElements, NextElement) delivers; an element that does not load
// (none) is left out. The list holds what it is given and is disposed of with FreeItems. An element
// that the collection keeps itself (a typed collection's template, reloaded for each element) is
// added as an object of its own, fetched for its identifier with the template's class, since the
// template stays the collection's and holds only the element read last.
void FillFromCollection(TtqList& list, d_Collection& collection);

}  // namespace tq
