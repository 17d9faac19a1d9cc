/*
 * Asks for the name of a file to save or to open through one shared routine. Both public functions
 * differ only in the accept mode and the file mode they pass to AskFileName, which builds the
 * dialog, has the DialogRunner execute it and returns the chosen path. A cancelled dialog and an
 * empty choice both come back as nullopt.
 */
#include <tq/shell/file_dialogs.h>

#include <QFileDialog>
#include <QStringList>

#include <tq/platform/dialog_runner.h>

namespace tq {

namespace {

// "Programs (*.exe)|*.exe|All files (*.*)|*.*" as Qt's name filters: each caption with its own
// patterns in brackets, "*.*" as "*".
QStringList NameFilters(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList filters;
  // Captions and patterns alternate, so i moves by two; a last caption with no patterns after it
  // is dropped.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString caption = parts[i];
    // In "Programs (*.exe)" the bracket is at 9, so "Programs " is cut off and trimmed to
    // "Programs"; the patterns are put back below from their own part.
    if (const qsizetype open = caption.indexOf('('); open >= 0) caption = caption.left(open).trimmed();
    QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
    for (QString& p : patterns) {
      p = p.trimmed();
      if (p == "*.*") p = "*";
    }
    // Qt separates patterns by spaces: "*.a;*.b" becomes "(*.a *.b)".
    filters << caption + " (" + patterns.join(' ') + ")";
  }
  return filters;
}

// A dialog of either kind, set up alike, and the file chosen in it.
std::optional<std::string> AskFileName(DialogRunner& runner, QWidget* parent, QFileDialog::AcceptMode mode,
                                       QFileDialog::FileMode files, const std::string& name, const std::string& title,
                                       const std::string& folder, const std::string& filter,
                                       const std::string& fileName) {
  QFileDialog dialog(parent, QString::fromStdString(title), QString::fromStdString(folder));
  dialog.setObjectName(QString::fromStdString(name));
  // Qt's own dialog is used, so the runner gets a dialog made of ordinary widgets.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(files);
  dialog.setNameFilters(NameFilters(filter));
  dialog.selectFile(QString::fromStdString(fileName));
  if (runner.Exec(dialog) != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
  return chosen.front().toStdString();
}

}  // namespace

std::optional<std::string> AskSaveFileName(DialogRunner& runner, QWidget* parent, const std::string& name,
                                           const std::string& title, const std::string& folder,
                                           const std::string& filter, const std::string& fileName) {
  // AnyFile lets the user type the name of a file that does not exist yet.
  return AskFileName(runner, parent, QFileDialog::AcceptSave, QFileDialog::AnyFile, name, title, folder, filter,
                     fileName);
}

std::optional<std::string> AskOpenFileName(DialogRunner& runner, QWidget* parent, const std::string& name,
                                           const std::string& title, const std::string& folder,
                                           const std::string& filter, const std::string& fileName) {
  // ExistingFile accepts just one file, and it must exist.
  return AskFileName(runner, parent, QFileDialog::AcceptOpen, QFileDialog::ExistingFile, name, title, folder, filter,
                     fileName);
}

}  // namespace tq
