#pragma once
// How a base runs its object queries: OQL statements over its named collections, and the condition
// selections of a collection. The query layer installs the processor; until then both raise
// NotAvailable.
#include <string>
#include <string_view>

#include <tq/base/object.h>
#include <tq/base/switches.h>

namespace tq {

class d_Collection;
class d_Database;

class OqlQuery {
 public:
  virtual ~OqlQuery() = default;
  // The result collection of the statement run in base with self as THIS (or none); the caller
  // releases it.
  virtual Owned<d_Collection> Execute(d_Database& base, d_Object* self, const std::string& text) = 0;
  // A new result collection of the elements of collection for which the condition holds.
  virtual Owned<d_Collection> Query(d_Collection& collection, const std::string& condition) = 0;
  // The one element of collection for which the condition holds, handed to the caller; none when
  // none does. More than one raises InvalidOQL with the condition as message.
  virtual Owned<d_Object> SelectElement(d_Collection& collection, const std::string& condition) = 0;
};

// The installed processor, or nullptr.
OqlQuery* CurrentOqlQuery();
// Installs the processor for good (the query layer, when it starts).
void SetOqlQuery(OqlQuery* query);

struct OqlQuerySwitch {
  using Type = OqlQuery*;
  static constexpr std::string_view Name = "OqlQuery";
  static OqlQuery* Get() { return CurrentOqlQuery(); }
  static void Set(OqlQuery* query) noexcept { SetOqlQuery(query); }
};
// Installs a processor for a scope and restores the previous one however the scope ends.
using OqlQueryScope = SwitchScope<OqlQuerySwitch>;

}  // namespace tq
