// The scopes the section tests run over: the same tests once over the stored variables and once
// over the environment's class scopes (ctest SectionOverEnvironmentScopes).
#include <cstdlib>
#include <string>

#include <tq/translate/class_scopes.h>

#include "section_fixture.h"

namespace tq::testing {

std::unique_ptr<IClassScopes> MakeSectionScopes(d_Database* db) {
  const char* wanted = std::getenv("TQ_SECTION_SCOPES");
  if (wanted != nullptr && std::string(wanted) == "environment") return std::make_unique<TideClassScopes>();
  return std::make_unique<StoredScopes>(db);
}

}  // namespace tq::testing
