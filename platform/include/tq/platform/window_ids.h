#pragma once
// Window ids: the numbers that stand for the desktop platform's window handles. An id names a window
// of this process in posted messages, owns the window's undo steps in the base and is passed to the
// programs the environment starts, which name it when they report back. Ids start at 1000, so none
// is ever 0 (no window) or one of the small numbers that outside programs put in wParam.
#include <cstdint>

class QObject;

namespace tq {

using WindowId = std::uint32_t;
inline constexpr WindowId NoWindow = 0;
inline constexpr WindowId FirstWindowId = 1000;

// Gives the object its id (the one it has, when it was registered before). The id is freed when the
// object is destroyed; it is not given to another window before the counter has gone round.
WindowId RegisterWindow(QObject* window);
void UnregisterWindow(WindowId id);
// The window of the id; nullptr when there is none (never registered, unregistered or destroyed).
QObject* FindWindow(WindowId id);
// The id of the window; NoWindow when it has none.
WindowId WindowIdOf(const QObject* window);

}  // namespace tq
