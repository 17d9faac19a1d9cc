#include <tq/project/editor_desk.h>

#include <algorithm>

namespace tq {

WindowId NewWindowId() {
  // Numbers are never given twice in the program's run, so no window meets another's undo steps,
  // not even one of another desk over the same base, and no message reaches a window it was not
  // meant for. Windows live on the GUI thread; so does their numbering.
  static WindowId last = FirstWindowId - 1;
  return ++last;
}

WindowId EditorDesk::Enter(EditorWindowCore* window) {
  windows_.push_back(window);
  return NewWindowId();
}

void EditorDesk::Leave(EditorWindowCore* window) noexcept { std::erase(windows_, window); }

}  // namespace tq
