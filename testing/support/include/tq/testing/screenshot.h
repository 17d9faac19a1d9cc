#pragma once
// Pictures of windows under test, saved beside the test program so that a person can look at them
// (header only; for the test programs of the Qt layers).
#include <string>

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

namespace tq::testing {

// The window as it is drawn, in <test program's folder>/screenshots/<name>.png; that path.
inline std::string SaveScreenshot(QWidget& window, const std::string& name) {
  const QString dir = QCoreApplication::applicationDirPath() + "/screenshots";
  QDir().mkpath(dir);
  const QString path = dir + "/" + QString::fromStdString(name) + ".png";
  window.grab().save(path);
  return path.toStdString();
}

}  // namespace tq::testing
