// The project base stores expression trees and reaches library bases through the query layer: the
// expression language plugs into the object base before any test runs, and the translation into
// the model.
#include <tq/lang/install.h>
#include <tq/translate/install.h>

namespace tq::testing {
void InstallForTests() {
  tq::InstallLanguage();
  tq::InstallTranslation();
}
}  // namespace tq::testing
