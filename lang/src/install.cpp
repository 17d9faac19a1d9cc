#include <tq/lang/install.h>

#include "install_parts.h"

namespace tq {

void InstallLanguage() {
  InstallExpressionHooks();
  InstallTypeDefLoader();
  InstallParser();
  InstallSchemaRecords();
  InstallSchemaModel();
  InstallSqlQuery();
  InstallOqlQuery();
}

}  // namespace tq
