// The viewer and controller side of a persistent object. Each does nothing unless the database
// exists and has Dependence on; the bookkeeping is the object space's.
#include <algorithm>

#include <tq/base/database.h>
#include <tq/base/object.h>
#include <tq/base/viewer.h>

namespace tq {

namespace {
bool InSpace(const d_Database* db) { return db != nullptr && db->Dependence(); }
}  // namespace

void d_Object::RegisterController(Controller* window) {
  if (InSpace(db_)) db_->SpaceRegisterController(Oid(), window);
}

void d_Object::UnregisterController(Controller* window) {
  if (InSpace(db_)) db_->SpaceUnregisterController(Oid(), window);
}

Controller* d_Object::GetController() { return InSpace(db_) ? db_->SpaceGetController(Oid()) : nullptr; }

void d_Object::AddViewer(TtqbViewer* viewer) {
  if (!InSpace(db_) || viewer == nullptr) return;
  if (!viewers_) viewers_ = std::make_unique<std::vector<TtqbViewer*>>();
  if (std::find(viewers_->begin(), viewers_->end(), viewer) == viewers_->end()) viewers_->push_back(viewer);
}

void d_Object::RemoveViewer(TtqbViewer* viewer) {
  if (!InSpace(db_) || !viewers_) return;
  std::erase(*viewers_, viewer);
}

namespace {

// Refresh and NotifyChanged: when the stored class still fits, reload (when asked) and tell every
// viewer. A refresh is a notice, given from the base's own write and undo paths: it never fails
// them, whatever the reload or a viewer raises.
void Notify(d_Object& object, d_Database* db, bool reload) noexcept {
  try {
    if (db == nullptr) return;
    const ClassInfo* stored = db->ClassOfOid(object.Oid());
    if (stored == nullptr || !object.Class()->InheritsFrom(stored)) return;
    if (reload) object.Load();
    if (const std::vector<TtqbViewer*>* viewers = object.Viewers()) {
      // A viewer may remove itself while it is told.
      std::vector<TtqbViewer*> copy = *viewers;
      for (TtqbViewer* v : copy) v->ObjectChanged(&object);
    }
  } catch (...) {}
}

}  // namespace

void d_Object::Refresh() { Notify(*this, db_, true); }

void d_Object::NotifyChanged() {
  // Without viewers there is no one to tell, and nothing to reload.
  if (viewers_ && !viewers_->empty()) Notify(*this, db_, false);
}

void d_Object::NotifyDeleted() {
  if (Controller* c = GetController()) c->CloseController();
  if (viewers_) {
    std::vector<TtqbViewer*> copy = *viewers_;
    for (TtqbViewer* v : copy) v->ObjectDeleted(this);
    viewers_->clear();
  }
}

}  // namespace tq
