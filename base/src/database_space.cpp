// Dependence and the object space of shared loaded objects: the database's side of it.
#include <tq/base/database.h>
#include <tq/base/object_space.h>

namespace tq {

void d_Database::SetDependence(bool on) {
  if (on == dependence_) return;
  if (on) {
    space_ = std::make_unique<TtqbObjSpace>(this);
    dependence_ = true;
    return;
  }
  dependence_ = false;
  DestroyObjectSpace();
}

d_Object* d_Database::SpaceFetch(TOID id, const ClassInfo* cls) {
  if (space_ == nullptr) return nullptr;
  return space_->Fetch(id, cls);
}

void d_Database::DestroyObjectSpace() noexcept {
  // Forget the space before it goes, so that the releases it makes do not look for it.
  std::unique_ptr<TtqbObjSpace> space = std::move(space_);
  space.reset();
}

void d_Database::ForgetShared(d_Object* object) {
  if (space_ != nullptr) space_->RemoveInstance(object);
}

void d_Database::NoteWritten(TOID id, const d_Object* writer) {
  if (space_ != nullptr) space_->NoteWritten(id, levels_.Inside(), writer);
}

void d_Database::NoteDeleted(TOID id) {
  if (space_ != nullptr) space_->NoteDeleted(id, levels_.Inside());
}

void d_Database::SpaceLevelEnded(bool accepted) {
  if (space_ != nullptr) space_->LevelEnded(accepted);
}

void d_Database::SpaceRefreshRestored(const std::vector<TOID>& restored) {
  if (space_ != nullptr) space_->RefreshRestored(restored);
}

Controller* d_Database::SpaceGetController(TOID id) { return space_ != nullptr ? space_->GetController(id) : nullptr; }

void d_Database::SpaceRegisterController(TOID id, Controller* window) {
  if (space_ != nullptr) space_->RegisterController(id, window);
}

void d_Database::SpaceUnregisterController(TOID id, Controller* window) {
  if (space_ != nullptr) space_->UnregisterController(id, window);
}

}  // namespace tq
