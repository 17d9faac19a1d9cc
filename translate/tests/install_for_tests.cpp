// Equations are expression trees: the expression language plugs into the object base before any
// test runs, and the translation into the model.
#include <tq/lang/install.h>
#include <tq/translate/install.h>

namespace tq::testing {
void InstallForTests() {
  tq::InstallLanguage();
  tq::InstallTranslation();
}
}  // namespace tq::testing
