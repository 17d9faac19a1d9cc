#include <tq/base/schema_access.h>

namespace tq {

namespace {
SchemaAccess*& Installed() {
  static SchemaAccess* access = nullptr;
  return access;
}
}  // namespace

SchemaAccess* CurrentSchemaAccess() { return Installed(); }

SchemaAccessScope::SchemaAccessScope(SchemaAccess* access) : previous_(Installed()) { Installed() = access; }
SchemaAccessScope::~SchemaAccessScope() { Installed() = previous_; }

}  // namespace tq
