#include <tq/project/dragged_object.h>

namespace tq {

Shared<d_Object>& DraggedObject() {
  // The trees and the pages live on the one thread that uses the bases.
  static Shared<d_Object> dragged;
  return dragged;
}

}  // namespace tq
