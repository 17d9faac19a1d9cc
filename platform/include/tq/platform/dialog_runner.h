#pragma once
// Running a modal dialog. The shell's runner shows it and waits; a test's runner fills the dialog's
// fields and presses its OK or Cancel instead, so dialogs are tested as they are used.
class QDialog;

namespace tq {

class DialogRunner {
 public:
  virtual ~DialogRunner() = default;
  // The dialog's result code (QDialog::Accepted, QDialog::Rejected or the code it ended with).
  virtual int Exec(QDialog& dialog) = 0;
};

}  // namespace tq
