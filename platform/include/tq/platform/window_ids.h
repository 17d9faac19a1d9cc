#pragma once
// Window ids: the numbers that stand for the desktop platform's window handles. An id names a window
// of this process in posted messages, owns the window's undo steps in the base and is passed to the
// programs the environment starts, which name it when they report back. Every window of the process
// is numbered by NewWindowId (<tq/project/editor_services.h>): none is 0, none is one of the small
// numbers outside programs put in wParam, and no number is given twice.
#include <tq/project/editor_services.h>

class QObject;

namespace tq {

inline constexpr WindowId NoWindow = 0;

// Gives the object a new id (the one it has, when it was registered before). The id goes with the
// object when it is destroyed.
WindowId RegisterWindow(QObject* window);
// Registers the object under the id its window already has (an editor window's, from its desk);
// false when the id names another window or the object has another id.
bool RegisterWindowAs(QObject* window, WindowId id);
void UnregisterWindow(WindowId id);
// The window of the id; nullptr when there is none (never registered, unregistered or destroyed).
QObject* FindWindow(WindowId id);
// The id of the window; NoWindow when it has none.
WindowId WindowIdOf(const QObject* window);

}  // namespace tq
