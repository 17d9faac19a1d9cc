// The configuration reads names with the language's scanner, and the project options open project
// bases: the program installs the language and the translation as every program of the environment
// does.
#include <tq/lang/install.h>
#include <tq/translate/install.h>

namespace tq::testing {
void InstallForTests() {
  tq::InstallLanguage();
  tq::InstallTranslation();
}
}  // namespace tq::testing
