// Query results: result collections and their iterators, copied user objects and structure values.
#include <tq/lang/query_results.h>

#include <algorithm>
#include <atomic>
#include <optional>

#include <tq/base/database.h>
#include <tq/base/exceptions.h>
#include <tq/base/kinds.h>
#include <tq/base/values.h>
#include <tq/lang/schema_model.h>

namespace tq {

// Holds what a query has selected in memory, detached from the stored objects that the query walks
// and reuses for each next element. A stored user object inserted into a result is kept first as
// raw record bytes; it becomes an object when its position is first read, and that object in turn
// makes its attributes from the record when they are first asked for. Ownership runs through the
// holder: a container marks what it adopts or copies, releases only objects that still name it as
// holder, and copies an object that already belongs elsewhere. Positions of attributes count from
// 1, so slot 0 of the attribute lists is never handed out.
TQ_DEFINE_STORED_CLASS(v_d_Collection, d_Collection, 0)
TQ_DEFINE_STORED_CLASS(v_user_d_Object, user_d_Object, 0)
// A structure is made with its class index, never by the virtual constructor: a structure that
// another container holds cannot be inserted as a copy (ToqlError).
TQ_DEFINE_ABSTRACT_CLASS(v_d_Struct, struct_d_Object, 0)

namespace {

// Counts result collections, user object copies and structures alive, and also the copies a
// collection still keeps as bytes. Constructors and destructors must stay paired with it, and
// turning bytes into an object must leave the total unchanged.
std::atomic<std::size_t> g_liveQueryObjects{0};

// Makes container the holder of object: a Release by anyone else then leaves it alive.
void Hold(d_Object* container, d_Object* object) { object->SetHolder(container); }

// Releases an object that container holds (nothing for one it does not hold).
void ReleaseHeld(d_Object* container, d_Object* object) noexcept {
  // The holder test lets a caller pass null slots and objects that now belong to another container
  // without freeing them.
  if (object == nullptr || object->Holder() != container) return;
  // The holder goes first, because a release leaves a held object alive.
  object->SetHolder(nullptr);
  // Destructors and other noexcept methods come through here, so an exception from the release
  // must not get out.
  try {
    d_Object::Release(object);
  } catch (...) {}
}

// A copy of object of its own class for its database, or nullptr when the class has no constructor.
d_Object* CopyOf(d_Object* object) {
  const ClassInfo* cls = object->Class();
  if (cls->create == nullptr) return nullptr;
  // Owned frees the half-made copy if CopyTo throws; the caller gets a bare pointer and has to
  // give it a holder or an owner.
  Owned<d_Object> copy = Own(cls->New(object->Database()));
  object->CopyTo(copy.get());
  return copy.release();
}

// What a copy of a stored user object of class cls keeps: its record padded to the class's size, and
// the class's attribute count; false without the base's schema model (the copy keeps neither).
bool CopyLayout(d_Database* db, std::uint8_t cls, std::optional<std::uint32_t>& size, std::int32_t& count) {
  UserSchema* schema = db != nullptr ? db->GetUserSchema() : nullptr;
  if (schema == nullptr) return false;
  size = schema->RecordSizeOf(cls);
  // A negative count from the schema becomes 0, so the position checks and the count_ + 1 sizing
  // of the attribute lists hold.
  count = std::max(0, schema->AttrCountOf(cls));
  return true;
}

std::string ClassNameOf(d_Database* db, std::uint8_t cls) {
  if (db == nullptr) return {};
  UserSchema* schema = db->GetUserSchema();
  TtqbClass* c = schema != nullptr ? schema->Project()->Class(cls) : nullptr;
  return c != nullptr ? c->Name : std::string();
}

}  // namespace

// An object that is no plain value is represented by its object id, narrowed to 32 bits; a null
// object gives an empty Variant.
Variant AttrObjectValue(d_Object* object) {
  if (object == nullptr) return {};
  if (auto* value = dynamic_cast<d_Value*>(object)) return value->GetVariant();
  return Variant(static_cast<std::int32_t>(object->Oid()));
}

// --- v_d_Collection --------------------------------------------------------------------------------

std::size_t LiveQueryObjects() { return g_liveQueryObjects.load(); }

v_d_Collection::v_d_Collection(d_Database* db) : d_Collection(db) {
  SetFreeOnRelease(false);
  ++g_liveQueryObjects;
}

v_d_Collection::~v_d_Collection() {
  // One for the collection itself plus the copies never turned into objects; those that were made
  // count themselves down in their own destructors. With 2 of 5 copies still pending, 3 are taken
  // off here.
  g_liveQueryObjects -= 1 + pendingCount_;
  std::vector<d_Object*> items = std::move(items_);
  // Each distinct element once: the same object may stand at several positions (only once it was
  // adopted a second time).
  if (repeats_) {
    // Without this, the second visit to a repeated element would read the holder of an object
    // already freed. Sorting brings equal pointers together for unique; the order of release does
    // not matter.
    std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
  }
  for (d_Object* item : items) ReleaseHeld(this, item);
}

// Returns the pointer to store, which may differ from the one passed. An object already held here
// is shared between positions, a free one is taken over as it is, and one that belongs to another
// holder or container is copied. A class that cannot be copied raises ToqlError before the list
// has changed.
d_Object* v_d_Collection::Adopt(d_Object* object) {
  if (object->Holder() == this) {
    repeats_ = true;
    return object;
  }
  if (object->Holder() != nullptr || object->Container() != nullptr) {
    d_Object* copy = CopyOf(object);
    if (copy == nullptr) throw ToqlError(std::string("v_d_Collection: cannot copy ") + object->Class()->name);
    Hold(this, copy);
    return copy;
  }
  Hold(this, object);
  return object;
}

void v_d_Collection::Drop(d_Object* object) noexcept {
  // Call this after the position has been erased or overwritten: the object is released only when
  // no other position still shows it.
  if (IndexOf(object) < 0) ReleaseHeld(this, object);
}

// Compares pointers, not object ids, and gives the first position or -1. A position whose copy is
// still pending holds nullptr and so matches no real object.
std::int32_t v_d_Collection::IndexOf(d_Object* object) const {
  auto it = std::find(items_.begin(), items_.end(), object);
  return it == items_.end() ? -1 : static_cast<std::int32_t>(it - items_.begin());
}

// Keeps the record in one shared byte buffer instead of making an object for each selected
// element, so a result that is only counted or partly read stays cheap. The bytes are taken now
// because the stored object may be bound to another element right after this call.
void v_d_Collection::AddPendingCopy(s_user_d_Object& stored) {
  PendingCopy p;
  p.id = stored.Oid();
  p.cls = stored.ObjClassIndex();
  std::optional<std::uint32_t> size;
  const std::vector<std::uint8_t>& record = stored.Record();
  p.offset = static_cast<std::uint32_t>(pendingBytes_.size());
  if (CopyLayout(Database(), p.cls, size, p.count)) {
    pendingBytes_.insert(pendingBytes_.end(), record.begin(), record.end());
    // A record shorter than its class is filled up with zeros, so attributes beyond its end read
    // zero bytes. With offset 40, a record of 12 bytes and a class size of 20, the buffer grows
    // from 52 to 60 and p.size becomes 20. A longer record is kept whole.
    if (size && record.size() < *size) pendingBytes_.resize(p.offset + *size, 0);
  }
  p.size = static_cast<std::uint32_t>(pendingBytes_.size()) - p.offset;
  // pending_ runs parallel to items_ while copies are pending. If objects were inserted before the
  // first pending copy, empty entries are added for them: with 3 items already there, the new copy
  // lands at index 3 in both lists.
  if (pending_.size() < items_.size()) pending_.resize(items_.size());
  pending_.push_back(p);
  items_.push_back(nullptr);
  ++pendingCount_;
  ++g_liveQueryObjects;  // the copy exists, only not yet as an object
}

// Makes the object of a pending position on first access and returns the same object from then on.
// It does so even through a const collection, so a plain read can change the lists. An index
// outside the list throws from at().
d_Object* v_d_Collection::ItemAt(std::size_t index) const {
  d_Object*& item = items_.at(index);
  if (item != nullptr) return item;
  const PendingCopy& p = pending_[index];
  auto* self = const_cast<v_d_Collection*>(this);
  Owned<v_user_d_Object> copy = MakeOwned<v_user_d_Object>(self->Database());
  copy->Assign(p.cls, p.id, p.count, std::span<const std::uint8_t>(pendingBytes_.data() + p.offset, p.size));
  // The constructor has just added one for a copy already counted while pending. Coming after
  // Assign, this leaves the total right if Assign throws, since the position then stays pending.
  --g_liveQueryObjects;  // counted once, now as the object
  Hold(self, copy.get());
  item = copy.release();
  // The buffer is dropped only when the last copy is made, because the other entries point into it
  // by offset. The reference p must not be used after this.
  if (--pendingCount_ == 0) {
    pending_.clear();
    pendingBytes_.clear();
  }
  return item;
}

void v_d_Collection::MakeAll() const {
  // Stops as soon as nothing is pending. Methods that erase or compare elements call it first: an
  // erase would shift items_ against pending_, and a null slot has no id to compare.
  for (std::size_t i = 0; pendingCount_ > 0 && i < items_.size(); ++i) ItemAt(i);
}

ElementRef v_d_Collection::NextElement() {
  // The position moves on even past the end, where the result is an empty reference. The element
  // is borrowed and stays with the collection.
  d_Object* element = position_ >= 0 && position_ < Count() ? ItemAt(static_cast<std::size_t>(position_)) : nullptr;
  ++position_;
  return ElementRef::Borrowed(element);
}

Owned<d_Object> v_d_Collection::NextElementOfClass(const ClassInfo* cls) {
  ElementRef next = NextElement();
  if (!next) return nullptr;
  // The class must match exactly; an element of a derived class is fetched again from the database
  // by its id as cls.
  if (next->Class() == cls) return Own(next.get());  // held here: the caller's release keeps it
  if (Database() == nullptr || cls == nullptr) return nullptr;
  return Own(Database()->FetchObjectAs(next->Oid(), cls));
}

Owned<d_Ref> v_d_Collection::NextRef() {
  ElementRef next = NextElement();
  if (!next) return nullptr;
  Owned<d_Ref> ref = MakeOwned<d_Ref>(Database());
  ref->SetTargetType(ElementKind(), ElementClassIndex());
  // The reference carries the element's id and the element type of the collection, not the type of
  // the element itself.
  ref->InitTarget(next->Oid());
  return ref;
}

void v_d_Collection::InsertElement(d_Object* object) {
  if (object == nullptr) return;
  d_Object* added = nullptr;
  // The class values answer these by a few pointer steps: a query inserts every element it selects.
  auto* collection = ClassCast<d_Collection>(object);
  // This test must come before the others, which would adopt the walk's own object or copy it at
  // once.
  if (auto* stored = ClassCast<s_user_d_Object>(object)) {
    // The copy is made when it is first asked for.
    AddPendingCopy(*stored);
    return;
  }
  // A stored collection becomes an in-memory one, filled through InsertElement so that nested
  // elements follow the same rules. Walking it moves the source's own cursor. A collection that is
  // already in memory goes on to the branches below.
  if (collection != nullptr && ClassCast<v_d_Collection>(object) == nullptr) {
    Owned<v_d_Collection> copy = MakeOwned<v_d_Collection>(Database());
    copy->SetElementType(collection->ElementKind(), collection->ElementClassIndex());
    collection->First();
    while (collection->MoreElements()) {
      ElementRef e = collection->NextElement();
      if (!e) continue;
      // A typed stored list hands out its template: copy what it holds now.
      if (e.IsOwned()) {
        Owned<d_Object> own = e.TakeOwned();
        copy->InsertElement(own.release());
      } else {
        copy->InsertElement(e.get());
      }
    }
    added = copy.release();
    Hold(this, added);
  } else if (ClassCast<v_d_Struct>(object) != nullptr || ClassCast<v_user_d_Object>(object) != nullptr ||
             ClassCast<d_Array>(object) != nullptr || ClassCast<d_Ref>(object) != nullptr ||
             object->ObjClassIndex() != 0) {
    added = Adopt(object);
  } else {
    // A plain stored value: a copy of its own, so the same stored string inserted twice gives two.
    d_Object* copy = CopyOf(object);
    if (copy == nullptr) throw ToqlError(std::string("v_d_Collection: cannot copy ") + object->Class()->name);
    added = copy;
    Hold(this, added);
  }
  items_.push_back(added);
  // Keeps pending_ in step with items_ while copies are pending; an empty pending_ needs no entry.
  if (!pending_.empty()) pending_.emplace_back();
}

Owned<d_Object> v_d_Collection::TakeAt(std::int32_t index) {
  MakeAll();
  d_Object* taken = items_.at(static_cast<std::size_t>(index));
  items_.erase(items_.begin() + index);
  // If the element still stands at another position, the caller gets a copy and the collection
  // keeps the original; otherwise ownership passes to the caller and the holder is cleared, so
  // that the caller's release frees it.
  if (IndexOf(taken) >= 0) {
    d_Object* copy = CopyOf(taken);
    if (copy == nullptr) throw ToqlError(std::string("v_d_Collection: cannot copy ") + taken->Class()->name);
    return Own(copy);
  }
  if (taken->Holder() == this) taken->SetHolder(nullptr);
  return Own(taken);
}

bool v_d_Collection::ContainsElement(d_Object* object) {
  if (object == nullptr) return false;
  MakeAll();
  for (d_Object* item : items_) {
    // Objects with an id match by id, so a different copy of the same stored object counts as
    // contained. Objects without one match only by identity, not by equal value.
    if (OidIsNull(object->Oid()) ? item == object : item->Oid() == object->Oid()) return true;
  }
  return false;
}

void v_d_Collection::RemoveElement(d_Object* object) {
  if (object == nullptr) return;
  MakeAll();
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    // Only the first match goes; further elements with the same id stay.
    if (OidIsNull(object->Oid()) ? *it == object : (*it)->Oid() == object->Oid()) {
      d_Object* removed = *it;
      items_.erase(it);
      Drop(removed);
      return;
    }
  }
}

