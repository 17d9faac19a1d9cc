#include <tq/base/collection.h>

#include <tq/base/database.h>
#include <tq/base/user_object.h>

namespace tq {

TQ_DEFINE_ABSTRACT_CLASS(d_Collection, d_Relationship, 0)

void d_Collection::SetElementType(std::uint8_t kind, std::uint8_t cls) {
  kind_ = kind;
  cls_ = cls;
  classes_.reset();
  if (cls != 0) {
    SchemaAccess* schema = SchemaAccessFor(*Database());
    classes_ = schema != nullptr ? schema->SubclassSet(*Database(), cls) : ClassSet{};
    classes_.set(cls);
  }
  descriptor_ = std::make_unique<d_Class>(kind, cls);
  DropTemplate();
  // The template needs the class in the base's schema model; without it there is none.
  UserSchema* schema = cls != 0 && Database() != nullptr ? Database()->GetUserSchema() : nullptr;
  if (schema != nullptr && schema->RecordSizeOf(cls)) {
    Owned<s_user_d_Object> t = MakeOwned<s_user_d_Object>(Database());
    t->SetDescr(*descriptor_);
    template_ = t.release();
  }
}

d_Collection::~d_Collection() { DropTemplate(); }

void d_Collection::DropTemplate() noexcept {
  if (template_ == nullptr) return;
  template_->SetFreeOnRelease(true);
  try {
    d_Object::Release(template_);
  } catch (...) {}
  template_ = nullptr;
}

void d_Collection::InsertOID(TOID id) {
  // A stand-in carrying only the identifier: the element itself need not be loaded to be listed.
  Owned<d_Object> stand_in = MakeOwned<d_Object>(Database());
  stand_in->SetOid(id);
  InsertElement(stand_in.get());
}

void d_Collection::AppendFrom(d_Collection& other) {
  other.First();
  while (other.MoreElements()) {
    ElementRef e = other.NextElement();
    InsertElement(e.get());
  }
}

void FillFromCollection(TtqList& list, d_Collection& collection) {
  list.clear();
  collection.First();
  while (collection.MoreElements()) {
    ElementRef e = collection.NextElement();
    if (!e) continue;
    Owned<d_Object> item = e.IsOwned() ? e.TakeOwned() : Own(collection.Db().FetchObjectAs(e->Oid(), e->Class()));
    if (!item) continue;
    list.push_back(item.get());
    (void)item.release();  // the list releases it from now on
  }
}

std::string d_Collection::AsText() { return "set[" + std::to_string(Cardinality()) + "]"; }

bool d_Collection::IsEqual(d_Object* other) {
  d_Collection* self = this;
  auto* that = dynamic_cast<d_Collection*>(other);
  if (that == nullptr || that->Cardinality() != self->Cardinality()) return false;
  // Two independent snapshots, so that a collection compared with itself walks in step.
  IteratorPtr a = self->NewIterator(true);
  IteratorPtr b = that->NewIterator(true);
  bool equal = false;
  while (!a->at_end() && !b->at_end()) {
    Owned<d_Object> x = a->get_element();
    Owned<d_Object> y = b->get_element();
    equal = x != nullptr && y != nullptr ? x->IsEqual(y.get()) : x == y;
    if (!equal) break;
    a->next_position();
    b->next_position();
  }
  return equal;
}

}  // namespace tq
