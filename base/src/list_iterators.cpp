/*
 * Two ways to walk a d_List by position, counted from 1. The stable iterator copies the element
 * ids when it is built, works on that copy and writes replacements and removals back in Close, at
 * the latest from its destructor. The unstable one keeps only a position and goes to the list at
 * each call, so its changes take effect at once. Both register with the list through the base
 * class, and List() throws once that link is null.
 */
#include <tq/base/list_iterators.h>

#include <algorithm>
#include <cstdio>

#include <tq/base/database.h>
#include <tq/base/list.h>

namespace tq {

d_ListIteratorBase::d_ListIteratorBase(d_List& list) : list_(&list) { list.iterators_.push_back(this); }

// The constructor put a raw pointer to this iterator into the list, so the list has to be told
// before the iterator dies.
d_ListIteratorBase::~d_ListIteratorBase() {
  if (list_ != nullptr) list_->Detach(this);
}

d_List& d_ListIteratorBase::List() const {
  if (list_ == nullptr) throw CollectionError("The list of the iterator is gone");
  return *list_;
}

// ---------------------------------------------------------------------------------------------

d_ListStableIterator::d_ListStableIterator(d_List& list) : d_ListIteratorBase(list) {
  // The snapshot is taken with the list's own cursor, so building a stable iterator moves the
  // list's current position.
  list.First();
  while (!list.AtEnd()) snapshot_.push_back(list.NextOID());
  changed_.assign(snapshot_.size(), false);
}

d_ListStableIterator::~d_ListStableIterator() {
  try {
    Close();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "list iterator: changes not written back: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "list iterator: changes not written back\n");
  }
}

bool d_ListStableIterator::at_end() const { return position_ > static_cast<std::int32_t>(snapshot_.size()); }

Owned<d_Object> d_ListStableIterator::get_element() {
  if (position_ < 1 || at_end()) throw NotMoreElements("");
  return Own(List().Db().FetchObject(snapshot_[static_cast<std::size_t>(position_ - 1)]));
}

void d_ListStableIterator::next_position() {
  if (at_end()) throw NotMoreElements("");
  ++position_;
}

void d_ListStableIterator::replace_element(d_Object* object) {
  if (position_ < 1 || at_end()) throw NotMoreElements("");
  // Runs before the slot is touched: if the object is refused with an exception, snapshot and
  // flags stay as they were.
  if (object != nullptr) List().AcceptElement(object);
  const auto i = static_cast<std::size_t>(position_ - 1);
  snapshot_[i] = object != nullptr ? object->Oid() : NullOid;
  changed_[i] = true;
  anyChanged_ = true;
}

void d_ListStableIterator::previous_position() {
  if (at_beginning()) throw NotMoreElements("");
  --position_;
}

void d_ListStableIterator::Close() {
  if (!anyChanged_ || IsDetached()) return;
  // Written once, even when a write raises: a second Close or the destructor must not repeat it.
  anyChanged_ = false;
  std::vector<bool> changed;
  changed.swap(changed_);
  changed_.assign(snapshot_.size(), false);
  d_List& list = List();
  bool removals = false;
  for (std::size_t i = 0; i < changed.size(); ++i) {
    if (!changed[i]) continue;
    // Slot i belongs to list position i + 1. Removals are only marked in this loop, so positions
    // hold: with slot 0 removed and slot 2 replaced, Seek(3) still finds the third element.
    list.Seek(static_cast<std::int32_t>(i + 1));
    if (OidIsNull(snapshot_[i])) {
      list.MarkCurrent();
      removals = true;
    } else {
      list.SetCurrentOID(snapshot_[i]);
    }
  }
  // Takes out every marked node, including those marked before this Close.
  if (removals) list.RemoveMarked();
}

// ---------------------------------------------------------------------------------------------

bool d_ListUnstableIterator::at_end() const { return IsDetached() || position_ > List().Count(); }

Owned<d_Object> d_ListUnstableIterator::get_element() {
  d_List& list = List();
  if (position_ < 1 || position_ > list.Count()) throw NotMoreElements("");
  list.Seek(position_);
  return Own(list.Db().FetchObject(list.CurrentOID()));
}

void d_ListUnstableIterator::next_position() {
  if (at_end()) throw NotMoreElements("");
  ++position_;
}

void d_ListUnstableIterator::replace_element(d_Object* object) {
  d_List& list = List();
  if (at_end() || position_ <= 0) throw NotMoreElements("");
  if (object == nullptr) {
    // The position stays and now names the follower: removing position 2 of A, B, C leaves the
    // iterator on C.
    list.RemoveAt(position_);
    return;
  }
  list.ReplaceElementAt(object, static_cast<std::uint32_t>(position_ - 1));
}

void d_ListUnstableIterator::previous_position() {
  if (at_beginning()) throw NotMoreElements("");
  --position_;
}

}  // namespace tq
