/*
 * Opens a local file with whatever program the desktop associates with it, and reads the size and
 * density of the primary screen.
 */
#include <tq/editor/desktop.h>

#include <cmath>

#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>

namespace tq {

bool DesktopShellOpener::Open(const std::string& path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

ScreenInfo PrimaryScreenInfo() {
  ScreenInfo info;
  // Without a primary screen the caller gets ScreenInfo as it was default-constructed.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    info.width = screen->size().width();
    info.height = screen->size().height();
    info.pixelsPerInch = static_cast<int>(std::lround(screen->logicalDotsPerInch()));
  }
  return info;
}

}  // namespace tq
