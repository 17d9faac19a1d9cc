/*
 * Keeps one process-wide pointer to the current finder, null until Set stores one, and registers
 * the switch during static initialisation.
 */
#include <tq/model/formula_cycle_finder.h>

namespace tq {

namespace {
FormulaCycleFinder* g_finder = nullptr;
const bool g_registered = RegisterClassSwitch<FormulaCycleFinderSwitch>();
}  // namespace

FormulaCycleFinder* FormulaCycleFinderSwitch::Get() { return g_finder; }

void FormulaCycleFinderSwitch::Set(Type finder) noexcept { g_finder = finder; }

}  // namespace tq
