// Equations are expression trees: the expression language plugs into the object base before any
// test runs.
#include <tq/lang/install.h>

namespace tq::testing {
void InstallForTests() { tq::InstallLanguage(); }
}  // namespace tq::testing
