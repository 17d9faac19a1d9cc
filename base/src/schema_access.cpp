#include <tq/base/schema_access.h>

namespace tq {

namespace {
SchemaAccess*& Installed() {
  static SchemaAccess* access = nullptr;
  return access;
}
const bool g_registered = RegisterClassSwitch<SchemaAccessSwitch>();
}  // namespace

SchemaAccess* CurrentSchemaAccess() { return Installed(); }

void SchemaAccessSwitch::Set(SchemaAccess* access) noexcept { Installed() = access; }

}  // namespace tq
