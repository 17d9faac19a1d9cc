/*
 * Decides which schema description answers for a database: one installed for the whole process
 * comes first, else the database's own. It also holds the factory for schema models, which is only
 * stored and handed out here.
 */
#include <tq/base/schema_access.h>

#include <tq/base/database.h>

namespace tq {

namespace {
SchemaAccess*& Installed() {
  static SchemaAccess* access = nullptr;
  return access;
}
// Its initializer registers the switch class during static initialization.
const bool g_registered = RegisterClassSwitch<SchemaAccessSwitch>();

SchemaModelFactory& Factory() {
  static SchemaModelFactory factory = nullptr;
  return factory;
}
}  // namespace

SchemaAccess* CurrentSchemaAccess() { return Installed(); }

void SchemaAccessSwitch::Set(SchemaAccess* access) noexcept { Installed() = access; }

SchemaAccess* SchemaAccessFor(d_Database& db) {
  if (SchemaAccess* installed = Installed()) return installed;
  // The result is passed on unchecked, so callers test for null as ChangeInverse does.
  return db.GetUserSchema();
}

void SetSchemaModelFactory(SchemaModelFactory factory) { Factory() = factory; }
SchemaModelFactory GetSchemaModelFactory() { return Factory(); }

}  // namespace tq
