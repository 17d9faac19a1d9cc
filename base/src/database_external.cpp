// External references between bases (the database's part of them), and the schema model of a base.
#include <algorithm>
#include <cstdio>

#include <tq/base/database.h>
#include <tq/base/database_externals.h>
#include <tq/base/external_query.h>
#include <tq/base/kernel.h>
#include <tq/base/kinds.h>
#include <tq/base/list.h>
#include <tq/base/memos.h>
#include <tq/base/notice.h>
#include <tq/base/schema_access.h>
#include <tq/base/switches.h>
#include <tq/base/text.h>
#include <tq/base/texts.h>

#include "at_exit.h"

namespace tq {

namespace {

constexpr const char* kExternalRoot = "__EXOL";

ExternalQuery*& InstalledQuery() {
  static ExternalQuery* query = nullptr;
  return query;
}

const bool g_queryRegistered = RegisterClassSwitch<ExternalQuerySwitch>();

// The paths of the bases being opened as external bases, outermost first: two library bases that
// refer to each other must not open each other without end.
std::vector<std::string>& OpeningChain() {
  static thread_local std::vector<std::string> chain;
  return chain;
}

bool IsPlainBaseName(const std::string& name) {
  return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

}  // namespace

ExternalQuery* CurrentExternalQuery() { return InstalledQuery(); }
void SetExternalQuery(ExternalQuery* query) { InstalledQuery() = query; }

DatabaseExternals::DatabaseExternals(d_Database& db) : db_(db) {}

DatabaseExternals::~DatabaseExternals() = default;

d_Database* DatabaseExternals::OpenBase(const std::string& baseName) {
  const std::string upper = AsciiUpper(baseName);
  if (upper.empty() || upper == db_.BaseName()) return &db_;
  for (const std::unique_ptr<d_Database>& base : bases_)
    if (base != nullptr && base->BaseName() == upper) return base.get();
  // A base name is a file name in a search folder, never a path: a stored name must not reach a
  // file outside them.
  if (!IsPlainBaseName(baseName)) return nullptr;
  std::string path = db_.FindInSearchFolders(baseName + ".tqb");
  if (path.empty()) return nullptr;
  std::vector<std::string>& chain = OpeningChain();
  if (path == db_.tqbPath() || std::find(chain.begin(), chain.end(), path) != chain.end()) return nullptr;

  std::unique_ptr<d_Database> base = db_.NewSameClass();
  base->SetSearchFolders(db_.SearchFolderText());
  chain.push_back(path);
  detail::AtExit pop{[&chain] { chain.pop_back(); }};
  // The kernel opens the next base read-only; the one-shot is used up whether the open succeeds.
  kernel::SetTQBaseMode(-1, 0, kernel::ModeReadOnly, 1);
  bool opened = false;
  try {
    opened = base->OpenBase(path, "");
  } catch (const std::exception&) {
    opened = false;
  }
  if (!opened || !base->IsOpen()) return nullptr;
  base->SetReadOnly(true);
  d_Database* raw = base.get();
  raw->Externals().SetHomeList(&bases_);
  raw->SetDependence(true);
  bases_.push_back(std::move(base));
  return raw;
}

TOID DatabaseExternals::QueryOid(d_Database* base, TOID context, const std::string& query) {
  if (base == nullptr) return NullOid;
  Owned<d_Object> start;
  if (OidIsAssigned(context)) {
    if ((db_.GetKind(context) & 0x7F) != kinds::ExternalRef) return NullOid;
    start = Own(db_.LoadObject(context));
  }
  ExternalQuery* processor = CurrentExternalQuery();
  if (processor == nullptr) throw NotAvailable("The query processor of external references");
  std::vector<TOID> found = processor->Execute(*base, start.get(), query);
  if (found.empty()) throw tqb_Error(query + ": " + "Object not found");
  if (found.size() > 1) throw tqb_Error(query + ": " + "Too many objects");
  return found.front();
}

TOID DatabaseExternals::MakeRef(const std::string& baseName, TOID context, const std::string& query) {
  const std::string upper = AsciiUpper(baseName);
  // The record keeps "<base>:<query>" up to a zero byte: a name holding the separator, or either
  // text holding a zero byte, would read back as another reference.
  if (!upper.empty() && upper != db_.BaseName()) {
    if (baseName.find(':') != std::string::npos || !IsPlainBaseName(baseName))
      throw tqb_Error("External base name \"" + baseName +
                      "\" cannot be stored: it holds ':', a folder separator or a zero byte");
    if (query.find('\0') != std::string::npos)
      throw tqb_Error("External reference query cannot be stored: it holds a zero byte");
  }
  d_Database* base = OpenBase(baseName);
  if (base == nullptr) return NullOid;
  TOID target = QueryOid(base, context, query);
  if (OidIsNull(target)) return NullOid;
  if (base == &db_) return target;
  if (TtqbExtObj* known = FindRefByTarget(baseName, target)) return known->Oid();

  Owned<TtqbExtObj> ref = MakeOwned<TtqbExtObj>(&db_);
  ref->Query = query;
  ref->Target = target;
  ref->Context = context;
  if (OidIsAssigned(context)) {
    if (TtqbExtObj* outer = FindRef(context)) {
      ++outer->UseCount;
      const bool track = db_.TrackChanges();
      db_.SetTrackChanges(false);
      detail::AtExit restore{[this, track] { db_.SetTrackChanges(track); }};
      outer->Update();
    }
  }
  ref->BaseName = upper;
  ref->TargetBase = base;
  ref->UseCount = 1;
  ref->Insert();

  Owned<d_List> list = MakeOwned<d_List>(&db_);
  TOID listId = db_.Roots().Find(kExternalRoot);
  if (OidIsNull(listId)) {
    list->Insert();
    db_.Roots().Add(kExternalRoot, list->Oid());
  } else {
    list->SetOid(listId);
    list->Load();
  }
  list->Append(ref.get());
  const TOID id = ref->Oid();
  refs_.push_back(std::move(ref));
  return id;
}

TtqbExtObj* DatabaseExternals::FindRefByTarget(const std::string& baseName, TOID target) {
  const std::string upper = AsciiUpper(baseName);
  for (const Owned<TtqbExtObj>& ref : refs_)
    if (ref->BaseName == upper && ref->Target == target) return ref.get();
  return nullptr;
}

TtqbExtObj* DatabaseExternals::FindRef(TOID id) {
  for (const Owned<TtqbExtObj>& ref : refs_)
    if (ref->Oid() == id) return ref.get();
  return nullptr;
}

TtqbExtObj* DatabaseExternals::GetRef(TOID id) {
  if (TtqbExtObj* known = FindRef(id)) return known;
  if (OidIsNull(id) || (db_.GetKind(id) & 0x7F) != kinds::ExternalRef) return nullptr;
  if (std::find(resolving_.begin(), resolving_.end(), id) != resolving_.end()) return nullptr;
  resolving_.push_back(id);
  detail::AtExit pop{[this] { resolving_.pop_back(); }};
  Owned<TtqbExtObj> ref = MakeOwned<TtqbExtObj>(&db_);
  ref->SetOid(id);
  ref->Load();
  d_Database* base = OpenBase(ref->BaseName);
  if (base == nullptr) return nullptr;
  TOID target = QueryOid(base, ref->Context, ref->Query);
  if (OidIsNull(target)) return nullptr;
  ref->Target = target;
  ref->TargetBase = base;
  refs_.push_back(std::move(ref));
  return refs_.back().get();
}

bool DatabaseExternals::Target(TOID id, TOID& target, d_Database*& base) {
  target = NullOid;
  base = nullptr;
  // Loading an object never raises for a target that cannot be found: it gives none.
  TtqbExtObj* ref = nullptr;
  try {
    ref = GetRef(id);
  } catch (const Exception&) {
    return false;
  }
  if (ref == nullptr || ref->TargetBase == nullptr) return false;
  target = ref->Target;
  base = ref->TargetBase;
  return true;
}

void DatabaseExternals::ResolveAll() {
  TOID listId = db_.Roots().Find(kExternalRoot);
  if (OidIsNull(listId) || db_.SearchFolders().empty()) return;
  Owned<d_List> list = MakeOwned<d_List>(&db_);
  list->SetOid(listId);
  list->Load();
  Owned<TtqbExtObj> entry = MakeOwned<TtqbExtObj>(&db_);
  list->First();
  while (!list->AtEnd()) {
    TOID id = list->NextOID();
    entry->Clear();
    entry->SetOid(id);
    if ((db_.GetKind(id) & 0x7F) == kinds::ExternalRef) entry->Load();
    TtqbExtObj* resolved = nullptr;
    try {
      resolved = GetRef(id);
    } catch (const Exception&) {
      // A library that changed must not stop the base from opening: the reference stays unresolved.
    }
    if (resolved == nullptr)
      CurrentUserNotice().Error(std::string(basetext::UnresolvedExternal), OidToStr(id) + " " + entry->Query);
  }
}

void DatabaseExternals::Drop() noexcept {
  refs_.clear();
  // An external base is read-only: it closes without saving. Each slot is emptied before its base
  // goes, so that the base does not find itself in the list.
  for (std::unique_ptr<d_Database>& base : bases_) base.reset();
  bases_.clear();
}

void DatabaseExternals::LeaveHomeList() noexcept {
  if (homeList_ == nullptr) return;
  for (std::unique_ptr<d_Database>& slot : *homeList_)
    if (slot.get() == &db_) (void)slot.release();
}

UserSchema* d_Database::GetUserSchema() {
  if (schema_ != nullptr) return schema_.get();
  SchemaModelFactory factory = GetSchemaModelFactory();
  // Asked again while the model is being built (by something the model loads): there is none yet.
  if (factory == nullptr || !IsOpen() || buildingSchema_) return nullptr;
  buildingSchema_ = true;
  detail::AtExit done{[this] { buildingSchema_ = false; }};
  schema_.reset(factory(this));
  return schema_.get();
}

TtqbProject* d_Database::GetProject() {
  if (GetSchemaModelFactory() == nullptr) throw NotAvailable("The schema model of a base");
  if (!IsOpen()) RaiseError(tqberr::NotOpen);
  UserSchema* schema = GetUserSchema();
  if (schema == nullptr) throw tqb_Error("The schema model of the base is being built");
  return schema->Project();
}

void d_Database::FreeProjectModel() noexcept { schema_.reset(); }

}  // namespace tq
