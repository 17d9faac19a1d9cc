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
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString caption = parts[i];
    if (const qsizetype open = caption.indexOf('('); open >= 0) caption = caption.left(open).trimmed();
    QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
    for (QString& p : patterns) {
      p = p.trimmed();
      if (p == "*.*") p = "*";
    }
    filters << caption + " (" + patterns.join(' ') + ")";
  }
  return filters;
}

}  // namespace

std::optional<std::string> AskSaveFileName(DialogRunner& runner, QWidget* parent, const std::string& name,
                                           const std::string& title, const std::string& folder,
                                           const std::string& filter, const std::string& fileName) {
  QFileDialog dialog(parent, QString::fromStdString(title), QString::fromStdString(folder));
  dialog.setObjectName(QString::fromStdString(name));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(NameFilters(filter));
  dialog.selectFile(QString::fromStdString(fileName));
  if (runner.Exec(dialog) != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty() || files.front().isEmpty()) return std::nullopt;
  return files.front().toStdString();
}

}  // namespace tq
