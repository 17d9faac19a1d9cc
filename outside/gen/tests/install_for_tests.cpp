// The generator reads project bases holding expression trees and runs the environment's equation
// analysis: the expression language and the translation plug in before any test runs.
#include <tq/lang/install.h>
#include <tq/translate/install.h>

namespace tq::testing {
void InstallForTests() {
  tq::InstallLanguage();
  tq::InstallTranslation();
}
}  // namespace tq::testing
