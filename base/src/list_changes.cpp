// The persistent list: insertion, removal and marks.
#include <tq/base/list.h>

#include <algorithm>
#include <optional>

#include <tq/base/database.h>

#include "list_cache.h"

namespace tq {

// ---------------------------------------------------------------------------------------------
// Insertion

// Each insertion checks the element and reads (and checks) the nodes it will rewrite before it stores
// anything, so that a refused insertion leaves no element or node behind.

void d_List::InsertFirst(d_Object* object) { InsertAtPos(object, 1); }

void d_List::Append(d_Object* object) { InsertAtPos(object, count_ + 1); }

void d_List::AppendRun::Finish() {
  if (finished_) return;
  finished_ = true;
  if (!outer_) return;
  list_.deferHeader_ = false;
  if (list_.headerBehind_) list_.WriteHeader();
}

d_List::AppendRun::~AppendRun() {
  try {
    Finish();
  } catch (...) {
    // A run left without Finish ends in a failure already on its way: the caller drops the level
    // it ran in or loads the list again, and a failed write here has no one to report to.
  }
}

void d_List::InsertBeforeCurrent(d_Object* object) {
  CheckElement(object);
  if (position_ < 1 || position_ > count_) RaisePosition();
  if (position_ == 1) {
    InsertFirst(object);
    return;
  }
  const bool cached = CacheActive();
  Rec cur, before;
  if (!cached) {
    cur = CurrentRec();
    before = ReadNode(cur.prev);
    if (before.next != current_) RaiseChain();
  }
  StoreElement(object);
  const TOID element = object->Oid();
  TOID id;
  if (cached) {
    TListNode* curNode = (*cache_)[position_ - 1];
    TListNode* beforeNode = (*cache_)[position_ - 2];
    Node node = MakeOwned<TListNode>(Database());
    node->prev = beforeNode->Oid();
    node->element = element;
    node->next = curNode->Oid();
    node->Insert();
    id = node->Oid();
    beforeNode->next = id;
    beforeNode->Update();
    curNode->prev = id;
    curNode->Update();
    cache_->insert(static_cast<std::size_t>(position_ - 1), std::move(node));
  } else {
    const TOID beforeId = cur.prev;
    const Rec rec{beforeId, element, current_, 0};
    id = CreateNode(rec);
    before.next = id;
    WriteNode(beforeId, before);
    cur.prev = id;
    WriteNode(current_, cur);
    currentRec_ = rec;
  }
  ++count_;
  current_ = id;
  WriteHeader();
  AddInverse(element);
}

void d_List::InsertAtPos(d_Object* object, std::int32_t p) {
  if (p > 1 && p <= count_) {
    Seek(p);
    InsertBeforeCurrent(object);
    return;
  }
  // At an end: before the first node, or after the last. Of a node at that end, the outward link
  // must be null and the inward one leads on into the list.
  const bool front = p <= 1;
  auto outward = [front](auto& n) -> TOID& { return front ? n.prev : n.next; };
  auto inward = [front](auto& n) -> TOID& { return front ? n.next : n.prev; };
  TOID& end = front ? first_ : last_;
  CheckElement(object);
  const bool cached = CacheActive();
  std::optional<Rec> old;
  if (!cached && count_ > 0) {
    old = (current_ == end && currentRec_) ? *currentRec_ : ReadNode(end);
    if (OidIsAssigned(outward(*old))) RaiseChain();
  }
  StoreElement(object);
  const TOID element = object->Oid();
  TOID id;
  if (cached) {
    Node node = MakeOwned<TListNode>(Database());
    node->element = element;
    inward(*node) = end;
    node->Insert();
    id = node->Oid();
    if (count_ > 0) {
      TListNode* old = front ? cache_->front() : cache_->back();
      outward(*old) = id;
      old->Update();
    }
    cache_->insert(front ? 0 : cache_->size(), std::move(node));
  } else {
    Rec rec{NullOid, element, NullOid, 0};
    inward(rec) = end;
    id = CreateNode(rec);
    if (old) {
      outward(*old) = id;
      WriteNode(end, *old);
    }
    currentRec_ = rec;
  }
  end = id;
  if (count_ == 0) (front ? last_ : first_) = id;
  ++count_;
  position_ = front ? 1 : count_;
  current_ = id;
  if (deferHeader_)
    headerBehind_ = true;
  else
    WriteHeader();
  AddInverse(element);
}

// ---------------------------------------------------------------------------------------------
// Removal

void d_List::RemoveCurrent() {
  if (position_ < 1 || position_ > count_) RaisePosition();
  TOID element;
  if (CacheActive()) {
    const std::size_t i = static_cast<std::size_t>(position_ - 1);
    TListNode* node = (*cache_)[i];
    TListNode* before = i > 0 ? (*cache_)[i - 1] : nullptr;
    TListNode* after = i + 1 < cache_->size() ? (*cache_)[i + 1] : nullptr;
    element = node->element;
    if (before != nullptr) {
      before->next = after != nullptr ? after->Oid() : NullOid;
      before->Update();
    }
    if (after != nullptr) {
      after->prev = before != nullptr ? before->Oid() : NullOid;
      after->Update();
    }
    node->Delete();
    cache_->erase(i);
    first_ = cache_->empty() ? NullOid : cache_->front()->Oid();
    last_ = cache_->empty() ? NullOid : cache_->back()->Oid();
    --count_;
    --position_;
    current_ = position_ > 0 ? (*cache_)[position_ - 1]->Oid() : NullOid;
  } else {
    const Rec cur = CurrentRec();
    const TOID removed = current_;
    // Neighbours that the position promises must be there.
    if (OidIsNull(cur.prev) != (position_ == 1) || OidIsNull(cur.next) != (position_ == count_)) RaiseChain();
    element = cur.element;
    // Both neighbours are read and checked before either is rewritten.
    std::optional<Rec> before, after;
    if (OidIsAssigned(cur.prev)) before = ReadNode(cur.prev);
    if (OidIsAssigned(cur.next)) after = ReadNode(cur.next);
    if ((before && before->next != removed) || (after && after->prev != removed)) RaiseChain();
    if (before) {
      before->next = cur.next;
      WriteNode(cur.prev, *before);
    }
    if (after) {
      after->prev = cur.prev;
      WriteNode(cur.next, *after);
    }
    DeleteNode(removed);
    if (removed == last_) last_ = cur.prev;
    if (removed == first_) first_ = cur.next;
    --count_;
    --position_;
    current_ = position_ > 0 ? cur.prev : NullOid;
    currentRec_ = before;
  }
  WriteHeader();
  RemoveInverse(element);
}

void d_List::RemoveAt(std::int32_t p) {
  Seek(p);
  RemoveCurrent();
}

bool d_List::RemoveOID(TOID id) {
  if (CacheActive()) {
    const std::int32_t p = IndexOfOID(id);
    if (p == 0) return false;
    Seek(p);
    RemoveCurrent();
    return true;
  }
  TOID node = first_, from = NullOid;
  for (std::int32_t p = 1; p <= count_; ++p) {
    const Rec r = ReadLinked(node, from, true);
    if (r.element == id) {
      SetCursor(p, node);
      currentRec_ = r;
      RemoveCurrent();
      return true;
    }
    from = node;
    node = r.next;
  }
  return false;
}

bool d_List::RemoveObject(d_Object* object) { return object != nullptr && RemoveOID(object->Oid()); }

bool d_List::ContainsElement(d_Object* object) { return object != nullptr && IndexOfOID(object->Oid()) > 0; }

void d_List::RemoveElement(d_Object* object) {
  if (!RemoveObject(object)) throw ElementNotFound("");
}

void d_List::RemoveChainEntries(bool deleteElements, bool markedOnly) {
  std::scoped_lock lock(cacheLock_);
  if (!cache_ && OidIsAssigned(Oid()) && !markedOnly && deleteElements) ReadHeader();
  const std::vector<ChainEntry> chain = ReadChain(first_, count_);
  // The chain is put right (nodes deleted or relinked, the header rewritten) before the elements are
  // deleted or their inverses changed: an element that fails to go then leaves a sound list behind.
  auto finish = [&](auto&& removed) {
    for (const ChainEntry& e : chain) {
      if (!removed(e)) continue;
      if (deleteElements)
        Db().DeleteObjectById(e.element);
      else
        RemoveInverse(e.element);
    }
  };
  if (!markedOnly) {
    for (std::size_t i = 0; i < chain.size(); ++i) {
      if (cache_)
        (*cache_)[i]->Delete();
      else
        DeleteNode(chain[i].node);
    }
    first_ = last_ = current_ = NullOid;
    count_ = position_ = 0;
    currentRec_.reset();
    WriteHeader();
    cache_.reset();
    finish([](const ChainEntry&) { return true; });
    return;
  }
  if (cache_) {
    // From the last node to the first, so that the positions still to visit stay valid.
    for (std::size_t i = cache_->size(); i-- > 0;) {
      if ((*cache_)[i]->mark == 0) continue;
      const TOID element = (*cache_)[i]->element;
      Seek(static_cast<std::int32_t>(i + 1));
      RemoveCurrent();
      if (deleteElements) Db().DeleteObjectById(element);
    }
    return;
  }
  // One pass over the records: every survivor whose neighbours changed is rewritten once.
  std::vector<std::size_t> kept;
  kept.reserve(chain.size());
  std::size_t firstRemoved = chain.size();
  for (std::size_t i = 0; i < chain.size(); ++i) {
    if (chain[i].mark == 0)
      kept.push_back(i);
    else if (firstRemoved == chain.size())
      firstRemoved = i;
  }
  if (firstRemoved == chain.size()) return;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    const std::size_t i = kept[k];
    const TOID prev = k > 0 ? chain[kept[k - 1]].node : NullOid;
    const TOID next = k + 1 < kept.size() ? chain[kept[k + 1]].node : NullOid;
    const TOID oldPrev = i > 0 ? chain[i - 1].node : NullOid;
    const TOID oldNext = i + 1 < chain.size() ? chain[i + 1].node : NullOid;
    if (prev != oldPrev || next != oldNext) WriteNode(chain[i].node, Rec{prev, chain[i].element, next, 0});
  }
  for (const ChainEntry& e : chain)
    if (e.mark != 0) DeleteNode(e.node);
  first_ = kept.empty() ? NullOid : chain[kept.front()].node;
  last_ = kept.empty() ? NullOid : chain[kept.back()].node;
  count_ = static_cast<std::int32_t>(kept.size());
  // The cursor ends where the walk from the last node would leave it: before the first removed node.
  // It was reached from no node whose record is at hand (the one it came from may be gone), so the
  // next read of its record checks nothing against a stale neighbour.
  SetCursor(static_cast<std::int32_t>(firstRemoved), firstRemoved > 0 ? chain[firstRemoved - 1].node : NullOid);
  currentRec_.reset();
  WriteHeader();
  finish([](const ChainEntry& e) { return e.mark != 0; });
}

void d_List::RemoveAllNodes() { RemoveChainEntries(false, false); }
void d_List::DeleteAll() { RemoveChainEntries(true, false); }
void d_List::RemoveMarked() { RemoveChainEntries(false, true); }
void d_List::DeleteMarked() { RemoveChainEntries(true, true); }

void d_List::MarkCurrent() {
  if (OidIsNull(current_) || position_ < 1) return;
  if (CacheActive()) {
    (*cache_)[position_ - 1]->mark = 1;
    return;
  }
  Rec r = CurrentRec();
  r.mark = 1;
  WriteNode(current_, r);
  currentRec_ = r;
}

void d_List::MarkAll() {
  if (CacheActive()) {
    for (std::size_t i = 0; i < cache_->size(); ++i) (*cache_)[i]->mark = 1;
    return;
  }
  // The whole chain is checked before the first mark is written.
  for (const ChainEntry& e : ReadChain(first_, count_)) {
    if (e.mark != 0) continue;
    const Rec r = ReadNode(e.node);
    WriteNode(e.node, Rec{r.prev, r.element, r.next, 1});
  }
  if (currentRec_) currentRec_->mark = 1;
}

}  // namespace tq
