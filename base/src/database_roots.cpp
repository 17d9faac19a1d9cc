// Named roots: entries (a short-string name and the named identifier) kept in the one persistent
// list of the base whose identifier the kernel gives. The list is walked record by record here, in
// the stored layouts of the list header, its nodes, the entries and their names, so that the
// database does not depend on the list classes built on top of it.
#include <algorithm>
#include <cstring>
#include <unordered_set>

#include <tq/base/coded_string.h>
#include <tq/base/database.h>
#include <tq/base/database_roots.h>
#include <tq/base/kinds.h>
#include <tq/base/record_codec.h>
#include <tq/base/text.h>

#include "value_records.h"

namespace tq {

namespace {

using values_detail::ShortRecord;
using values_detail::ShortRecordText;

// List header: first node, last node, 0, element class, element kind, count.
struct Header {
  // Offsets 0, 4 and 12 hold the first node, the last node and the count. The bytes between have
  // no setters, so a header that was read and rewritten keeps its element class and kind as
  // stored.
  std::uint8_t raw[16] = {};
  TOID First() const { return GetLE<std::uint32_t>(raw); }
  TOID Last() const { return GetLE<std::uint32_t>(raw + 4); }
  std::uint32_t Count() const { return GetLE<std::uint32_t>(raw + 12); }
  void SetFirst(TOID v) { PutLE<std::uint32_t>(raw, v); }
  void SetLast(TOID v) { PutLE<std::uint32_t>(raw + 4, v); }
  void SetCount(std::uint32_t v) { PutLE<std::uint32_t>(raw + 12, v); }
};

// List node: previous node, element, next node, mark.
struct Node {
  // Not part of the stored bytes: ReadNode or the creation in Add fills it, so that the node can
  // later be written back or deleted.
  TOID id = NullOid;
  std::uint8_t raw[16] = {};
  TOID Prev() const { return GetLE<std::uint32_t>(raw); }
  TOID Element() const { return GetLE<std::uint32_t>(raw + 4); }
  TOID Next() const { return GetLE<std::uint32_t>(raw + 8); }
  void SetPrev(TOID v) { PutLE<std::uint32_t>(raw, v); }
  void SetElement(TOID v) { PutLE<std::uint32_t>(raw + 4, v); }
  void SetNext(TOID v) { PutLE<std::uint32_t>(raw + 8, v); }
};

// Holds the kernel's lock on the base for one scope, so that early returns and exceptions release
// it too. A copy would unlock a second time, hence the deleted copies.
class RootLock {
 public:
  explicit RootLock(const d_Database& db) : h1_(db.Handle1()), h2_(db.Handle2()) { kernel::LockTQBase(h1_, h2_); }
  ~RootLock() { kernel::UnLockTQBase(h1_, h2_); }
  RootLock(const RootLock&) = delete;
  RootLock& operator=(const RootLock&) = delete;

