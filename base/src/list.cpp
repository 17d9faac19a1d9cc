// The persistent list: records, the node cache, the persistent-object protocol and the cursor.
#include <tq/base/list.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include <tq/base/database.h>
#include <tq/base/kinds.h>
#include <tq/base/list_iterators.h>
#include <tq/base/switches.h>

#include "list_cache.h"
#include "list_records.h"

namespace tq {

TQ_DEFINE_KIND_CLASS(TListNode, d_Object, kinds::ListNode)
TQ_DEFINE_KIND_CLASS(d_List, d_Collection, kinds::List)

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

// A node without an identifier loads as an empty one instead of raising. The fields are assigned
// only after the record was read and unpacked.
void TListNode::Load() {
  if (OidIsNull(Oid())) {
    prev = element = next = NullOid;
    mark = 0;
    return;
  }
  listrec::Bytes b{};
  if (!Db().ReadRecord(this, Oid(), listrec::NodeKind, 0, b.data(), listrec::Size))
    Db().RaiseErrorAt(tqberr::ListChain, Oid());
  const listrec::Node n = listrec::UnpackNode(b);
  prev = n.prev;
  element = n.element;
  next = n.next;
  mark = n.mark;
}

void TListNode::Update() {
  if (OidIsNull(Oid())) return;
  const listrec::Bytes b = listrec::Pack(ToRec(*this));
  if (!Db().WriteRecord(this, Oid(), listrec::NodeKind, 0, listrec::Size, b.data()))
    Db().RaiseErrorAt(tqberr::ListChain, Oid());
}

void TListNode::Insert() {
  const listrec::Bytes b = listrec::Pack(ToRec(*this));
  const TOID id = Db().CreateRecord(this, Oid(), b.data(), listrec::NodeKind, 0, listrec::Size);
  if (OidIsNull(id)) Db().RaiseErrorAt(tqberr::ListChain, Oid());
  SetOid(id);
}

// Removes only this node's own record. The neighbours' links are not touched here, so a caller
// that keeps the rest of the chain must relink them itself.
void TListNode::Delete() {
  if (OidIsAssigned(Oid())) Db().DeleteRecord(this, Oid(), listrec::NodeKind, 0);
  SetOid(NullOid);
  prev = element = next = NullOid;
  mark = 0;
}

// ---------------------------------------------------------------------------------------------
// The own-elements switch

namespace {
// One state for the whole process, not one per list: on is the mode in force, saved the modes to
// go back to, the newest last.
struct OwnElementsState {
  bool on = false;
  std::vector<bool> saved;
};
OwnElementsState& OwnState() {
  static OwnElementsState s;
  return s;
}
// Exists for its initialiser, which registers the switch during static initialisation.
const bool g_ownElementsRegistered = RegisterClassSwitch<OwnElementsSwitch>();
}  // namespace

std::size_t OwnElementsSwitch::Depth() { return OwnState().saved.size(); }

// Pops until at most depth saved modes are left. Starting from off, pushing on and then off saves
// {off, on}; Unwind(0) goes back to on, then to off. A depth above the present one changes
// nothing.
void OwnElementsSwitch::Unwind(std::size_t depth) {
  while (OwnState().saved.size() > depth) d_List::PopOwnElementsMode();
}

// Mode and depth in one text: after a single push of on it reads "on/1".
std::string OwnElementsSwitch::Describe() {
  const auto& s = OwnState();
  return std::string(s.on ? "on" : "off") + "/" + std::to_string(s.saved.size());
}

bool d_List::OwnElements() { return OwnState().on; }

// Saves the mode in force even when on equals it, so every push needs its own pop.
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

// Iterators may outlive the list: their back pointers are nulled so that none is left pointing at
// a destroyed list.
d_List::~d_List() {
  for (d_ListIteratorBase* it : iterators_) it->list_ = nullptr;
  iterators_.clear();
}

void d_List::Detach(d_ListIteratorBase* it) { std::erase(iterators_, it); }

// Besides dropping the cache this turns caching off, unlike FreeCache, after which a cached list
// builds its cache again on the next use.
void d_List::ClearFields() {
  headerBehind_ = false;  // the fields no longer say what to write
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
  SetNamed(false);  // unbound: a later Load is not a load by name
}

// An override of RaiseErrorAt that returned would break every caller's assumption: raise anyway.
void d_List::RaiseChain() const {
  Db().RaiseErrorAt(tqberr::ListChain, Oid());
  throw tqb_Error(tqberr::ListChain, Oid(), 0);
}
void d_List::RaisePosition() const {
  Db().RaiseErrorAt(tqberr::ListPosition, Oid());
  throw tqb_Error(tqberr::ListPosition, Oid(), 0);
}

// An element kind of 0 admits objects of every kind. Otherwise a nonzero class index selects the
// test against the set of admissible classes, and an index of 0 asks for exactly the element kind.
void d_List::CheckElement(d_Object* object) const {
  if (object == nullptr) Db().RaiseErrorAt(tqberr::ListElement, Oid());
  if (ElementKind() == 0) return;
  const bool fits =
      ElementClassIndex() != 0 ? AdmissibleClasses().test(object->ObjClassIndex()) : object->ObjKind() == ElementKind();
  if (!fits) Db().RaiseErrorAt(tqberr::ListElement, Oid());
}

// Only an object without an identifier is inserted; one that already has a record is not written
// again here.
void d_List::StoreElement(d_Object* object) {
  if (OidIsNull(object->Oid())) object->Insert();
  // A class whose Insert stores nothing must not leave a null element in the chain.
  if (OidIsNull(object->Oid())) Db().RaiseErrorAt(tqberr::ListElement, Oid());
}

// A list without an identifier has no header record to write. Its fields reach the base when
// Insert packs them into the first one.
void d_List::WriteHeader() {
  headerBehind_ = false;
  if (OidIsNull(Oid())) return;
  const listrec::Bytes b = listrec::Pack(listrec::Header{first_, last_, ElementClassIndex(), ElementKind(), count_});
  if (!Db().WriteRecord(this, Oid(), listrec::HeaderKind, 0, listrec::Size, b.data())) RaiseChain();
}

void d_List::ReadHeader() {
  listrec::Bytes b{};
  if (!Db().ReadRecord(this, Oid(), listrec::HeaderKind, 0, b.data(), listrec::Size)) RaiseChain();
  const listrec::Header h = listrec::UnpackHeader(b);
  // A header that contradicts itself cannot describe any chain.
  const bool empty = h.count == 0;
  // The count and both ends must agree: with 0 nodes both ends are null, with 1 they are the same
  // node, with more both are set. The fields are assigned only after this check, so a raise leaves
  // them as they were.
  if (h.count < 0 || empty != OidIsNull(h.first) || empty != OidIsNull(h.last) || (h.count == 1 && h.first != h.last))
    RaiseChain();
  first_ = h.first;
  last_ = h.last;
  count_ = h.count;
}

d_List::Rec d_List::ReadNode(TOID id) const {
  if (OidIsNull(id)) RaiseChain();
  listrec::Bytes b{};
  if (!Db().ReadRecord(nullptr, id, listrec::NodeKind, 0, b.data(), listrec::Size)) RaiseChain();
  const listrec::Node n = listrec::UnpackNode(b);
  return {n.prev, n.element, n.next, n.mark};
}

void d_List::WriteNode(TOID id, const Rec& rec) {
  const listrec::Bytes b = listrec::Pack(listrec::Node{rec.prev, rec.element, rec.next, rec.mark});
  if (!Db().WriteRecord(nullptr, id, listrec::NodeKind, 0, listrec::Size, b.data())) RaiseChain();
}

TOID d_List::CreateNode(const Rec& rec) {
  const listrec::Bytes b = listrec::Pack(listrec::Node{rec.prev, rec.element, rec.next, rec.mark});
  const TOID id = Db().CreateRecord(nullptr, NullOid, b.data(), listrec::NodeKind, 0, listrec::Size);
  if (OidIsNull(id)) RaiseChain();
  return id;
}

void d_List::DeleteNode(TOID id) { Db().DeleteRecord(nullptr, id, listrec::NodeKind, 0); }

// cached_ keeps its value, so for a cached list this only discards the copy; CacheActive reads the
// chain again when it is next needed.
void d_List::FreeCache() {
  std::scoped_lock lock(cacheLock_);
  cache_.reset();
}

// True guarantees that cache_ is there and that position p is its entry p - 1. The call may read
// the whole chain and raise if it is damaged.
bool d_List::CacheActive() {
  if (!cached_) return false;
  if (!cache_) BuildCache();
  return true;
}

// Reads the chain from first_ into a local vector and checks each link back as it goes. The vector
// becomes the cache only once the whole chain has passed, so a raise midway leaves cache_ empty. A
// list of no nodes gets an empty cache, which still counts as built.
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
      o = Own(Db().FetchObjectAs(id, &TListNode::StaticClass()));
    } catch (const Exception&) {
      // Whatever kept the node from being fetched, the caller sees one error: a broken chain in
      // this list.
      RaiseChain();
    }
    auto* node = dynamic_cast<TListNode*>(o.get());
    if (node == nullptr || node->prev != before) RaiseChain();
    // Ownership passes to a handle of the node's own type. It is released only after the checks,
    // so a raise above still frees the object.
    o.release();
    nodes.push_back(Owned<TListNode>(node));
    before = id;
    id = node->next;
  }
  if (OidIsAssigned(id) || before != last_) RaiseChain();  // the chain goes on after the count
  cache_ = std::make_unique<NodeCache>(std::move(nodes));
}

