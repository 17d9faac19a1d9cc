#include <tq/base/object_space.h>

#include <algorithm>
#include <cstdio>
#include <exception>

#include <tq/base/database.h>
#include <tq/base/exceptions.h>
#include <tq/base/object.h>

namespace tq {

namespace {

const char* const kTooManyControllers = "Too many controllers";
const char* const kNotRegistered = "Controller not registered";

bool Fits(const ClassInfo* have, const ClassInfo* wanted) {
  return have != nullptr && wanted != nullptr && have->InheritsFrom(wanted);
}

// The notices of writes, deletions and level ends come after the base has already changed: none may
// fail its caller, so each failure of a notice is logged here and swallowed.
void LogSwallowed(const char* where) noexcept {
  try {
    throw;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "object space, %s: %s\n", where, e.what());
  } catch (...) {
    std::fprintf(stderr, "object space, %s: unknown error\n", where);
  }
}

}  // namespace

TtqbObjSpace::TtqbObjSpace(d_Database* db) : db_(db) { buckets_.resize(1); }

TtqbObjSpace::~TtqbObjSpace() {
  // The database has already forgotten this space, so these releases do not look for it: an
  // instance nobody holds goes now, one still held by its holders' last Release.
  for (std::size_t i = 0; i < sets_.size(); ++i) {
    std::vector<d_Object*> instances;
    instances.swap(sets_[i].instances);
    for (d_Object* object : instances) GiveUp(object);
  }
}

void TtqbObjSpace::GiveUp(d_Object* object) noexcept {
  try {
    d_Object::Release(object);
  } catch (...) {
    LogSwallowed("release");
  }
}

TtqbObjSet* TtqbObjSpace::FindSet(TOID id) const {
  std::uint16_t low = OidLow(id);
  if (low == 0 || low >= buckets_.size()) return nullptr;
  for (const BucketEntry& e : buckets_[low])
    if (e.id == id) return e.set;
  return nullptr;
}

TtqbObjSet* TtqbObjSpace::AddSet(TOID id) {
  std::uint16_t low = OidLow(id);
  if (low >= buckets_.size()) buckets_.resize(std::size_t(low) + 1);
  TtqbObjSet& set = sets_.emplace_back();
  set.id = id;
  buckets_[low].push_back({id, &set});
  return &set;
}

d_Object* TtqbObjSpace::Fetch(TOID id, const ClassInfo* cls) {
  std::uint8_t kind = db_->GetKind(id);
  if (kind == 0 || kind == 2 || kind == 31) return nullptr;
  if (OidLow(id) == 0) return nullptr;  // in-memory identifiers never enter the space
  TtqbObjSet* set = FindSet(id);
  if (set == nullptr) set = AddSet(id);
  bool fromBase = cls == nullptr;
  if (fromBase) cls = db_->ClassOfOid(id);
  d_Object* result = nullptr;
  for (d_Object* object : set->instances) {
    if (Fits(object->Class(), cls)) {
      result = object;
      break;
    }
  }
  if (result == nullptr) {
    Owned<d_Object> made;
    if (cls != nullptr && !(fromBase && kind == 15)) {
      made.reset(cls->New(db_));
      made->SetOid(id);
      made->Load();
    } else {
      // Also a binary memo of the stored class: the database turns one that holds a stored type
      // definition into that definition.
      made.reset(db_->LoadObject(id));
    }
    if (!made) return nullptr;
    if (made->Database() != db_ || made->Oid() != id) {
      // It followed an external reference into another base: it is not this space's to share.
      return made.release();
    }
    // Without a class to look for, the kind decides what the database makes: one instance of
    // that class per entry, not one more per fetch.
    for (d_Object* object : set->instances) {
      if (object->Class() == made->Class()) {
        result = object;
        break;
      }
    }
    if (result == nullptr) {
      result = made.release();
      set->instances.push_back(result);
    }
  }
  result->SetShared(true);
  result->AddRef();
  return result;
}

bool TtqbObjSpace::Remove(TOID id, const ClassInfo* cls) {
  TtqbObjSet* set = FindSet(id);
  if (set == nullptr) return false;
  auto it =
      std::find_if(set->instances.begin(), set->instances.end(), [cls](d_Object* o) { return Fits(o->Class(), cls); });
  if (it == set->instances.end()) return false;
  set->instances.erase(it);
  return true;
}

