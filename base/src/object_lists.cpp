// The object stack and the operations on object lists: persistent items are released, others
// deleted.
#include <algorithm>
#include <cstdio>
#include <exception>

#include <tq/base/containers.h>
#include <tq/base/object.h>

namespace tq {

namespace {
d_Object* Persistent(TObject* item) { return dynamic_cast<d_Object*>(item); }
const d_Object* Persistent(const TObject* item) { return dynamic_cast<const d_Object*>(item); }
}  // namespace

// A persistent item may have other holders, so it is released and can outlive the list; a plain
// one is deleted outright.
void DisposeItem(TObject* item) {
  if (item == nullptr) return;
  if (d_Object* p = Persistent(item))
    d_Object::Release(p);
  else
    delete item;
}

void FreeItems(TtqList& list) {
  for (auto& item : list) {
    TObject* p = item;
    // The slot is emptied first, so if disposal raises, the list keeps no pointer to an item
    // already handled.
    item = nullptr;
    DisposeItem(p);
  }
  list.clear();
}

void FreeListObjects(TtqList* list) {
  if (list) FreeItems(*list);
}

void AppendList(TtqList& target, const TtqList* source) {
  if (source) target.insert(target.end(), source->begin(), source->end());
}

// Null entries are dropped. When target is null nothing happens, and source remains the caller's
// to delete.
void AppendListAndFree(TtqList* target, TtqList* source) {
  if (!target || !source) return;
  for (TObject* p : *source)
    if (p) target->push_back(p);
  delete source;
}

void MoveListItems(TtqList& target, TtqList& source) {
  for (TObject* p : source)
    if (p) target.push_back(p);
  source.clear();
}

// Moved slots become null while duplicates stay behind, so each pointer keeps one owner. Target
// {a} and source {a, b} end as {a, b} and {a, null}.
void MoveUniqueItems(TtqList& target, TtqList& source) {
  for (auto& p : source) {
    if (p && std::find(target.begin(), target.end(), p) == target.end()) {
      target.push_back(p);
      p = nullptr;
    }
  }
}

bool AddUnique(TtqList& list, TObject* item) {
  if (std::find(list.begin(), list.end(), item) != list.end()) return false;
  list.push_back(item);
  return true;
}

int IndexOfOID(const TtqList& list, TOID id) {
  // Null entries and items that are not persistent fail the cast and are passed over; the first
  // match wins.
  for (std::size_t i = 0; i < list.size(); ++i)
    if (const d_Object* p = Persistent(list[i]); p && p->Oid() == id) return static_cast<int>(i);
  return -1;
}

bool ListHasObject(const TObject* item, const TtqList& list) {
  if (item == nullptr) return false;
  const d_Object* pi = Persistent(item);
  for (const TObject* e : list) {
    // The same pointer matches whatever its type. Otherwise two instances match when they stand
    // for one stored record of the same database.
    if (e == item) return true;
    if (!pi) continue;
    const d_Object* pe = Persistent(e);
    // Two objects not stored yet (null identifier) are different objects.
    if (pe && pe->Database() == pi->Database() && OidIsAssigned(pi->Oid()) && pe->Oid() == pi->Oid()) return true;
  }
  return false;
}

// Works as MoveUniqueItems does, but a second instance of a record already in target also counts
// as a duplicate and stays in source.
void MergeObjectLists(TtqList& target, TtqList& source) {
  for (auto& p : source) {
    if (p && !ListHasObject(p, target)) {
      target.push_back(p);
      p = nullptr;
    }
  }
}

// --- TStack ----------------------------------------------------------------------------------------

TStack::~TStack() {
  // An exception escaping a destructor would end the program, so it is logged instead.
  try {
    FreeItems(items_);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "TStack: disposing of an item failed: %s\n", e.what());
  }
}

TObject* TStack::Pop() {
  if (items_.empty()) return nullptr;
  // The caller takes over the item; Top leaves it with the stack.
  TObject* p = items_.back();
  items_.pop_back();
  return p;
}

TObject* TStack::Top() const { return items_.empty() ? nullptr : items_.back(); }

void TStack::Reverse() { std::reverse(items_.begin(), items_.end()); }

void TStack::FreeAll() {
  TtqList items;
  // The stack is empty before any item is freed, so code run by a destructor cannot meet a freed
  // item in it.
  items.swap(items_);
  std::exception_ptr first;
  for (TObject* item : items) {
    try {
      if (d_Object* p = Persistent(item))
        d_Object::Free(p);
      else
        delete item;
    } catch (...) {
      // One failure does not stop the rest: if the second of three items raises, the third is
      // still freed, and then that first exception is rethrown.
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

bool TStack::Remove(TObject* item) {
  auto it = std::find(items_.begin(), items_.end(), item);
  if (it == items_.end()) return false;
  // The item only leaves the stack; disposing of it is up to the caller.
  items_.erase(it);
  return true;
}

}  // namespace tq
