/*
 * Holds the process-wide base that ideBase() returns, null until IdeBaseSwitch::Set stores one.
 */
#include <tq/model/ide_base.h>

namespace tq {

namespace {
TTQP* g_ideBase = nullptr;
const bool g_registered = RegisterClassSwitch<IdeBaseSwitch>();
}  // namespace

TTQP* ideBase() { return g_ideBase; }

void IdeBaseSwitch::Set(Type base) noexcept { g_ideBase = base; }

}  // namespace tq
