#pragma once
// The viewer that ties a stored object to an editor window: a change of the object asks the window
// to reload. A reload that changes the object again is not followed (the window is not asked a
// second time from inside its own reload).
#include <tq/base/viewer.h>

namespace tq {

class d_Object;
class TideWinTempl;

class TideWinViewer : public TtqbViewer {
 public:
  // A viewer of the object for the window, registered with the object. Both are borrowed: the
  // window keeps the object and itself alive until it releases the viewer (a detached object is
  // forgotten at once).
  static TideWinViewer* Create(d_Object* object, TideWinTempl* window);
  // Frees the viewer; asked from inside its own change notice, it is freed when the notice ends.
  void Release();

  // Whether the watched object equals the object (the object's own equality test).
  bool IsViewing(d_Object* object) const;
  d_Object* Object() const { return object_; }
  TideWinTempl* Window() const { return window_; }

  void ObjectChanged(d_Object* object) override;
  void ObjectDeleted(d_Object* object) override;
  void ObjectDetached(d_Object* object) override;

 private:
  TideWinViewer(d_Object* object, TideWinTempl* window);
  ~TideWinViewer() override;
  void Forget() noexcept;

  d_Object* object_;
  TideWinTempl* window_;
  bool inNotice_ = false;
  bool releaseAfterNotice_ = false;
};

}  // namespace tq
