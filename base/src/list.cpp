#include <tq/base/list.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include <tq/base/database.h>
#include <tq/base/list_iterators.h>
#include <tq/base/switches.h>

#include "list_cache.h"
#include "list_records.h"

namespace tq {

TQ_DEFINE_STORED_CLASS(TListNode, d_Object, 0)
TQ_DEFINE_STORED_CLASS(d_List, d_Collection, 0)

namespace {

// Room for a chain of count nodes, but never trusting a count read from the file beyond what a
// walk can confirm: a damaged header must not allocate gigabytes before the walk finds it out.
std::size_t ReserveFor(std::int32_t count) { return static_cast<std::size_t>(std::clamp(count, 0, 1 << 16)); }

listrec::Node ToRec(const TListNode& n) { return {n.prev, n.element, n.next, n.mark}; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// TListNode

void TListNode::Clear() {
  d_Object::Clear();
  prev = element = next = NullOid;
  mark = 0;
}

void TListNode::Load() {
  if (OidIsNull(Oid())) {
    prev = element = next = NullOid;
    mark = 0;
    return;
  }
  listrec::Bytes b{};
  if (!Database()->ReadRecord(this, Oid(), listrec::NodeKind, 0, b.data(), listrec::Size))
    Database()->RaiseErrorAt(tqberr::ListChain, Oid());
  const listrec::Node n = listrec::UnpackNode(b);
  prev = n.prev;
  element = n.element;
  next = n.next;
  mark = n.mark;
}

void TListNode::Update() {
  if (OidIsNull(Oid())) return;
  const listrec::Bytes b = listrec::Pack(ToRec(*this));
  if (!Database()->WriteRecord(this, Oid(), listrec::NodeKind, 0, listrec::Size, b.data()))
    Database()->RaiseErrorAt(tqberr::ListChain, Oid());
}

void TListNode::Insert() {
  const listrec::Bytes b = listrec::Pack(ToRec(*this));
  const TOID id = Database()->CreateRecord(this, Oid(), b.data(), listrec::NodeKind, 0, listrec::Size);
  if (OidIsNull(id)) Database()->RaiseErrorAt(tqberr::ListChain, Oid());
  SetOid(id);
}

void TListNode::Delete() {
  if (OidIsAssigned(Oid())) Database()->DeleteRecord(this, Oid(), listrec::NodeKind, 0);
  SetOid(NullOid);
  prev = element = next = NullOid;
  mark = 0;
}

// ---------------------------------------------------------------------------------------------
// The own-elements switch

namespace {
struct OwnElementsState {
  bool on = false;
  std::vector<bool> saved;
};
OwnElementsState& OwnState() {
  static OwnElementsState s;
  return s;
}
const bool g_ownElementsRegistered = RegisterSwitch(
    "d_List.OwnElements",
    [] {
      const auto& s = OwnState();
      return std::string(s.on ? "on" : "off") + "/" + std::to_string(s.saved.size());
    },
    [](const std::string& v) {
      auto& s = OwnState();
      s.on = v.rfind("on", 0) == 0;
      s.saved.clear();
    });
}  // namespace

bool d_List::OwnElements() { return OwnState().on; }

void d_List::PushOwnElementsMode(bool on) {
  auto& s = OwnState();
  s.saved.push_back(s.on);
  s.on = on;
}

void d_List::PopOwnElementsMode() {
  auto& s = OwnState();
  if (s.saved.empty()) return;
  s.on = s.saved.back();
  s.saved.pop_back();
}

// ---------------------------------------------------------------------------------------------
// d_List: state, records and the cache

d_List::d_List(d_Database* db) : d_Collection(db) { ClearFields(); }

d_List::~d_List() {
  for (d_ListIteratorBase* it : iterators_) it->list_ = nullptr;
  iterators_.clear();
}

void d_List::Detach(d_ListIteratorBase* it) { std::erase(iterators_, it); }

void d_List::ClearFields() {
  first_ = last_ = current_ = NullOid;
  count_ = position_ = 0;
  currentRec_.reset();
  {
    std::scoped_lock lock(cacheLock_);
    cache_.reset();
  }
  cached_ = false;
}

void d_List::Clear() {
  d_Collection::Clear();
  ClearFields();
}

// An override of RaiseErrorAt that returned would break every caller's assumption: raise anyway.
void d_List::RaiseChain() const {
  Database()->RaiseErrorAt(tqberr::ListChain, Oid());
  throw tqb_Error(tqberr::ListChain, Oid(), 0);
}
void d_List::RaisePosition() const {
  Database()->RaiseErrorAt(tqberr::ListPosition, Oid());
  throw tqb_Error(tqberr::ListPosition, Oid(), 0);
}

void d_List::CheckElement(d_Object* object) const {
  if (object == nullptr) Database()->RaiseErrorAt(tqberr::ListElement, Oid());
  if (ElementKind() == 0) return;
  const bool fits = ElementClassIndex() != 0 ? AdmissibleClasses().test(object->ObjClassIndex())
                                             : object->ObjKind() == ElementKind();
  if (!fits) Database()->RaiseErrorAt(tqberr::ListElement, Oid());
}

void d_List::StoreElement(d_Object* object) {
  if (OidIsNull(object->Oid())) object->Insert();
  // A class whose Insert stores nothing must not leave a null element in the chain.
  if (OidIsNull(object->Oid())) Database()->RaiseErrorAt(tqberr::ListElement, Oid());
}

void d_List::WriteHeader() {
  if (OidIsNull(Oid())) return;
  const listrec::Bytes b = listrec::Pack(listrec::Header{first_, last_, ElementClassIndex(), ElementKind(), count_});
  if (!Database()->WriteRecord(this, Oid(), listrec::HeaderKind, 0, listrec::Size, b.data())) RaiseChain();
}

void d_List::ReadHeader() {
  listrec::Bytes b{};
  if (!Database()->ReadRecord(this, Oid(), listrec::HeaderKind, 0, b.data(), listrec::Size)) RaiseChain();
  const listrec::Header h = listrec::UnpackHeader(b);
  // A header that contradicts itself cannot describe any chain.
  const bool empty = h.count == 0;
  if (h.count < 0 || empty != OidIsNull(h.first) || empty != OidIsNull(h.last) ||
      (h.count == 1 && h.first != h.last))
    RaiseChain();
  first_ = h.first;
  last_ = h.last;
  count_ = h.count;
}

d_List::Rec d_List::ReadNode(TOID id) const {
  if (OidIsNull(id)) RaiseChain();
  listrec::Bytes b{};
  if (!Database()->ReadRecord(nullptr, id, listrec::NodeKind, 0, b.data(), listrec::Size)) RaiseChain();
  const listrec::Node n = listrec::UnpackNode(b);
  return {n.prev, n.element, n.next, n.mark};
}

void d_List::WriteNode(TOID id, const Rec& rec) {
  const listrec::Bytes b = listrec::Pack(listrec::Node{rec.prev, rec.element, rec.next, rec.mark});
  if (!Database()->WriteRecord(nullptr, id, listrec::NodeKind, 0, listrec::Size, b.data())) RaiseChain();
}

TOID d_List::CreateNode(const Rec& rec) {
  const listrec::Bytes b = listrec::Pack(listrec::Node{rec.prev, rec.element, rec.next, rec.mark});
  const TOID id = Database()->CreateRecord(nullptr, NullOid, b.data(), listrec::NodeKind, 0, listrec::Size);
  if (OidIsNull(id)) RaiseChain();
  return id;
}

void d_List::DeleteNode(TOID id) { Database()->DeleteRecord(nullptr, id, listrec::NodeKind, 0); }

void d_List::FreeCache() {
  std::scoped_lock lock(cacheLock_);
  cache_.reset();
}

bool d_List::CacheActive() {
  if (!cached_) return false;
  if (!cache_) BuildCache();
  return true;
}

void d_List::BuildCache() {
  std::scoped_lock lock(cacheLock_);
  if (cache_) return;
  NodeCache nodes;
  nodes.reserve(ReserveFor(count_));
  TOID id = first_;
  TOID before = NullOid;
  for (std::int32_t i = 0; i < count_; ++i) {
    if (OidIsNull(id)) RaiseChain();  // the chain ends before the count
    Owned<d_Object> o;
    try {
      o = Own(Database()->FetchObjectAs(id, &TListNode::StaticClass()));
    } catch (const Exception&) {
      RaiseChain();
    }
    auto* node = dynamic_cast<TListNode*>(o.get());
    if (node == nullptr || node->prev != before) RaiseChain();
    o.release();
    nodes.push_back(Owned<TListNode>(node));
    before = id;
    id = node->next;
  }
  if (OidIsAssigned(id) || before != last_) RaiseChain();  // the chain goes on after the count
  cache_ = std::make_unique<NodeCache>(std::move(nodes));
}

d_List::Rec d_List::ReadLinked(TOID id, TOID from, bool forward) const {
  const Rec r = ReadNode(id);
  // The first node read from an end or from a node whose record was not at hand has no one to
  // point back at.
  if (OidIsAssigned(from) && (forward ? r.prev : r.next) != from) RaiseChain();
  if (OidIsNull(from) && id == first_ && forward && OidIsAssigned(r.prev)) RaiseChain();
  if (OidIsNull(from) && id == last_ && !forward && OidIsAssigned(r.next)) RaiseChain();
  return r;
}

d_List::Rec& d_List::CurrentRec() {
  if (!currentRec_) currentRec_ = ReadNode(current_);
  return *currentRec_;
}

void d_List::SetCursor(std::int32_t position, TOID node) {
  if (position != position_ || node != current_) currentRec_.reset();
  position_ = position;
  current_ = node;
}

std::vector<d_List::ChainEntry> d_List::ReadChain(TOID first, std::int32_t count) const {
  std::vector<ChainEntry> chain;
  chain.reserve(ReserveFor(count));
  if (cache_) {
    for (std::size_t i = 0; i < cache_->size(); ++i) {
      const TListNode* n = (*cache_)[i];
      chain.push_back({n->Oid(), n->element, n->mark});
    }
    return chain;
  }
  // Bounded by the count: a chain that loops or runs on is found out, never followed for ever.
  TOID id = first;
  TOID before = NullOid;
  for (std::int32_t i = 0; i < count; ++i) {
    const Rec r = ReadNode(id);
    if (r.prev != before) RaiseChain();
    chain.push_back({id, r.element, r.mark});
    before = id;
    id = r.next;
  }
  if (OidIsAssigned(id) || before != last_) RaiseChain();
  return chain;
}

// ---------------------------------------------------------------------------------------------
// Persistent-object protocol

void d_List::Load() {
  FreeCache();
  if (OidIsNull(Oid())) {
    if (Database()->AutoCreate()) Insert();
    return;
  }
  ReadHeader();
  current_ = NullOid;
  position_ = 0;
  currentRec_.reset();
  if (IsNamed()) {
    cached_ = true;
    BuildCache();
  }
}

void d_List::Insert() {
  if (OidIsAssigned(Oid()) && Database()->AutoCreate()) {
    WriteHeader();
    return;
  }
  const listrec::Bytes b = listrec::Pack(listrec::Header{first_, last_, ElementClassIndex(), ElementKind(), count_});
  SetOid(Database()->CreateRecord(this, Oid(), b.data(), listrec::HeaderKind, 0, listrec::Size));
}

void d_List::Delete() {
  std::scoped_lock lock(cacheLock_);
  FreeCache();
  if (OwnElements())
    DeleteAll();
  else
    RemoveAllNodes();
  if (OidIsAssigned(Oid())) Database()->DeleteRecord(this, Oid(), listrec::HeaderKind, 0);
  first_ = last_ = current_ = NullOid;
  count_ = position_ = 0;
  currentRec_.reset();
}

void d_List::CopyTo(d_Object* target) {
  auto* list = dynamic_cast<d_List*>(target);
  if (list == nullptr || list == this) return;
  if (OwnElements()) {
    CopyDeepTo(*list);
    return;
  }
  First();
  while (!AtEnd()) list->InsertOID(NextOID());
  list->Seek(std::min(position_, list->Count()));
}

// ---------------------------------------------------------------------------------------------
// Cursor

void d_List::First() { SetCursor(0, NullOid); }

void d_List::Seek(std::int32_t p) {
  if (p == 0) {
    First();
    return;
  }
  if (p < 0 || p > count_) RaisePosition();
  if (CacheActive()) {
    SetCursor(p, (*cache_)[p - 1]->Oid());
    return;
  }
  if (p == position_) return;
  const std::int32_t d = std::abs(position_ - p);
  // Every node read on the way must point back at the one it was reached from, so a damaged or
  // looping chain is found out at once instead of walked.
  TOID id;
  if (p - 1 < d) {
    id = first_;
    TOID from = NullOid;
    for (std::int32_t i = 1; i < p; ++i) {
      const Rec r = ReadLinked(id, from, true);
      from = id;
      id = r.next;
    }
  } else if (count_ - p < d) {
    id = last_;
    TOID from = NullOid;
    for (std::int32_t i = count_; i > p; --i) {
      const Rec r = ReadLinked(id, from, false);
      from = id;
      id = r.prev;
    }
  } else {
    const bool forward = p > position_;
    id = current_;
    TOID from = NullOid;
    std::optional<Rec> known = currentRec_;
    for (std::int32_t i = 0; i < d; ++i) {
      const Rec r = known ? *known : ReadLinked(id, from, forward);
      known.reset();
      from = id;
      id = forward ? r.next : r.prev;
    }
  }
  if (OidIsNull(id)) RaiseChain();
  SetCursor(p, id);
}

TOID d_List::NextOID() {
  if (AtEnd()) return NullOid;
  if (CacheActive()) {
    TListNode* n = (*cache_)[position_];
    SetCursor(position_ + 1, n->Oid());
    return n->element;
  }
  const TOID from = position_ == 0 ? NullOid : current_;
  const TOID next = position_ == 0 ? first_ : CurrentRec().next;
  const Rec r = ReadLinked(next, from, true);
  SetCursor(position_ + 1, next);
  currentRec_ = r;
  return r.element;
}

std::int32_t d_List::NextInto(d_Object* object) {
  if (AtEnd()) {
    object->SetOid(NullOid);
    return position_;
  }
  object->SetOid(NextOID());
  object->Load();
  return position_;
}

Owned<d_Object> d_List::NextObject() {
  if (AtEnd()) return nullptr;
  return Own(Database()->LoadObject(NextOID()));
}

ElementRef d_List::NextElement() {
  if (AtEnd()) return {};
  return ElementRef(Own(Database()->FetchObject(NextOID())));
}

Owned<d_Object> d_List::NextElementOfClass(const ClassInfo* cls) {
  if (AtEnd()) return nullptr;
  return Own(Database()->FetchObjectAs(NextOID(), cls));
}

Owned<d_Ref> d_List::NextRef() {
  if (AtEnd()) return nullptr;
  const TOID id = NextOID();
  Owned<d_Ref> ref = MakeOwned<d_Ref>(Database());
  ref->InitTarget(id);
  return ref;
}

TOID d_List::CurrentOID() {
  if (OidIsNull(current_) || position_ < 1) return NullOid;
  if (CacheActive()) return (*cache_)[position_ - 1]->element;
  return CurrentRec().element;
}

void d_List::SetCurrentOID(TOID id) {
  if (OidIsNull(current_) || position_ < 1) return;
  if (CacheActive()) {
    TListNode* n = (*cache_)[position_ - 1];
    n->element = id;
    n->Update();
    return;
  }
  Rec r = CurrentRec();
  r.element = id;
  WriteNode(current_, r);
  currentRec_ = r;
}

TOID d_List::GetOIDAt(std::int32_t p) {
  if (p < 1 || p > count_) return NullOid;
  Seek(p);
  return CurrentOID();
}

Owned<d_Object> d_List::GetObjectAt(std::int32_t p) {
  if (p < 1 || p > count_) return nullptr;
  Seek(p);
  return Own(Database()->LoadObject(CurrentOID()));
}

Owned<d_Object> d_List::GetObjectAtOfClass(std::int32_t p, const ClassInfo* cls) {
  const TOID id = GetOIDAt(p);
  if (OidIsNull(id)) return nullptr;
  return Own(Database()->FetchObjectAs(id, cls));
}

void d_List::LoadElementAt(std::int32_t p, d_Object* object) {
  if (p < 1 || p > count_) RaisePosition();
  Seek(p);
  object->SetOid(CurrentOID());
  object->Load();
}

std::int32_t d_List::IndexOfOID(TOID id) {
  if (CacheActive()) {
    for (std::size_t i = 0; i < cache_->size(); ++i)
      if ((*cache_)[i]->element == id) return static_cast<std::int32_t>(i + 1);
    return 0;
  }
  TOID node = first_, from = NullOid;
  for (std::int32_t p = 1; p <= count_; ++p) {
    const Rec r = ReadLinked(node, from, true);
    if (r.element == id) return p;
    from = node;
    node = r.next;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Insertion

void d_List::InsertFirst(d_Object* object) {
  CheckElement(object);
  StoreElement(object);
  const TOID element = object->Oid();
  TOID id;
  if (CacheActive()) {
    Node node = MakeOwned<TListNode>(Database());
    node->element = element;
    node->next = first_;
    node->Insert();
    id = node->Oid();
    if (count_ > 0) {
      TListNode* old = cache_->front();
      old->prev = id;
      old->Update();
    }
    cache_->insert(0, std::move(node));
  } else {
    const Rec rec{NullOid, element, first_, 0};
    id = CreateNode(rec);
    if (count_ > 0) {
      Rec old = (current_ == first_ && currentRec_) ? *currentRec_ : ReadNode(first_);
      old.prev = id;
      WriteNode(first_, old);
    }
    currentRec_ = rec;
  }
  first_ = id;
  if (count_ == 0) last_ = id;
  ++count_;
  position_ = 1;
  current_ = id;
  WriteHeader();
  AddInverse(element);
}

void d_List::Append(d_Object* object) {
  CheckElement(object);
  StoreElement(object);
  const TOID element = object->Oid();
  TOID id;
  if (CacheActive()) {
    Node node = MakeOwned<TListNode>(Database());
    node->element = element;
    node->prev = last_;
    node->Insert();
    id = node->Oid();
    if (count_ > 0) {
      TListNode* old = cache_->back();
      old->next = id;
      old->Update();
    }
    cache_->push_back(std::move(node));
  } else {
    const Rec rec{last_, element, NullOid, 0};
    id = CreateNode(rec);
    if (count_ > 0) {
      Rec old = (current_ == last_ && currentRec_) ? *currentRec_ : ReadNode(last_);
      old.next = id;
      WriteNode(last_, old);
    }
    currentRec_ = rec;
  }
  last_ = id;
  if (count_ == 0) first_ = id;
  ++count_;
  position_ = count_;
  current_ = id;
  WriteHeader();
  AddInverse(element);
}

void d_List::InsertBeforeCurrent(d_Object* object) {
  CheckElement(object);
  if (position_ < 1 || position_ > count_) RaisePosition();
  if (position_ == 1) {
    InsertFirst(object);
    return;
  }
  StoreElement(object);
  const TOID element = object->Oid();
  TOID id;
  if (CacheActive()) {
    TListNode* cur = (*cache_)[position_ - 1];
    TListNode* before = (*cache_)[position_ - 2];
    Node node = MakeOwned<TListNode>(Database());
    node->prev = before->Oid();
    node->element = element;
    node->next = cur->Oid();
    node->Insert();
    id = node->Oid();
    before->next = id;
    before->Update();
    cur->prev = id;
    cur->Update();
    cache_->insert(static_cast<std::size_t>(position_ - 1), std::move(node));
  } else {
    Rec cur = CurrentRec();
    const TOID beforeId = cur.prev;
    Rec before = ReadNode(beforeId);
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
  if (p <= 1) {
    InsertFirst(object);
  } else if (p > count_) {
    Append(object);
  } else {
    Seek(p);
    InsertBeforeCurrent(object);
  }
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
    std::optional<Rec> before;
    if (OidIsAssigned(cur.prev)) {
      before = ReadNode(cur.prev);
      before->next = cur.next;
      WriteNode(cur.prev, *before);
    }
    if (OidIsAssigned(cur.next)) {
      Rec after = ReadNode(cur.next);
      after.prev = cur.prev;
      WriteNode(cur.next, after);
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
  if (!markedOnly) {
    for (std::size_t i = 0; i < chain.size(); ++i) {
      const ChainEntry& e = chain[i];
      if (cache_)
        (*cache_)[i]->Delete();
      else
        DeleteNode(e.node);
      if (deleteElements)
        Database()->DeleteObjectById(e.element);
      else
        RemoveInverse(e.element);
    }
    first_ = last_ = current_ = NullOid;
    count_ = position_ = 0;
    currentRec_.reset();
    WriteHeader();
    cache_.reset();
    return;
  }
  if (cache_) {
    // From the last node to the first, so that the positions still to visit stay valid.
    for (std::size_t i = cache_->size(); i-- > 0;) {
      if ((*cache_)[i]->mark == 0) continue;
      const TOID element = (*cache_)[i]->element;
      Seek(static_cast<std::int32_t>(i + 1));
      RemoveCurrent();
      if (deleteElements) Database()->DeleteObjectById(element);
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
  for (const ChainEntry& e : chain) {
    if (e.mark == 0) continue;
    DeleteNode(e.node);
    if (deleteElements)
      Database()->DeleteObjectById(e.element);
    else
      RemoveInverse(e.element);
  }
  first_ = kept.empty() ? NullOid : chain[kept.front()].node;
  last_ = kept.empty() ? NullOid : chain[kept.back()].node;
  count_ = static_cast<std::int32_t>(kept.size());
  // The cursor ends where the walk from the last node would leave it: before the first removed node.
  position_ = static_cast<std::int32_t>(firstRemoved);
  current_ = position_ > 0 ? chain[firstRemoved - 1].node : NullOid;
  currentRec_.reset();
  WriteHeader();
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

// ---------------------------------------------------------------------------------------------
// Copies

void d_List::CopyElementsTo(d_List& target) {
  target.RemoveAllNodes();
  First();
  while (!AtEnd()) {
    Owned<d_Object> o = Own(Database()->LoadObject(NextOID()));
    target.Append(o.get());
  }
  target.Seek(std::min(position_, target.Count()));
}

void d_List::CopyDeepTo(d_List& target) {
  target.RemoveAllNodes();
  First();
  while (!AtEnd()) {
    const TOID id = NextOID();
    Owned<d_Object> copy = Own(target.Database() == Database() ? Database()->DuplicateObject(id) : nullptr);
    if (!copy && target.Database() != Database()) {
      // Another base: copy the loaded object into a new one bound to the target's base.
      if (Owned<d_Object> o = Own(Database()->LoadObject(id))) {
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
  if (index >= static_cast<std::uint32_t>(count_)) RaiseIndex(index);
  RemoveAt(static_cast<std::int32_t>(index) + 1);
}

Owned<d_Object> d_List::RetrieveElementAt(std::uint32_t index) {
  if (index >= static_cast<std::uint32_t>(count_)) RaiseIndex(index);
  return GetObjectAt(static_cast<std::int32_t>(index) + 1);
}

void d_List::AcceptElement(d_Object* object) {
  CheckElement(object);
  StoreElement(object);
}

void d_List::ReplaceElementAt(d_Object* object, std::uint32_t index) {
  if (index >= static_cast<std::uint32_t>(count_)) RaiseIndex(index);
  // The replacement obeys the element rules of an insertion: no missing, unstored or foreign element.
  AcceptElement(object);
  const TOID old = GetOIDAt(static_cast<std::int32_t>(index) + 1);
  SetCurrentOID(object->Oid());
  if (old != object->Oid()) {
    RemoveInverse(old);
    AddInverse(object->Oid());
  }
}

void d_List::InsertElementAfter(d_Object* object, std::uint32_t index) {
  if (index >= static_cast<std::uint32_t>(count_)) RaiseIndex(index);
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

Owned<d_List> d_List::Concat(d_Collection& other) {
  Owned<d_List> result = MakeOwned<d_List>(Database());
  result->Insert();
  result->AppendAll(*this);
  result->AppendAll(other);
  return result;
}

void d_List::AppendAll(d_Collection& other) {
  IteratorPtr it = other.NewIterator(true);
  it->reset();
  while (!it->at_end()) {
    Owned<d_Object> o = it->get_element();
    InsertElementLast(o.get());
    it->next_position();
  }
  it->Close();
}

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
