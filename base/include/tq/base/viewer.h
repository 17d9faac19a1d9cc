#pragma once
// Observers of stored objects and the controller (editor window) of one stored object. The
// bookkeeping is the object space's; these are the interfaces windows and views implement.
namespace tq {

class d_Object;

class TtqbViewer {
 public:
  virtual ~TtqbViewer() = default;
  // The object was reloaded after a change of its record.
  virtual void ObjectChanged(d_Object* object) = 0;
  // The object's record was deleted.
  virtual void ObjectDeleted(d_Object* object) = 0;
  // The object no longer fits its stored class and was dropped.
  virtual void ObjectDetached(d_Object* object) = 0;
};

// The window registered as a stored object's controller. When the object is deleted a form closes
// itself; any other controller object destroys itself: both are this one call.
class Controller {
 public:
  virtual ~Controller() = default;
  virtual void CloseController() = 0;
};

}  // namespace tq
