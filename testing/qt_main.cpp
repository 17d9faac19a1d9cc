// The main of the test programs of the Qt layers: the shared main (main.cpp, with its install step
// and its switch listener), run inside a QApplication. Tests must never touch the person's own
// settings or need a display: the program works on the offscreen platform unless told otherwise,
// and its configuration, data and runtime folders, the trace log's folder (TQW_LOG_DIR) and the
// folder of the windows' message ports (TQW_PORT_DIR) are private temporary folders, removed at the
// end. CTest runs every test as a program of its own, so each test has folders of its own.
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#define main RunSharedTestMain
#include "main.cpp"
#undef main

int main(int argc, char** argv) {
  QTemporaryDir home(QDir::tempPath() + "/tq-qt-tests-XXXXXX");
  if (!home.isValid()) return 2;
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "TQW_LOG_DIR", "TQW_PORT_DIR"}) {
    const std::string dir = (home.path() + "/" + name).toStdString();
    QDir().mkpath(QString::fromStdString(dir));
    QFile::setPermissions(QString::fromStdString(dir), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setenv(name, dir.c_str(), 1);
  }
  // A development installation named in the environment would change where tests find theirs.
  unsetenv("TQW_INSTALL_DIR");
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  return RunSharedTestMain(argc, argv);
}
