// External references between bases, OQL queries and the schema model of a base: built in later
// units. Until then each entry names what is missing.
#include <tq/base/database.h>
#include <tq/base/kinds.h>
#include <tq/base/notice.h>

namespace tq {

namespace {
constexpr const char* kExternal = "External references between bases";
constexpr const char* kExternalRoot = "__EXOL";
}  // namespace

d_Database* d_Database::OpenExternalBase(const std::string& /*baseName*/) { throw NotAvailable(kExternal); }

TOID d_Database::QueryExternalOid(d_Database* /*base*/, TOID /*context*/, const std::string& /*query*/) {
  throw NotAvailable(kExternal);
}

TOID d_Database::MakeExternalRef(const std::string& /*baseName*/, TOID /*context*/, const std::string& /*query*/) {
  throw NotAvailable(kExternal);
}

TtqbExtObj* d_Database::FindExternalRefByTarget(const std::string& /*baseName*/, TOID /*target*/) { return nullptr; }

TtqbExtObj* d_Database::FindExternalRef(TOID /*id*/) { return nullptr; }

TtqbExtObj* d_Database::GetExternalRef(TOID /*id*/) { throw NotAvailable(kExternal); }

bool d_Database::ExternalTarget(TOID id, TOID& target, d_Database*& base) {
  GetExternalRef(id);
  target = NullOid;
  base = nullptr;
  return false;
}

void d_Database::ResolveExternalRefs() {
  if (searchFolders_.empty()) return;
  if (OidIsNull(FindName(kExternalRoot))) return;
  // The base opens; its external references stay unresolved, as with a library not found.
  CurrentUserNotice().Warning("Unresolved external reference", std::string(kExternal) + " is not available yet");
}

void d_Database::DropExternals() noexcept {
  externalRefs_.clear();
  // Each slot is emptied before its base goes, so that the base does not find itself in the list.
  for (std::unique_ptr<d_Database>& base : externalBases_) base.reset();
  externalBases_.clear();
}

d_Object* d_Database::ExecOQL(const std::string& /*query*/) { throw NotAvailable("The OQL query processor"); }

d_Object* d_Database::ExecObjectOQL(d_Object* /*object*/, const std::string& /*query*/) {
  throw NotAvailable("The OQL query processor");
}

TtqbProject* d_Database::GetProject() { throw NotAvailable("The schema model of a base"); }

void d_Database::FreeProjectModel() noexcept {
  project_ = nullptr;
  oql_ = nullptr;
}

}  // namespace tq
