// Equations are expression trees: the expression language plugs into the object base before any
// test runs; calls of user functions see through the functions' bodies.
#include <tq/lang/install.h>
#include <tq/translate/alg_function.h>

namespace tq::testing {
void InstallForTests() {
  tq::InstallLanguage();
  tq::InstallAlgFunctions();
}
}  // namespace tq::testing
