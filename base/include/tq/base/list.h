#pragma once
// The persistent list: an ordered list of object identifiers stored as a 16-byte header record and one
// 16-byte node record per element, the nodes chained both ways by identifier. Positions count from 1
// (0 = before the first element); the ODMG operations count from 0.
//
// Outside cached mode every cursor step reads one node record. A list loaded by root name keeps its
// node chain in memory (cached mode) and rewrites only the node records that change.
#include <bitset>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <tq/base/collection.h>

namespace tq {

class d_List;

// One node record of a list.
class TListNode : public d_Object {
  TQ_STORED_CLASS(TListNode)

 public:
  explicit TListNode(d_Database* db) : d_Object(db) {}

  void Clear() override;
  void Load() override;
  void Update() override;
  void Insert() override;
  void Delete() override;
  std::uint8_t ObjKind() override { return StaticClass().kind; }
  std::uint8_t ObjClassIndex() override { return 0; }

  TOID prev = NullOid;
  TOID element = NullOid;
  TOID next = NullOid;
  std::uint8_t mark = 0;

 protected:
  ~TListNode() override = default;
};

class d_ListIteratorBase;
class NodeCache;

class d_List : public d_Collection {
  TQ_STORED_CLASS(d_List)

 public:
  explicit d_List(d_Database* db);
  // Deletes the stored list at id with its nodes and elements (deletion by identifier of kind 7).
  static void DeleteById(d_Database* db, TOID id);

  // Persistent-object protocol.
  void Clear() override;
  void Load() override;
  void Update() override {}  // every change rewrites the header itself
  void Insert() override;
  void Delete() override;
  void CopyTo(d_Object* target) override;
  std::uint8_t ObjKind() override { return StaticClass().kind; }
  std::uint8_t ObjClassIndex() override { return 0; }

  // Collection operations.
  void First() override;
  bool MoreElements() override { return !AtEnd(); }
  ElementRef NextElement() override;
  Owned<d_Object> NextElementOfClass(const ClassInfo* cls) override;
  Owned<d_Ref> NextRef() override;
  void InsertElement(d_Object* object) override { Append(object); }
  std::int32_t Cardinality() override { return count_; }
  bool IsOrdered() const override { return true; }
  bool AllowsDuplicates() const override { return true; }
  bool ContainsElement(d_Object* object) override;
  void RemoveElement(d_Object* object) override;
  IteratorPtr CreateIterator(bool stable) override { return NewIterator(stable); }
  IteratorPtr NewIterator(bool stable) override;

  // Cursor and positions (from 1).
  std::int32_t Count() const { return count_; }
  std::int32_t Position() const { return position_; }
  bool AtEnd() const { return position_ >= count_; }
  void Seek(std::int32_t position);
  TOID NextOID();
  std::int32_t NextInto(d_Object* object);
  Owned<d_Object> NextObject();
  TOID CurrentOID();
  void SetCurrentOID(TOID id);
  TOID GetOIDAt(std::int32_t position);
  Owned<d_Object> GetObjectAt(std::int32_t position);
  Owned<d_Object> GetObjectAtOfClass(std::int32_t position, const ClassInfo* cls);
  void LoadElementAt(std::int32_t position, d_Object* object);
  std::int32_t IndexOfOID(TOID id);

  void InsertFirst(d_Object* object);
  void Append(d_Object* object);
  void InsertBeforeCurrent(d_Object* object);
  void InsertAtPos(d_Object* object, std::int32_t position);
  void InsertAt(std::int32_t position, d_Object* object) { InsertAtPos(object, position); }
  void RemoveCurrent();
  void RemoveAt(std::int32_t position);
  void RemoveAtPos(std::int32_t position) { RemoveAt(position); }
  bool RemoveOID(TOID id);
  bool RemoveObject(d_Object* object);
  // Checks an element against the element class (error 66) and stores it when it has no identifier.
  void AcceptElement(d_Object* object);
  void RemoveAllNodes();
  // Deletes every node and every element whatever the own-elements switch says; the list stays,
  // empty. DeleteAllWithElements is the name the environment's callers use for the same.
  void DeleteAll();
  void DeleteAllWithElements() { DeleteAll(); }
  void MarkCurrent();
  void MarkAll();
  void RemoveMarked();
  void DeleteMarked();
  void CopyElementsTo(d_List& target);
  void CopyDeepTo(d_List& target);

