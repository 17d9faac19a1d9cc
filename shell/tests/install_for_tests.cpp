// The shell's tests install what the program installs.
#include <tq/lang/install.h>
#include <tq/translate/install.h>

namespace tq::testing {
void InstallForTests() {
  tq::InstallLanguage();
  tq::InstallTranslation();
}
}  // namespace tq::testing
