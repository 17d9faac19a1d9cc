// Dependence and the object space of shared loaded objects. The object space itself is built in
// its own unit; until then Dependence cannot be switched on, so none of the calls below is
// reached with a space.
#include <tq/base/database.h>
#include <tq/base/kinds.h>

namespace tq {

void d_Database::SetDependence(bool on) {
  if (on == dependence_) return;
  if (on) throw NotAvailable("The object space (Dependence)");
  DestroyObjectSpace();
  dependence_ = false;
}

d_Object* d_Database::SpaceFetch(TOID /*id*/, const ClassInfo* /*cls*/) {
  throw NotAvailable("The object space (Dependence)");
}

void d_Database::DestroyObjectSpace() noexcept { space_ = nullptr; }

void d_Database::ForgetShared(d_Object* /*object*/) {}
void d_Database::NoteWritten(TOID /*id*/) {}
void d_Database::NoteDeleted(TOID /*id*/) {}
void d_Database::SpaceLevelEnded(bool /*accepted*/) {}
void d_Database::SpaceRefreshAll() {}

Controller* d_Database::SpaceGetController(TOID /*id*/) { return nullptr; }
void d_Database::SpaceRegisterController(TOID /*id*/, Controller* /*window*/) {
  throw NotAvailable("The object space (controllers)");
}
void d_Database::SpaceUnregisterController(TOID /*id*/, Controller* /*window*/) {
  throw NotAvailable("The object space (controllers)");
}

}  // namespace tq