IteratorPtr v_d_Collection::NewIterator(bool stable) { return std::make_unique<v_d_CollectionIterator>(this, stable); }

void v_d_Collection::CopyTo(d_Object* target) {
  auto* other = dynamic_cast<v_d_Collection*>(target);
  if (other == nullptr || other == this) return;
  other->SetElementType(ElementKind(), ElementClassIndex());
  // Elements are added after those the target already has. Objects held here are copied on
  // insertion, so the two collections share none.
  for (d_Object* item : Items()) other->InsertElement(item);
}

// --- v_d_CollectionIterator ------------------------------------------------------------------------

v_d_CollectionIterator::v_d_CollectionIterator(v_d_Collection* collection, bool stable)
    : collection_(collection), stable_(stable) {
  // A stable iterator walks its own list of pointers, so later insertions do not show up in it;
  // the elements themselves are not copied.
  if (stable_) copy_ = collection->Items();
  position_ = 0;
}

std::int32_t v_d_CollectionIterator::Size() const { return static_cast<std::int32_t>(List().size()); }

Owned<d_Object> v_d_CollectionIterator::get_element() {
  if (position_ < 0 || position_ >= Size()) throw NotMoreElements("v_d_CollectionIterator: no element");
  // The element has a holder, so the caller's Owned gives it back without freeing it.
  return Own(List()[static_cast<std::size_t>(position_)]);
}

