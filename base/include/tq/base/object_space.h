#pragma once
// The object space of a database in Dependence mode: one shared loaded instance per stored object
// and class, the editor window that controls each stored object, and the viewers that follow the
// instances. Writes and deletions made inside a temporary level are only marked here and carried out
// when the outermost level closes.
#include <cstdint>
#include <deque>
#include <vector>

#include <tq/base/oid.h>
#include <tq/base/viewer.h>

namespace tq {

class d_Database;
class d_Object;
struct ClassInfo;

// One entry of the space: every loaded instance of one identifier (at most one per class).
struct TtqbObjSet {
  TOID id = NullOid;
  std::vector<d_Object*> instances;
  bool deleted = false;  // deleted inside a temporary level
  // Listed among the entries to settle when the outermost level closes (written or deleted inside
  // a temporary level).
  bool marked = false;
  // Listed among the entries to reload when the outermost level closes (given back its state by an
  // undo step inside a temporary level).
  bool restored = false;
  Controller* controller = nullptr;
};

class TtqbObjSpace {
 public:
  explicit TtqbObjSpace(d_Database* db);
  TtqbObjSpace(const TtqbObjSpace&) = delete;
  TtqbObjSpace& operator=(const TtqbObjSpace&) = delete;
  // Instances nobody holds are destroyed; those still held become orphans that their holders'
  // last Release destroys.
  ~TtqbObjSpace();

  // The shared instance of id as cls (or as the stored class when cls is null), one reference more.
  d_Object* Fetch(TOID id, const ClassInfo* cls);
  // Removes from the entry of id the first instance whose class is cls or derives from it.
  bool Remove(TOID id, const ClassInfo* cls);
  // Removes exactly this instance from the entry of its identifier.
  bool RemoveInstance(const d_Object* object);

  Controller* GetController(TOID id) const;
  void RegisterController(TOID id, Controller* window);
  void UnregisterController(TOID id, Controller* window);

  // Reports from the database after a record write or deletion; never raise. The object that wrote
  // the record (when it is one of the entry's instances) holds the written state already: it is
  // not read again, only its viewers are told.
  void NoteWritten(TOID id, bool inLevel, const d_Object* writer = nullptr) noexcept;
  void NoteDeleted(TOID id, bool inLevel) noexcept;
  // The class index of id was changed in place: instances that no longer fit are detached.
  void ClassChanged(TOID id);
  // After an undo step, with the identifiers it restored: their instances whose class still exists
  // are reloaded and their viewers told. Inside a temporary level they are also reloaded when the
  // outermost level closes, since a level dropped meanwhile may have brought their records back.
  void RefreshRestored(const std::vector<TOID>& ids);
  // The outermost temporary level closed: carry out (accepted) or reload silently (dropped) what was
  // marked inside it.
  void LevelEnded(bool accepted);

  TtqbObjSet* FindSet(TOID id) const;
  TtqbObjSet* AddSet(TOID id);
  // How many entries are marked for the end of the outermost level (a test seam).
  std::size_t MarkedCount() const { return marked_.size(); }

 private:
  // Every instance but skip loaded again; those that fail leave the entry.
  void Reload(TtqbObjSet& set, const d_Object* skip = nullptr);
  void Written(TtqbObjSet& set, const d_Object* writer);
  // Tells the viewers of the entry's instances, which hold the stored state, that it changed.
  void TellChanged(TtqbObjSet& set);
  void Deleted(TtqbObjSet& set);
  void Mark(TtqbObjSet& set);
  // The entry a write or deletion of id concerns; inside a level one is made for an id not loaded.
  TtqbObjSet* SetToNote(TOID id, bool inLevel);
  void DropInstance(TtqbObjSet& set, d_Object* object);
  // Gives up the space's hold on an instance that has left its entry.
  static void GiveUp(d_Object* object) noexcept;

  d_Database* db_;
  // The entries, in the order they were made: kept together (and never moved), so that fetching
  // objects in the order they were first fetched walks them in memory order.
  std::deque<TtqbObjSet> sets_;
  // Indexed by the low half of identifiers; position 0 stays empty. Each bucket's entries with
  // their identifiers beside them, so that a look-up reads only the entry it finds.
  struct BucketEntry {
    TOID id;
    TtqbObjSet* set;
  };
  std::vector<std::vector<BucketEntry>> buckets_;
  // Entries written or deleted inside the open levels, so that closing a level costs what changed,
  // not what is loaded.
  std::vector<TtqbObjSet*> marked_;
  // Entries an undo step restored inside the open levels: their close reloads them, since a level
  // dropped since may have brought back records that no write marked.
  std::vector<TtqbObjSet*> restored_;
};

}  // namespace tq