// Reads a node and checks that it points back at the one it was reached from: walking forward from
// A to B, B's prev must be A; walking backward, its next must be. With a null from, only the outer
// link of an end node is checked, which must be null.
d_List::Rec d_List::ReadLinked(TOID id, TOID from, bool forward) const {
  const Rec r = ReadNode(id);
  // The first node read from an end or from a node whose record was not at hand has no one to
  // point back at.
  if (OidIsAssigned(from) && (forward ? r.prev : r.next) != from) RaiseChain();
  if (OidIsNull(from) && id == first_ && forward && OidIsAssigned(r.prev)) RaiseChain();
  if (OidIsNull(from) && id == last_ && !forward && OidIsAssigned(r.next)) RaiseChain();
  return r;
}

// Reads the record on first need and keeps it until the cursor moves. The link check that Seek put
// off for its last node happens here, so the first access after a Seek may raise.
d_List::Rec& d_List::CurrentRec() {
  if (!currentRec_) currentRec_ = ReadLinked(current_, reachedFrom_, reachedForward_);
  return *currentRec_;
}

// Forgets how the node was reached, so a caller that wants the link checked later must set
// reachedFrom_ and reachedForward_ after this call. The kept record survives only if neither
// position nor node changes.
void d_List::SetCursor(std::int32_t position, TOID node) {
  reachedFrom_ = NullOid;
  reachedForward_ = true;
  if (position != position_ || node != current_) currentRec_.reset();
  position_ = position;
  current_ = node;
}