void v_d_CollectionIterator::next_position() {
  // Stepping from the last element to the end is allowed; only a further step throws.
  if (position_ >= Size()) throw NotMoreElements("v_d_CollectionIterator: at the end");
  ++position_;
}

void v_d_CollectionIterator::replace_element(d_Object* object) {
  if (stable_) throw InvalidCollectionType("v_d_CollectionIterator: a stable iterator replaces nothing");
  if (position_ < 0 || position_ >= Size()) throw NotMoreElements("v_d_CollectionIterator: no element");
  collection_->MakeAll();
  std::vector<d_Object*>& items = collection_->items_;
  d_Object* old = items[static_cast<std::size_t>(position_)];
  if (object == nullptr) {
    // The position now shows the element that followed the erased one, so a loop that removes
    // elements must not step on after it.
    items.erase(items.begin() + position_);
  } else {
    items[static_cast<std::size_t>(position_)] = collection_->Adopt(object);
  }
  // Last, because Drop looks for other positions that still show the old object, including the
  // case where it was replaced by itself.
  collection_->Drop(old);
}

void v_d_CollectionIterator::previous_position() {
  // Works only from an element, so not from the end. From the first element the position becomes
  // -1, where get_element throws and next_position leads back to the first.
  if (position_ < 0 || position_ >= Size()) throw NotMoreElements("v_d_CollectionIterator: no element");
  --position_;
}

