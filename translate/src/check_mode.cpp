/*
 * Holds the full-check switch as one process-wide flag, initially off, and registers it during
 * static initialisation.
 */
#include <tq/translate/check_mode.h>

namespace tq {

namespace {
bool fullCheck = false;
const bool fullCheckRegistered = RegisterClassSwitch<FullCheckModeSwitch>();
}  // namespace

bool FullCheckModeSwitch::Get() { return fullCheck; }
void FullCheckModeSwitch::Set(bool on) noexcept { fullCheck = on; }

}  // namespace tq
