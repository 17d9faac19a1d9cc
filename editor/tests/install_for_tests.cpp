// Nothing here opens bases holding expressions; the language is installed as every program of the
// environment does.
#include <tq/lang/install.h>

namespace tq::testing {
void InstallForTests() { tq::InstallLanguage(); }
}  // namespace tq::testing