// --- v_user_d_Object -------------------------------------------------------------------------------

v_user_d_Object::v_user_d_Object(d_Database* db) : user_d_Object(db) {
  SetFreeOnRelease(false);
  ++g_liveQueryObjects;
}

v_user_d_Object::~v_user_d_Object() {
  --g_liveQueryObjects;
  ReleaseAttrs();
}

// Also sets the attribute count to 0, so callers must set count_ after this call, not before.
void v_user_d_Object::ReleaseAttrs() noexcept {
  for (d_Object*& a : attrs_) {
    ReleaseHeld(this, a);
    a = nullptr;
  }
  attrs_.clear();
  built_.clear();
  count_ = 0;
}

void v_user_d_Object::CopyFrom(s_user_d_Object& stored) {
  ReleaseAttrs();
  cls_ = stored.ObjClassIndex();
  SetOid(stored.Oid());
  record_.clear();
  std::optional<std::uint32_t> size;
  // Without a schema the copy keeps its class and id, but its record is empty and it shows no
  // attributes.
  if (!CopyLayout(Database(), cls_, size, count_)) return;
  record_ = stored.Record();
  if (size && record_.size() < *size) record_.resize(*size, 0);
}

void v_user_d_Object::Assign(std::uint8_t cls, TOID id, std::int32_t count, std::span<const std::uint8_t> record) {
  ReleaseAttrs();
  cls_ = cls;
  SetOid(id);
  // The bytes are copied, so the source buffer may be cleared afterwards, as ItemAt does. They
  // must already be padded to the class's size.
  record_.assign(record.begin(), record.end());
  count_ = count;
}

