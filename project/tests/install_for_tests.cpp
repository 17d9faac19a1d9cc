// The project base stores expression trees and reaches library bases through the SQL processor:
// the expression language plugs into the object base before any test runs.
#include <tq/lang/install.h>

namespace tq::testing {
void InstallForTests() { tq::InstallLanguage(); }
}  // namespace tq::testing