bool TtqbObjSpace::RemoveInstance(const d_Object* object) {
  if (object == nullptr) return false;
  TtqbObjSet* set = FindSet(object->Oid());
  if (set == nullptr) return false;
  auto it = std::find(set->instances.begin(), set->instances.end(), object);
  if (it == set->instances.end()) return false;
  set->instances.erase(it);
  return true;
}

Controller* TtqbObjSpace::GetController(TOID id) const {
  TtqbObjSet* set = FindSet(id);
  return set == nullptr ? nullptr : set->controller;
}

// In-memory objects (low half 0) never enter the space: they have no controller here, and
// registering or unregistering one changes nothing.
void TtqbObjSpace::RegisterController(TOID id, Controller* window) {
  if (OidLow(id) == 0) return;
  TtqbObjSet* set = FindSet(id);
  if (set == nullptr) set = AddSet(id);
  if (set->controller != nullptr) throw tqb_Error(kTooManyControllers);
  set->controller = window;
}

void TtqbObjSpace::UnregisterController(TOID id, Controller* window) {
  if (OidLow(id) == 0) return;
  TtqbObjSet* set = FindSet(id);
  if (set == nullptr || set->controller != window) throw tqb_Error(kNotRegistered);
  set->controller = nullptr;
}

// Takes the instance out of its entry and gives up the space's hold on it: an instance nobody
// holds is destroyed, one still held goes with its holders' last Release. Nothing when it has
// left the entry already (a viewer may have released it meanwhile).
void TtqbObjSpace::DropInstance(TtqbObjSet& set, d_Object* object) {
  auto it = std::find(set.instances.begin(), set.instances.end(), object);
  if (it == set.instances.end()) return;
  set.instances.erase(it);
  GiveUp(object);
}

namespace {

bool Holds(const TtqbObjSet& set, const d_Object* object) {
  return std::find(set.instances.begin(), set.instances.end(), object) != set.instances.end();
}

// Calls tell for each instance of the entry that is still there when its turn comes: viewers run
// inside the calls and may release instances or fetch others. Gives those whose call raised.
template <typename F>
std::vector<d_Object*> EachInstance(TtqbObjSet& set, F tell) {
  std::vector<d_Object*> failed;
  std::vector<d_Object*> instances = set.instances;
  for (d_Object* object : instances) {
    if (!Holds(set, object)) continue;
    try {
      tell(object);
    } catch (...) {
      failed.push_back(object);
    }
  }
  return failed;
}

}  // namespace

void TtqbObjSpace::Reload(TtqbObjSet& set, const d_Object* skip) {
  const bool others =
      std::any_of(set.instances.begin(), set.instances.end(), [skip](d_Object* o) { return o != skip; });
  if (!others || db_->ClassOfOid(set.id) == nullptr) return;
  std::vector<d_Object*> failed = EachInstance(set, [&](d_Object* object) {
    if (object == skip) return;
    object->Load();
    // One that followed an external reference away from this base has left the entry too.
    if (object->Database() != db_ || object->Oid() != set.id) throw Exception("moved to another base");
  });
  for (d_Object* object : failed) DropInstance(set, object);
}

void TtqbObjSpace::Written(TtqbObjSet& set, const d_Object* writer) {
  // Read once: the instances reloaded here hold the stored state, as does the writer, so their
  // viewers are told without a second load.
  Reload(set, writer);
  TellChanged(set);
}

void TtqbObjSpace::TellChanged(TtqbObjSet& set) {
  // Most instances have no viewer: then there is no one to tell.
  const bool viewed = std::any_of(set.instances.begin(), set.instances.end(),
                                  [](const d_Object* o) { return o->Viewers() != nullptr && !o->Viewers()->empty(); });
  if (viewed) EachInstance(set, [](d_Object* o) { o->NotifyChanged(); });
}

void TtqbObjSpace::Deleted(TtqbObjSet& set) {
  Reload(set);
  for (d_Object* object : EachInstance(set, [](d_Object* o) { o->NotifyDeleted(); })) DropInstance(set, object);
}

