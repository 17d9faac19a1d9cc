#include <tq/base/schema_access.h>

#include <cstdio>
#include <string>

#include <tq/base/database.h>
#include <tq/base/switches.h>

namespace tq {

namespace {
SchemaAccess*& Installed() {
  static SchemaAccess* access = nullptr;
  return access;
}
const bool g_registered = RegisterSwitch("SchemaAccess", [] {
  char text[32];
  std::snprintf(text, sizeof text, "%p", static_cast<void*>(Installed()));
  return std::string(text);
});

SchemaModelFactory& Factory() {
  static SchemaModelFactory factory = nullptr;
  return factory;
}

}  // namespace

SchemaAccess* CurrentSchemaAccess() { return Installed(); }

SchemaAccess* SchemaAccessFor(d_Database& db) {
  if (SchemaAccess* installed = Installed()) return installed;
  return db.GetUserSchema();
}

void SetSchemaModelFactory(SchemaModelFactory factory) { Factory() = factory; }
SchemaModelFactory GetSchemaModelFactory() { return Factory(); }

SchemaAccessScope::SchemaAccessScope(SchemaAccess* access) : previous_(Installed()) { Installed() = access; }
SchemaAccessScope::~SchemaAccessScope() { Installed() = previous_; }

}  // namespace tq