  // ODMG list operations (indexes from 0).
  void RemoveElementAt(std::uint32_t index);
  Owned<d_Object> RetrieveElementAt(std::uint32_t index);
  void ReplaceElementAt(d_Object* object, std::uint32_t index);
  void InsertElementAfter(d_Object* object, std::uint32_t index);
  void InsertElementBefore(d_Object* object, std::uint32_t index);
  void InsertElementFirst(d_Object* object) { InsertFirst(object); }
  void InsertElementLast(d_Object* object) { Append(object); }
  void RemoveFirstElement();
  void RemoveLastElement();
  Owned<d_Object> RetrieveFirstElement();
  Owned<d_Object> RetrieveLastElement();
  // A new stored list in this list's base holding this list's elements, then the other's.
  Owned<d_List> Concat(d_Collection& other);
  // Appends every element that a stable iterator of the other collection delivers.
  void AppendAll(d_Collection& other);

  // While a run is open, insertions at an end leave the header record behind and the run's end
  // writes it once: a list filled element by element otherwise rewrote it for every element. The
  // stored header lags meanwhile, so nothing may read the list from the base before the run ends;
  // the list's own operations work from its fields as always. Runs on one list may nest: the
  // outermost one writes.
  class AppendRun {
   public:
    explicit AppendRun(d_List& list) : list_(list), outer_(!list.deferHeader_) { list.deferHeader_ = true; }
    ~AppendRun();  // writes what Finish would have, quietly
    AppendRun(const AppendRun&) = delete;
    AppendRun& operator=(const AppendRun&) = delete;
    // Ends the run: the outermost writes the header if an insertion left it behind.
    void Finish();

   private:
    d_List& list_;
    bool outer_;
    bool finished_ = false;
  };

  // Cached mode: set when the list is loaded by root name; the cache is built on demand.
  bool IsCached() const { return cached_; }
  // Drops the node cache; the list stays in cached mode and reads the chain again when it needs it.
  void FreeCache();

  // The class-wide own-elements switch: while on, copying a list copies its elements and deleting a
  // list deletes them. Change it only through OwnElementsScope.
  static bool OwnElements();
  static void PushOwnElementsMode(bool on);
  static void PopOwnElementsMode();

 protected:
  ~d_List() override;

 private:
  friend class d_ListIteratorBase;
  using Node = Owned<TListNode>;
  struct Rec {
    TOID prev = NullOid, element = NullOid, next = NullOid;
    std::uint8_t mark = 0;
  };
  struct ChainEntry {
    TOID node, element;
    std::uint8_t mark;
  };

  void ClearFields();
  [[noreturn]] void RaiseChain() const;
  [[noreturn]] void RaisePosition() const;
  void CheckElement(d_Object* object) const;
  void StoreElement(d_Object* object);
  void WriteHeader();
  void ReadHeader();
  Rec ReadNode(TOID id) const;
  // Reads the node reached from node from (null: from an end, or from a node not at hand) and checks
  // that it points back at it.
  Rec ReadLinked(TOID id, TOID from, bool forward) const;
  void WriteNode(TOID id, const Rec& rec);
  TOID CreateNode(const Rec& rec);
  void DeleteNode(TOID id);
  bool CacheActive();
  void BuildCache();
  Rec& CurrentRec();
  void SetCursor(std::int32_t position, TOID node);
  std::vector<ChainEntry> ReadChain(TOID first, std::int32_t count) const;
  void RemoveChainEntries(bool deleteElements, bool marked);
  void MoveCursorOn();
  void Detach(d_ListIteratorBase* it);

  TOID first_ = NullOid;
  TOID last_ = NullOid;
  TOID current_ = NullOid;
  std::int32_t count_ = 0;
  std::int32_t position_ = 0;
  // The record of the current node as last read or written, when known.
  std::optional<Rec> currentRec_;
  // The node the cursor came from when it reached the current node, for checking its record.
  TOID reachedFrom_ = NullOid;
  bool reachedForward_ = true;
  bool cached_ = false;
  bool deferHeader_ = false;   // an append run is open
  bool headerBehind_ = false;  // the stored header lags behind the fields
  std::unique_ptr<NodeCache> cache_;
  mutable std::recursive_mutex cacheLock_;
  std::vector<d_ListIteratorBase*> iterators_;
};

// The own-elements switch keeps its earlier settings on a stack of its own (each pop undoes one push).
struct OwnElementsSwitch {
  using Type = bool;
  static constexpr std::string_view Name = "d_List.OwnElements";
  static void Push(bool on) { d_List::PushOwnElementsMode(on); }
  static void Pop(bool) noexcept { d_List::PopOwnElementsMode(); }
  static std::size_t Depth();
  static void Unwind(std::size_t depth);
  static std::string Describe();
};
// Sets the own-elements switch for a scope and restores it however the scope ends.
using OwnElementsScope = SwitchScope<OwnElementsSwitch>;

}  // namespace tq
