#pragma once
// External references of a base: objects of other bases, found there by a query (external_query.h)
// and referred to from this base through records of kind 19 listed under "__EXOL". The other bases
// are opened read-only from the search folders and live until this base closes. A part of the
// database (d_Database::Externals).
#include <memory>
#include <string>
#include <vector>

#include <tq/base/object.h>
#include <tq/base/oid.h>

namespace tq {

class d_Database;
class TtqbExtObj;

class DatabaseExternals {
 public:
  using BaseList = std::vector<std::unique_ptr<d_Database>>;

  explicit DatabaseExternals(d_Database& db);
  ~DatabaseExternals();
  DatabaseExternals(const DatabaseExternals&) = delete;
  DatabaseExternals& operator=(const DatabaseExternals&) = delete;

  // This base for an empty name or its own name; an external base already open under that name;
  // else the file "<name>.tqb" (letter case ignored) of the first search folder that holds it,
  // opened read-only with Dependence on. nullptr when none is found or it does not open.
  d_Database* OpenBase(const std::string& baseName);
  // The one object the query finds in base (from the target of the external reference context when
  // it is not null). Null when context is no external reference; tqb_Error "<query>: Object not
  // found" / "<query>: Too many objects".
  TOID QueryOid(d_Database* base, TOID context, const std::string& query);
  // The identifier to store for the object: its own for this base, else that of an external
  // reference (the same one for the same target). Null when the base or the object is not found.
  // Raises tqb_Error for a base name that the stored record would not give back (one holding ':'),
  // storing nothing.
  TOID MakeRef(const std::string& baseName, TOID context, const std::string& query);
  // Loaded references (borrowed: this base holds them until it closes).
  TtqbExtObj* FindRefByTarget(const std::string& baseName, TOID target);
  TtqbExtObj* FindRef(TOID id);
  // The loaded reference of id, or the record at id resolved and added to the loaded ones; nullptr
  // when it does not resolve. Query errors pass to the caller.
  TtqbExtObj* GetRef(TOID id);
  // The target of the external reference at id (GetRef): true with its identifier and base; false,
  // without raising, when it does not resolve.
  bool Target(TOID id, TOID& target, d_Database*& base);
  // Resolves every listed reference (at open); one that does not resolve is told to the user.
  void ResolveAll();
  // Frees the references and the bases (the base closes or goes).
  void Drop() noexcept;

  // The external bases this base opened; it owns them.
  BaseList& Bases() { return bases_; }
  // The external references resolved so far; it owns them.
  const std::vector<Owned<TtqbExtObj>>& Refs() const { return refs_; }
  // The list of external bases that owns this base (nullptr for a base of its own).
  BaseList* HomeList() const { return homeList_; }
  void SetHomeList(BaseList* list) { homeList_ = list; }
  // This base destroyed other than by the list that owns it: the list must not destroy it again.
  void LeaveHomeList() noexcept;

 private:
  d_Database& db_;
  BaseList bases_;
  BaseList* homeList_ = nullptr;
  std::vector<Owned<TtqbExtObj>> refs_;
  // References being resolved (a damaged chain of contexts must not recurse without end).
  std::vector<TOID> resolving_;
};

}  // namespace tq
