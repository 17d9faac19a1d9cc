/*
 * Runs a dialog modally and hands back its result code.
 */
#include <tq/editor/exec_dialog_runner.h>

#include <QDialog>

namespace tq {

int ExecDialogRunner::Exec(QDialog& dialog) { return dialog.exec(); }

}  // namespace tq