// Lists the whole chain without moving the cursor. With a cache both arguments are ignored;
// without one they must describe the chain up to last_, because the walk has to end exactly there.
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
  // Must come before BuildCache, which returns at once when a cache exists and would keep the
  // nodes of the earlier state.
  FreeCache();
  if (OidIsNull(Oid())) {
    if (Db().AutoCreate()) Insert();
    return;
  }
  // What the base holds replaces the fields, a header left behind by a run included.
  headerBehind_ = false;
  ReadHeader();
  current_ = NullOid;
  position_ = 0;
  currentRec_.reset();
  // A list loaded by name turns caching on and reads its whole chain now, so damage shows at the
  // load and not at a later access.
  if (IsNamed()) {
    cached_ = true;
    BuildCache();
  }
}

// With automatic creation on, a list that already has an identifier gets its header rewritten in
// place; in every other case a record is created and its identifier taken over.
void d_List::Insert() {
  if (OidIsAssigned(Oid()) && Db().AutoCreate()) {
    WriteHeader();
    return;
  }
  const listrec::Bytes b = listrec::Pack(listrec::Header{first_, last_, ElementClassIndex(), ElementKind(), count_});
  SetOid(Db().CreateOwnRecord(this, Oid(), b.data(), listrec::HeaderKind, 0, listrec::Size));
}

void d_List::Delete() {
  std::scoped_lock lock(cacheLock_);
  FreeCache();
  // The process-wide switch, not a property of this list, decides how the chain is emptied.
  if (OwnElements())
    DeleteAll();
  else
    RemoveAllNodes();
  if (OidIsAssigned(Oid())) Db().DeleteRecord(this, Oid(), listrec::HeaderKind, 0);
  first_ = last_ = current_ = NullOid;
  count_ = position_ = 0;
  currentRec_.reset();
}

// A target that is no list, or is this list itself, is silently left alone. The plain copy passes
// on identifiers, so both lists name the same elements. It walks with this list's own cursor and
// leaves it at the end.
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