 private:
  std::int32_t h1_, h2_;
};

}  // namespace

// The walk shared by Find and Remove: the node holding the entry named name, with the
// entry's identifier and its name's identifier.
namespace {
// Filled only when FindEntry succeeds. Find needs just the named identifier; Remove needs the
// others to unlink the node and delete the three records.
struct Match {
  Node node;
  TOID entry = NullOid;
  TOID nameId = NullOid;
  TOID named = NullOid;
};

bool ReadNode(d_Database& db, TOID id, Node& node) {
  node.id = id;
  return db.ReadRecord(nullptr, id, kinds::ListNode, 0, node.raw, sizeof node.raw);
}

// Gives the plain text of a name, decoded if the base codes its strings, so that FindEntry can
// compare it with what the caller passed. An empty or unreadable record gives an empty name.
std::string ReadName(d_Database& db, TOID nameId) {
  std::uint8_t buf[256] = {};
  std::uint32_t len = db.GetRecordLength(nameId);
  if (len == 0) return {};
  if (len > sizeof buf) len = sizeof buf;
  if (!db.ReadRecord(nullptr, nameId, kinds::ShortString, 0, buf, len)) return {};
  std::string text = ShortRecordText(buf, len);
  if (db.HasCodedStrings()) db.KeyWordCoder().DecodeInPlace(std::span<char>(text));
  return text;
}

// The header is a result as well: Remove changes the copy read here and writes it back. Where a
// name occurs twice, the entry nearer the head wins.
bool FindEntry(d_Database& db, TOID gol, const std::string& name, Header& header, Match& match) {
  if (!db.ReadRecord(nullptr, gol, kinds::List, 0, header.raw, sizeof header.raw)) return false;
  TOID at = header.First();
  // At most count steps and no node twice: a damaged, cyclic chain must not loop forever.
  std::unordered_set<TOID> seen;
  for (std::uint32_t i = 0; i < header.Count() && OidIsAssigned(at) && seen.insert(at).second; ++i) {
    Node node;
    if (!ReadNode(db, at, node)) return false;
    std::uint8_t entry[8] = {};
    // An unreadable entry is passed over, since its node still leads on to the next one; an
    // unreadable node ends the search, as there is no link left to follow.
    if (db.ReadRecord(nullptr, node.Element(), kinds::RootEntry, 0, entry, sizeof entry)) {
      TOID nameId = GetLE<std::uint32_t>(entry);
      if (ReadName(db, nameId) == name) {
        match.node = node;
        match.entry = node.Element();
        match.nameId = nameId;
        match.named = GetLE<std::uint32_t>(entry + 4);
        return true;
      }
    }
    at = node.Next();
  }
  return false;
}
}  // namespace

// A base without a root list, an unknown name and a failed read all give NullOid.
TOID DatabaseRoots::Find(const std::string& name) {
  TOID gol = kernel::GetGOLindex(db_.Handle1(), db_.Handle2());
  if (OidIsNull(gol)) return NullOid;
  RootLock lock(db_);
  Header header;
  Match match;
  return FindEntry(db_, gol, name, header, match) ? match.named : NullOid;
}

// Appends at the tail, creating name, entry and node in that order because each record stores the
// identifier of the one before. No check is made here for a name already present. An Exception
// from the kernel calls becomes false.
bool DatabaseRoots::Add(const std::string& name, TOID id) {
  try {
    TOID gol = kernel::GetGOLindex(db_.Handle1(), db_.Handle2());
    if (OidIsNull(gol)) return false;
    RootLock lock(db_);
    Header header;
    if (!db_.ReadRecord(nullptr, gol, kinds::List, 0, header.raw, sizeof header.raw)) return false;

    // The cut comes before the coding, while the text is still UTF-8; coding works in place and so
    // keeps the length.
    std::string text(CutUtf8(name, 255));
    if (db_.HasCodedStrings()) db_.KeyWordCoder().CodeInPlace(std::span<char>(text));
    std::vector<std::uint8_t> nameRec = ShortRecord(text);
    TOID nameId = db_.CreateRecord(nullptr, NullOid, nameRec.data(), kinds::ShortString, 0,
                                   static_cast<std::uint32_t>(nameRec.size()));
    if (OidIsNull(nameId)) return false;

    std::uint8_t entry[8];
    PutLE<std::uint32_t>(entry, nameId);
    PutLE<std::uint32_t>(entry + 4, id);
    TOID entryId = db_.CreateRecord(nullptr, NullOid, entry, kinds::RootEntry, 0, sizeof entry);
    if (OidIsNull(entryId)) return false;

    Node node;
    // The next link and the mark stay zero, which makes this node the new tail.
    node.SetPrev(header.Last());
    node.SetElement(entryId);
    node.id = db_.CreateRecord(nullptr, NullOid, node.raw, kinds::ListNode, 0, sizeof node.raw);
    if (OidIsNull(node.id)) return false;
    // With nodes A and B stored and C added, C points back to B, B gets C as its next node, and
    // the header keeps A as first. Only an empty list changes its first node.
    if (OidIsAssigned(header.Last())) {
      Node last;
      if (!ReadNode(db_, header.Last(), last)) return false;
      last.SetNext(node.id);
      if (!db_.WriteRecord(nullptr, last.id, kinds::ListNode, 0, sizeof last.raw, last.raw)) return false;
    } else {
      header.SetFirst(node.id);
    }
    // The header is written last. Until then the stored count is the old one, and a walk limited
    // by it stops before the new node.
    header.SetLast(node.id);
    header.SetCount(header.Count() + 1);
    return db_.WriteRecord(nullptr, gol, kinds::List, 0, sizeof header.raw, header.raw);
  } catch (const Exception&) {
    return false;
  }
}

// Unlinks the node from its neighbours and the header before deleting the records, so that the
// list does not lead to a deleted node. Taking B out of A, B, C joins A and C and leaves both
// ends; taking out a sole node leaves both ends null and the count 0. The named object itself is
// not deleted.
bool DatabaseRoots::Remove(const std::string& name) {
  TOID gol = kernel::GetGOLindex(db_.Handle1(), db_.Handle2());
  if (OidIsNull(gol)) return false;
  RootLock lock(db_);
  Header header;
  Match match;
  if (!FindEntry(db_, gol, name, header, match)) return false;
  const Node& node = match.node;
  if (OidIsAssigned(node.Prev())) {
    Node prev;
    if (ReadNode(db_, node.Prev(), prev)) {
      prev.SetNext(node.Next());
      db_.WriteRecord(nullptr, prev.id, kinds::ListNode, 0, sizeof prev.raw, prev.raw);
    }
  } else {
    header.SetFirst(node.Next());
  }
  if (OidIsAssigned(node.Next())) {
    Node next;
    if (ReadNode(db_, node.Next(), next)) {
      next.SetPrev(node.Prev());
      db_.WriteRecord(nullptr, next.id, kinds::ListNode, 0, sizeof next.raw, next.raw);
    }
  } else {
    header.SetLast(node.Prev());
  }
  // Cannot wrap below zero: FindEntry finds a match only while its step index is less than the
  // count, so the count is at least 1.
  header.SetCount(header.Count() - 1);
  db_.WriteRecord(nullptr, gol, kinds::List, 0, sizeof header.raw, header.raw);
  db_.DeleteRecord(nullptr, node.id, kinds::ListNode, 0);
  // The entry goes with its name.
  if (OidIsAssigned(match.nameId)) db_.DeleteRecord(nullptr, match.nameId, kinds::ShortString, 0);
  db_.DeleteRecord(nullptr, match.entry, kinds::RootEntry, 0);
  return true;
}

// --- The ODMG forms ----------------------------------------------------------------------------------

void d_Database::SetObjectName(d_Object* object, const std::string& name) {
  // The check comes before the null test, so a call without a transaction raises even for a null
  // object.
  CheckTransaction();
  if (object == nullptr) return;
  // An object without an identifier is inserted first, because the entry must have one to point
  // to.
  if (OidIsNull(object->Oid())) {
    object->Insert();
  } else if (OidIsAssigned(roots_.Find(name))) {
    throw ObjectNameNotUnique(name);
  }
  roots_.Add(name, object->Oid());
}

// The identifier is looked up before the removal, which reports only success, so that the object
// can still be fetched and returned. The object stays in the base; just its name goes.
d_Object* d_Database::RemoveObjectName(const std::string& name) {
  CheckTransaction();
  TOID id = roots_.Find(name);
  if (OidIsNull(id)) throw ObjectNameNotFound(name);
  roots_.Remove(name);
  return FetchObject(id);
}

// Unlike Find, which answers NullOid, an unknown name raises here.
d_Object* d_Database::LookupObject(const std::string& name) {
  CheckTransaction();
  TOID id = roots_.Find(name);
  if (OidIsNull(id)) throw ObjectNameNotFound(name);
  return FetchObject(id);
}

}  // namespace tq
