#include <tq/project/win_viewer.h>

#include <utility>

#include <tq/base/object.h>
#include <tq/translate/win_templ.h>

namespace tq {

TideWinViewer* TideWinViewer::Create(d_Object* object, TideWinTempl* window) {
  return new TideWinViewer(object, window);
}

TideWinViewer::TideWinViewer(d_Object* object, TideWinTempl* window) : object_(object), window_(window) {
  if (object_ != nullptr) object_->AddViewer(this);
}

TideWinViewer::~TideWinViewer() { Forget(); }

void TideWinViewer::Forget() noexcept {
  d_Object* object = std::exchange(object_, nullptr);
  if (object == nullptr) return;
  try {
    object->RemoveViewer(this);
  } catch (...) {
    // Letting go of an object never fails the window.
  }
}

void TideWinViewer::Release() {
  if (inNotice_) {
    releaseAfterNotice_ = true;
    return;
  }
  delete this;
}

bool TideWinViewer::IsViewing(d_Object* object) const { return object_ != nullptr && object_->IsEqual(object); }

void TideWinViewer::ObjectChanged(d_Object* /*object*/) {
  if (inNotice_ || window_ == nullptr) return;
  inNotice_ = true;
  try {
    window_->Refresh();
  } catch (...) {
    // A refresh is a notice: it never fails the change that caused it.
  }
  inNotice_ = false;
  if (releaseAfterNotice_) delete this;
}

void TideWinViewer::ObjectDeleted(d_Object* /*object*/) {}

void TideWinViewer::ObjectDetached(d_Object* object) {
  if (object == object_) Forget();
}

}  // namespace tq