void TtqbObjSpace::Mark(TtqbObjSet& set) {
  if (set.marked) return;
  set.marked = true;
  marked_.push_back(&set);
}

TtqbObjSet* TtqbObjSpace::SetToNote(TOID id, bool inLevel) {
  TtqbObjSet* set = FindSet(id);
  // Nothing loaded yet; an instance fetched later inside the level must be reloaded when the level
  // is dropped, so the entry is made (and marked by the caller) now.
  if (set == nullptr && inLevel && OidLow(id) != 0) set = AddSet(id);
  return set;
}

void TtqbObjSpace::NoteWritten(TOID id, bool inLevel, const d_Object* writer) noexcept {
  try {
    TtqbObjSet* set = SetToNote(id, inLevel);
    if (set == nullptr) return;
    if (inLevel)
      Mark(*set);
    else
      Written(*set, writer);
  } catch (...) {
    LogSwallowed("written");
  }
}

void TtqbObjSpace::NoteDeleted(TOID id, bool inLevel) noexcept {
  try {
    TtqbObjSet* set = SetToNote(id, inLevel);
    if (set == nullptr) return;
    if (inLevel) {
      set->deleted = true;
      Mark(*set);
    } else {
      Deleted(*set);
    }
  } catch (...) {
    LogSwallowed("deleted");
  }
}

void TtqbObjSpace::ClassChanged(TOID id) {
  TtqbObjSet* set = FindSet(id);
  if (set == nullptr) return;
  const ClassInfo* stored = db_->ClassOfOid(id);
  std::vector<d_Object*> misfits;
  for (d_Object* object : set->instances)
    if (!Fits(object->Class(), stored)) misfits.push_back(object);
  for (d_Object* object : misfits) {
    auto it = std::find(set->instances.begin(), set->instances.end(), object);
    set->instances.erase(it);
    // Users may still hold it: without a database, every operation on it raises instead of
    // touching a base whose record no longer matches it.
    object->SetDatabase(nullptr);
    if (const std::vector<TtqbViewer*>* list = object->Viewers()) {
      std::vector<TtqbViewer*> viewers = *list;  // a viewer may remove itself while it is told
      for (TtqbViewer* viewer : viewers) {
        try {
          viewer->ObjectDetached(object);
        } catch (...) {
          LogSwallowed("detached");
        }
      }
    }
    GiveUp(object);
  }
}

void TtqbObjSpace::RefreshRestored(const std::vector<TOID>& ids) {
  // An undo inside a level changes records that no write marked; when that level (or one around
  // it) is dropped they come back, so the outermost close reloads them again. The entry is made for
  // an id not loaded yet, as for a write inside a level: an instance fetched later is reloaded too.
  bool inLevel = db_->Levels().Inside();
  for (TOID id : ids) {
    // Looked up for each id: a viewer told inside may fetch objects and so add entries and buckets
    // (the entries themselves stay where they are).
    TtqbObjSet* set = nullptr;
    try {
      set = SetToNote(id, inLevel);
    } catch (...) {
      LogSwallowed("refresh");
    }
    if (set == nullptr) continue;
    if (inLevel && !set->restored) {
      set->restored = true;
      restored_.push_back(set);
    }
    if (set->instances.empty()) continue;
    try {
      Reload(*set);
      TellChanged(*set);
    } catch (...) {
      // One entry that cannot be served must not keep the others stale.
      LogSwallowed("refresh");
    }
  }
}

void TtqbObjSpace::LevelEnded(bool accepted) {
  std::vector<TtqbObjSet*> marked, restored;
  marked.swap(marked_);
  restored.swap(restored_);
  for (TtqbObjSet* set : marked) {
    bool deleted = set->deleted;
    set->deleted = set->marked = false;
    try {
      if (!accepted)
        Reload(*set);
      else if (deleted)
        Deleted(*set);
      else
        Written(*set, nullptr);
    } catch (...) {
      LogSwallowed("level end");
    }
  }
  for (TtqbObjSet* set : restored) {
    set->restored = false;
    try {
      Reload(*set);
    } catch (...) {
      LogSwallowed("level end");
    }
  }
}

}  // namespace tq
