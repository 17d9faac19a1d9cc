#pragma once
// The model object a drag from a tree carries to a diagram: set when the drag starts, read by the
// page it is dropped on. The slot holds the object, so that a tree filled again during the drag
// cannot free it; whoever closes the base the object lies in empties the slot first.
#include <tq/base/object.h>

namespace tq {

Shared<d_Object>& DraggedObject();

}  // namespace tq
