#include <tq/project/editor_desk.h>

#include <algorithm>

namespace tq {

WindowId EditorDesk::Enter(EditorWindowCore* window) {
  windows_.push_back(window);
  // Numbers are never given twice in the program's run, so no window meets another's undo steps,
  // not even one of another desk over the same base.
  static WindowId last = 0;
  return ++last;
}

void EditorDesk::Leave(EditorWindowCore* window) noexcept { std::erase(windows_, window); }

}  // namespace tq