Owned<d_Object> v_user_d_Object::BuildAttr(std::int32_t position) {
  UserSchema* schema = Database() != nullptr ? Database()->GetUserSchema() : nullptr;
  if (schema == nullptr) return nullptr;
  Owned<d_Object> built = Own(schema->BuildAttrObject(cls_, position, record_));
  d_Object* kept = built.get();
  // A collection with an id of its own is turned into an in-memory collection of references, so
  // the result holds no elements of the stored one. A collection without an id stays as built.
  if (auto* collection = dynamic_cast<d_Collection*>(kept); collection != nullptr && !OidIsNull(kept->Oid())) {
    Owned<v_d_Collection> refs = MakeOwned<v_d_Collection>(Database());
    refs->SetElementType(collection->ElementKind(), collection->ElementClassIndex());
    collection->First();
    while (collection->MoreElements()) {
      Owned<d_Ref> ref = collection->NextRef();
      if (ref) refs->InsertElement(ref.release());
    }
    built = Own<d_Object>(refs.release());
  } else if (auto* embedded = dynamic_cast<s_user_d_Object*>(kept)) {
    Owned<v_user_d_Object> copy = MakeOwned<v_user_d_Object>(Database());
    copy->CopyFrom(*embedded);
    built = Own<d_Object>(copy.release());
  }
  return built;
}

