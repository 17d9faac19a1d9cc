// The text compiler builds project bases: the expression language plugs into the object base and
// the translation into the model before any test runs, as in the program.
#include <tq/lang/install.h>
#include <tq/translate/install.h>

namespace tq::testing {
void InstallForTests() {
  tq::InstallLanguage();
  tq::InstallTranslation();
}
}  // namespace tq::testing
