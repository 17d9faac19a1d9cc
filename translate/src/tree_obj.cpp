// Node objects of the element trees and the deferred removal of the nodes of deleted elements.
#include <tq/translate/tree_obj.h>

#include <algorithm>
#include <deque>

#include <tq/base/database.h>

namespace tq {

namespace {

// The node objects whose nodes wait for removal, oldest first. The trees live on the one thread
// that uses the bases.
std::deque<TideTreeObj*>& Pending() {
  static std::deque<TideTreeObj*> pending;
  return pending;
}

}  // namespace

bool TideTreeObj::Bind(const ClassInfo& cls, TOID id, d_Database* db) {
  if (db == nullptr || !db->Dependence() || OidIsNull(id)) return false;
  d_Object* object = nullptr;
  try {
    object = db->FetchObjectAs(id, &cls);
  } catch (...) {
    return false;
  }
  if (object == nullptr) return false;
  if (!object->Class()->InheritsFrom(&cls)) {
    try {
      d_Object::Release(object);
    } catch (...) {}
    return false;
  }
  object_ = object;
  object_->AddViewer(this);
  inherited_ = 0;
  return true;
}

void TideTreeObj::Unbind() noexcept {
  d_Object* object = std::exchange(object_, nullptr);
  if (object == nullptr) return;
  try {
    object->RemoveViewer(this);
  } catch (...) {}
  try {
    d_Object::Release(object);
  } catch (...) {}
}

void TideTreeObj::Dequeue() noexcept {
  if (!pending_) return;
  pending_ = false;
  std::deque<TideTreeObj*>& q = Pending();
  q.erase(std::remove(q.begin(), q.end(), this), q.end());
}

TideTreeObj::~TideTreeObj() {
  Dequeue();
  Unbind();
}

void TideTreeObj::ObjectChanged(d_Object* /*object*/) {}

void TideTreeObj::ObjectDeleted(d_Object* object) {
  if (object == nullptr || object != object_) return;
  // The object space is walking the element's viewers: this one leaves the list now, while the
  // hold on the element and the node itself go only once the notice is over.
  try {
    object->RemoveViewer(this);
  } catch (...) {}
  if (!pending_) {
    pending_ = true;
    Pending().push_back(this);
  }
}

void TideTreeObj::ObjectDetached(d_Object* object) {
  if (object == nullptr || object != object_) return;
  // The space still holds the instance while it tells the viewers, so giving up this hold here
  // cannot free it under the notice.
  Unbind();
}

std::size_t TideTreeObj::RemoveDeletedNodes() {
  std::size_t removed = 0;
  std::deque<TideTreeObj*>& q = Pending();
  while (!q.empty()) {
    TideTreeObj* next = q.front();
    q.pop_front();
    next->pending_ = false;
    next->Unbind();
    ++removed;
    // Frees next (and any node object below its node, which leaves the queue by itself).
    if (TreeNodeRef* node = next->node_) node->remove();
  }
  return removed;
}

std::size_t TideTreeObj::PendingRemovals() { return Pending().size(); }

}  // namespace tq