void v_user_d_Object::LoadById(TOID id) {
  if (Database() == nullptr) return;
  const std::uint8_t cls = Database()->GetClassIndex(id);
  // An id without a class leaves this object as it was; ObjectOfRef then returns an unfilled copy,
  // not nullptr.
  if (cls == 0) return;
  Owned<s_user_d_Object> stored = MakeOwned<s_user_d_Object>(Database());
  stored->SetType(kinds::UserObject, cls);
  stored->LoadById(id);
  CopyFrom(*stored);
}

d_Object* v_user_d_Object::GetAttrObject(std::int32_t position) {
  if (position < 1 || position > count_) return nullptr;
  const auto at = static_cast<std::size_t>(position);
  if (attrs_.empty()) {
    // One slot more than the attributes, so that a position indexes directly: 3 attributes give
    // slots 0 to 3.
    attrs_.assign(static_cast<std::size_t>(count_) + 1, nullptr);
    built_.assign(static_cast<std::size_t>(count_) + 1, false);
  }
  if (!built_[at]) {
    Owned<d_Object> built = BuildAttr(position);
    if (built) Hold(this, built.get());
    attrs_[at] = built.release();
    // Set even when nothing was built, so that an attribute without an object is not tried again
    // on each read. The object returned is borrowed and lasts until the attributes are released.
    built_[at] = true;
  }
  return attrs_[at];
}

Variant v_user_d_Object::GetAttrValue(std::int32_t position) { return AttrObjectValue(GetAttrObject(position)); }

Owned<v_user_d_Object> v_user_d_Object::ObjectOfRef(d_Ref& ref) {
  Owned<v_user_d_Object> copy = MakeOwned<v_user_d_Object>(Database());
  copy->LoadById(ref.GetTarget());
  return copy;
}

void v_user_d_Object::CopyTo(d_Object* target) {
  auto* other = dynamic_cast<v_user_d_Object*>(target);
  if (other == nullptr || other == this) return;
  // Must come first: it frees the target's old attribute objects and zeroes the count that is set
  // below.
  other->ReleaseAttrs();
  other->cls_ = cls_;
  other->SetOid(Oid());
  other->record_ = record_;
  other->count_ = count_;
  other->attrs_.assign(attrs_.size(), nullptr);
  other->built_ = built_;
  // The attribute objects made so far (a caller may have changed them) are copied; the others are
  // made from the same record when the copy is asked for them.
  for (std::size_t i = 1; i < attrs_.size(); ++i) {
    d_Object* copy = attrs_[i] != nullptr ? CopyOf(attrs_[i]) : nullptr;
    if (copy != nullptr) Hold(other, copy);
    other->attrs_[i] = copy;
  }
}

std::string v_user_d_Object::AsText() {
  std::string text = OidToStr(Oid()) + " " + ClassNameOf(Database(), cls_) + " (";
  UserSchema* schema = Database() != nullptr ? Database()->GetUserSchema() : nullptr;
  TtqbClass* c = schema != nullptr ? schema->Project()->Class(cls_) : nullptr;
  for (std::int32_t i = 1; i <= count_; ++i) {
    if (i > 1) text += ",";
    TtqbAttr* attr = c != nullptr ? c->Attr(i) : nullptr;
    // Makes and keeps every attribute not read before, so printing an object also fills it.
    d_Object* value = GetAttrObject(i);
    text += (attr != nullptr ? attr->Name : std::string()) + ": " + (value != nullptr ? value->AsText() : "");
  }
  return text + ")";
}

