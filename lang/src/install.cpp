/*
 * Installs the language's hooks, loaders, factories and query processors through six plain calls
 * in sequence.
 */
#include <tq/lang/install.h>

#include "install_parts.h"

namespace tq {

void InstallLanguage() {
  InstallExpressionHooks();
  InstallTypeDefLoader();
  InstallSchemaRecords();
  InstallSchemaModel();
  InstallSqlQuery();
  InstallOqlQuery();
}

}  // namespace tq
