// The configuration reads names with the language's scanner; nothing here opens bases, but the
// program installs the language as every program of the environment does.
#include <tq/lang/install.h>

namespace tq::testing {
void InstallForTests() { tq::InstallLanguage(); }
}  // namespace tq::testing
