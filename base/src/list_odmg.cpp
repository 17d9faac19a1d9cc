// The persistent list: copies, the ODMG operations and iterators.
#include <tq/base/list.h>

#include <algorithm>
#include <string>

#include <tq/base/database.h>
#include <tq/base/list_iterators.h>

#include "list_cache.h"

namespace tq {

// ---------------------------------------------------------------------------------------------
// Copies

void d_List::CopyElementsTo(d_List& target) {
  // The target must be a different list, since it is emptied before this one is read.
  target.RemoveAllNodes();
  First();
  while (!AtEnd()) {
    Owned<d_Object> o = Own(Db().LoadObject(NextOID()));
    target.Append(o.get());
  }
  // Gives the target this list's position after the walk, limited to the number of elements it
  // received.
  target.Seek(std::min(position_, target.Count()));
}

void d_List::CopyDeepTo(d_List& target) {
  target.RemoveAllNodes();
  First();
  while (!AtEnd()) {
    const TOID id = NextOID();
    // Within one base the object is duplicated by its id. Across bases this yields null, and the
    // branch below makes the copy.
    Owned<d_Object> copy = Own(target.Database() == Database() ? Db().DuplicateObject(id) : nullptr);
    if (!copy && target.Database() != Database()) {
      // Another base: copy the loaded object into a new one bound to the target's base.
      if (Owned<d_Object> o = Own(Db().LoadObject(id))) {
        copy = Own(o->Clone());
        copy->SetDatabase(target.Database());
        copy->Insert();
      }
    }
    target.Append(copy.get());
  }
}

// ---------------------------------------------------------------------------------------------
// ODMG operations: indexes from 0; an index is checked before index + 1 is formed, so 0xFFFFFFFF is
// reported, not wrapped.

namespace {
[[noreturn]] void RaiseIndex(std::uint32_t index) { throw InvalidIndex(std::to_string(index)); }
}  // namespace

void d_List::RemoveElementAt(std::uint32_t index) {
  // With count_ 3 the indexes 0 to 2 pass, and 2 becomes position 3. An empty list refuses every
  // index.
  if (index >= static_cast<std::uint32_t>(count_)) RaiseIndex(index);
  RemoveAt(static_cast<std::int32_t>(index) + 1);
}

Owned<d_Object> d_List::RetrieveElementAt(std::uint32_t index) {
  if (index >= static_cast<std::uint32_t>(count_)) RaiseIndex(index);
  return GetObjectAt(static_cast<std::int32_t>(index) + 1);
}

// The check comes first, so a refused object is not stored.
void d_List::AcceptElement(d_Object* object) {
  CheckElement(object);
  StoreElement(object);
}

void d_List::ReplaceElementAt(d_Object* object, std::uint32_t index) {
  if (index >= static_cast<std::uint32_t>(count_)) RaiseIndex(index);
  // The replacement obeys the element rules of an insertion: no missing, unstored or foreign element.
  AcceptElement(object);
  // The cursor moves only after the object is accepted; a refusal leaves both the cursor and the
  // old element in place.
  Seek(static_cast<std::int32_t>(index) + 1);
  SetCurrentOID(object->Oid());
}

void d_List::InsertElementAfter(d_Object* object, std::uint32_t index) {
  if (index >= static_cast<std::uint32_t>(count_)) RaiseIndex(index);
  // The subtraction cannot wrap, because the check above has shown that count_ is at least 1. For
  // other indexes the new element goes one position behind the old: index 0 is position 1, so it
  // is inserted at 2.
  if (index == static_cast<std::uint32_t>(count_) - 1)
    InsertElement(object);
  else
    InsertAt(static_cast<std::int32_t>(index) + 2, object);
}

void d_List::InsertElementBefore(d_Object* object, std::uint32_t index) {
  if (index >= static_cast<std::uint32_t>(count_)) RaiseIndex(index);
  InsertAt(static_cast<std::int32_t>(index) + 1, object);
}

void d_List::RemoveFirstElement() {
  // An empty list is reported as ElementNotFound here, not as the InvalidIndex of the indexed
  // calls.
  if (count_ == 0) throw ElementNotFound("");
  RemoveAt(1);
}

void d_List::RemoveLastElement() {
  if (count_ == 0) throw ElementNotFound("");
  RemoveAt(count_);
}

Owned<d_Object> d_List::RetrieveFirstElement() {
  if (count_ == 0) throw ElementNotFound("");
  return GetObjectAt(1);
}

Owned<d_Object> d_List::RetrieveLastElement() {
  if (count_ == 0) throw ElementNotFound("");
  return GetObjectAt(count_);
}

// The result is itself a stored list in this list's base, inserted before it is filled. Both
// operands keep their elements.
Owned<d_List> d_List::Concat(d_Collection& other) {
  Owned<d_List> result = MakeOwned<d_List>(Database());
  result->Insert();
  result->AppendAll(*this);
  result->AppendAll(other);
  return result;
}

void d_List::AppendAll(d_Collection& other) {
  // A stable iterator lets a list be appended to itself: with three elements the snapshot ends
  // after three, while a live walk would keep meeting the elements just added.
  IteratorPtr it = other.NewIterator(true);
  it->reset();
  while (!it->at_end()) {
    Owned<d_Object> o = it->get_element();
    InsertElementLast(o.get());
    it->next_position();
  }
  it->Close();
}

// Deletes the elements too, not just the nodes. The list needs only its id, because DeleteAll
// reads the header itself before it follows the chain. The list's own record goes last, since
// DeleteAll still rewrites it.
void d_List::DeleteById(d_Database* db, TOID id) {
  Owned<d_List> list = MakeOwned<d_List>(db);
  list->SetOid(id);
  list->DeleteAll();
  list->Delete();
}

IteratorPtr d_List::NewIterator(bool stable) {
  if (stable) return std::make_unique<d_ListStableIterator>(*this);
  return std::make_unique<d_ListUnstableIterator>(*this);
}

}  // namespace tq
