#pragma once
// How a base finds the object that an external reference names in another base: by running the
// reference's query there. The query layer installs the processor; until then (and in tests) any
// answer may be installed for a scope.
#include <string>
#include <string_view>
#include <vector>

#include <tq/base/oid.h>
#include <tq/base/switches.h>

namespace tq {

class d_Database;
class d_Object;

class ExternalQuery {
 public:
  virtual ~ExternalQuery() = default;
  // The identifiers of the objects that the query text finds in base, starting from start (or
  // from nothing); they must belong to base. Errors of the query raise.
  virtual std::vector<TOID> Execute(d_Database& base, d_Object* start, const std::string& text) = 0;
};

// The installed processor, or nullptr.
ExternalQuery* CurrentExternalQuery();
// Installs the processor for good (the query layer, when it starts).
void SetExternalQuery(ExternalQuery* query);

// The installed processor as a class-wide switch.
struct ExternalQuerySwitch {
  using Type = ExternalQuery*;
  static constexpr std::string_view Name = "ExternalQuery";
  static ExternalQuery* Get() { return CurrentExternalQuery(); }
  static void Set(ExternalQuery* query) noexcept { SetExternalQuery(query); }
};
// Installs a processor for a scope and restores the previous one however the scope ends.
using ExternalQueryScope = SwitchScope<ExternalQuerySwitch>;

}  // namespace tq
