#pragma once
// The editor windows of the environment as the translation sees them: the window registered as the
// controller of a stored object (a class, an equation section). Each window keeps its own undo
// history in the base, so that every edit it makes can be taken back by itself; the translation opens
// a step before each change it makes for the window, asks it to show the base again afterwards, and
// asks a class window to add a variable the user agreed to declare. The windows themselves (forms,
// trees, dialogs) live with the editor; nothing here draws.
#include <string>

#include <tq/base/viewer.h>

namespace tq {

class TideWinTempl : public Controller {
 public:
  // Opens an undo step of the base owned by this window, before a change made on its behalf.
  virtual void BeginUndoStep() = 0;
  // Asks the window to reload what it shows (not while an undo of the window is running).
  virtual void Refresh() = 0;
  // Adds a state variable of that name to the class the window edits, once the user confirmed it in
  // its dialog; false when it was not added (a window that edits no class adds nothing).
  virtual bool AddNamedVariable(const std::string& name);
};

}  // namespace tq
