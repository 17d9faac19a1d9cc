#pragma once
// Modal dialogs shown to the person: the dialog runs its own event loop until it is ended.
#include <tq/platform/dialog_runner.h>

namespace tq {

class ExecDialogRunner : public DialogRunner {
 public:
  int Exec(QDialog& dialog) override;
};

}  // namespace tq