// Positions count from 1, and 0 stands before the first node. Without a cache the walk starts from
// whichever of the first node, the last node and the cursor is nearest, the cursor winning ties.
// With 10 nodes and the cursor at 4, going to 6 takes two steps from the cursor (against 5 and 4),
// and going to 9 one step back from the end.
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
  // looping chain is found out at once instead of walked; the node reached last is checked when
  // its record is read.
  TOID id;
  TOID from = NullOid;
  bool forward = true;
  // From position 0 the distance d equals p, so this branch is always taken and the null current_
  // is never walked from.
  if (p - 1 < d) {
    id = first_;
    for (std::int32_t i = 1; i < p; ++i) {
      const Rec r = ReadLinked(id, from, true);
      from = id;
      id = r.next;
    }
  } else if (count_ - p < d) {
    id = last_;
    forward = false;
    for (std::int32_t i = count_; i > p; --i) {
      const Rec r = ReadLinked(id, from, false);
      from = id;
      id = r.prev;
    }
  } else {
    forward = p > position_;
    id = current_;
    // The record at the cursor, if already read, saves the first read. It serves one step only;
    // the nodes after it are read and checked.
    std::optional<Rec> known = currentRec_;
    for (std::int32_t i = 0; i < d; ++i) {
      const Rec r = known ? *known : ReadLinked(id, from, forward);
      known.reset();
      from = id;
      id = forward ? r.next : r.prev;
    }
  }
  // A null link before position p means the chain is shorter than its count.
  if (OidIsNull(id)) RaiseChain();
  SetCursor(p, id);
  // Set after SetCursor, which clears them. The node at p has not been read yet; CurrentRec uses
  // these to check its link back.
  reachedFrom_ = from;
  reachedForward_ = forward;
}

// Steps forward and returns the element now under the cursor, or null at the end. A null can also
// be an element stored as null, so loops should test AtEnd.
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
  // Kept after SetCursor, which drops the record of the node just left. This one has passed its
  // link check, so the cleared reachedFrom_ is not missed.
  currentRec_ = r;
  return r.element;
}

// At the end the object only gets a null identifier and is not loaded, so its other fields keep
// their values. The position returned is the one after the step.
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
  return Own(Db().LoadObject(NextOID()));
}

ElementRef d_List::NextElement() {
  if (AtEnd()) return {};
  return ElementRef(Own(Db().FetchObject(NextOID())));
}

Owned<d_Object> d_List::NextElementOfClass(const ClassInfo* cls) {
  if (AtEnd()) return nullptr;
  return Own(Db().FetchObjectAs(NextOID(), cls));
}

// The reference is made from the identifier alone; the element is not loaded here.
Owned<d_Ref> d_List::NextRef() {
  if (AtEnd()) return nullptr;
  const TOID id = NextOID();
  Owned<d_Ref> ref = MakeOwned<d_Ref>(Database());
  ref->InitTarget(id);
  return ref;
}

// Null before the first element, where the cursor stands on no node.
TOID d_List::CurrentOID() {
  if (OidIsNull(current_) || position_ < 1) return NullOid;
  if (CacheActive()) return (*cache_)[position_ - 1]->element;
  return CurrentRec().element;
}

// Replaces the element in the node under the cursor and leaves the links and the count alone;
// before the first element it does nothing. With a cache the cached node is changed and writes
// itself, which keeps cache and record alike.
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
  // Kept only after the write went through, so a raise leaves the old record in place.
  currentRec_ = r;
}

// A position outside 1 to count_ gives null and leaves the cursor alone; a valid one moves the
// cursor there, so a walk with NextOID goes on from p.
TOID d_List::GetOIDAt(std::int32_t p) {
  if (p < 1 || p > count_) return NullOid;
  Seek(p);
  return CurrentOID();
}

Owned<d_Object> d_List::GetObjectAt(std::int32_t p) {
  if (p < 1 || p > count_) return nullptr;
  Seek(p);
  return Own(Db().LoadObject(CurrentOID()));
}

// Null for a position out of range and also for a node whose element is null.
Owned<d_Object> d_List::GetObjectAtOfClass(std::int32_t p, const ClassInfo* cls) {
  const TOID id = GetOIDAt(p);
  if (OidIsNull(id)) return nullptr;
  return Own(Db().FetchObjectAs(id, cls));
}

// Unlike the getters above, this raises for a position out of range, before the object is touched.
void d_List::LoadElementAt(std::int32_t p, d_Object* object) {
  if (p < 1 || p > count_) RaisePosition();
  Seek(p);
  object->SetOid(CurrentOID());
  object->Load();
}

// Gives the position of the first match, counted from 1, or 0 for none, and leaves the cursor
// where it was. Without a cache every node up to the match is read from the base.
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

}  // namespace tq