// --- v_d_Struct ------------------------------------------------------------------------------------

v_d_Struct::v_d_Struct(d_Database* db, std::uint8_t cls) : struct_d_Object(db), cls_(cls) {
  SetFreeOnRelease(false);
  ++g_liveQueryObjects;
}

v_d_Struct::~v_d_Struct() {
  --g_liveQueryObjects;
  // Each slot has an object of its own, since AddAttr takes over only unheld objects and copies
  // the rest; no search for repeats is needed.
  for (d_Object* a : attrs_) ReleaseHeld(this, a);
}

void v_d_Struct::AddAttr(const std::string& name, d_Object* object) {
  // Skips slot 0, which belongs to no attribute.
  if (std::find(names_.begin() + 1, names_.end(), name) != names_.end())
    throw ToqlError("v_d_Struct: Attr \"" + name + "\" already exists");
  d_Object* added = nullptr;
  // A free user object copy is taken over without another copy, and the caller must then let go of
  // it. One that a nested result still holds is copied below, as are the other accepted kinds,
  // which stay with the caller.
  if (auto* user = dynamic_cast<v_user_d_Object*>(object); user != nullptr && user->Holder() == nullptr) {
    added = user;
  } else if (object != nullptr &&
             (dynamic_cast<pdf_d_Object*>(object) != nullptr || dynamic_cast<v_user_d_Object*>(object) != nullptr)) {
    added = CopyOf(object);
  }
  // Reached for a null object, for a kind that is not accepted and for a class that cannot be
  // copied. Nothing has been stored yet, so the structure is unchanged.
  if (added == nullptr)
    throw ToqlError(std::string("v_d_Struct: invalid Attr type - ") +
                    (object != nullptr ? object->Class()->name : "nil"));
  Hold(this, added);
  names_.push_back(name);
  attrs_.push_back(added);
}

d_Object* v_d_Struct::GetAttrObject(std::int32_t position) {
  // The size includes slot 0: two attributes give size 3, and positions 1 and 2 are valid.
  if (position < 1 || position >= static_cast<std::int32_t>(attrs_.size())) return nullptr;
  return attrs_[static_cast<std::size_t>(position)];
}

Variant v_d_Struct::GetAttrValue(std::int32_t position) { return AttrObjectValue(GetAttrObject(position)); }

Owned<v_user_d_Object> v_d_Struct::ObjectOfRef(d_Ref& ref) {
  Owned<v_user_d_Object> copy = MakeOwned<v_user_d_Object>(Database());
  copy->LoadById(ref.GetTarget());
  return copy;
}

std::string v_d_Struct::AsText() {
  std::string text = "struct (";
  for (std::size_t i = 1; i < attrs_.size(); ++i) {
    if (i > 1) text += ", ";
    text += names_[i] + ": " + (attrs_[i] != nullptr ? attrs_[i]->AsText() : "");
  }
  return text + ")";
}

// A distinct query compares structures without an assigned id this way. Attributes are compared by
// position and value, their names are ignored, and a null attribute or a structure without
// attributes equals nothing.
bool v_d_Struct::IsEqual(d_Object* other) {
  auto* s = dynamic_cast<v_d_Struct*>(other);
  if (s == nullptr || AttrCount() == 0 || s->AttrCount() != AttrCount()) return false;
  for (std::size_t i = 1; i < attrs_.size(); ++i) {
    d_Object* a = attrs_[i];
    d_Object* b = s->attrs_[i];
    if (a == nullptr || b == nullptr || !a->IsEqual(b)) return false;
  }
  return true;
}

}  // namespace tq
