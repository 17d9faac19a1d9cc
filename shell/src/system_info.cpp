/*
 * Gathers short texts about the machine and the running program and joins them into the lines of
 * one description. The getters ask the system or Qt afresh at each call, leave most of the wording
 * to formatting helpers, and keep nothing between calls. Where the processor, memory or video
 * facts cannot be had, the getter gives an empty text and its label still stands, so
 * GetSystemInfoLines gives nine lines either way.
 */
#include <tq/shell/system_info.h>

#include <unistd.h>

#include <fstream>
#include <sstream>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStorageInfo>
#include <QSysInfo>

#include <tq/base/cmdline.h>
#include <tq/platform/system_info_text.h>
#include <tq/platform/version.h>

namespace tq {

namespace {

std::string ProgramFile() { return QCoreApplication::applicationFilePath().toStdString(); }

}  // namespace

std::string GetProcessorText() {
  std::ifstream in("/proc/cpuinfo");
  if (!in) return "";
  std::ostringstream text;
  text << in.rdbuf();
  return ProcessorText(ProcessorFactsFromCpuInfo(text.str()));
}

std::string GetMemoryText() {
  // sysconf gives -1 for what it cannot tell, so both values are checked before the casts, which
  // would turn -1 into a huge number. The product is taken in 64 bits: 4194304 pages of 4096 bytes
  // make 17179869184.
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return "";
  return FormatByteSize(static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize));
}

std::string GetOsVersionText() {
  return (QSysInfo::prettyProductName() + " " + QSysInfo::kernelVersion()).trimmed().toStdString();
}

std::string GetVideoText() {
  // Without an application object there is no screen to ask for, and a running one may still have
  // none.
  const QScreen* screen = qGuiApp != nullptr ? QGuiApplication::primaryScreen() : nullptr;
  if (screen == nullptr) return "";
  QString description = (screen->manufacturer() + " " + screen->model()).trimmed();
  if (description.isEmpty()) description = screen->name();
  // Screens of today have no palette: their colours are told by the depth.
  return VideoText(description.toStdString(), screen->size().width(), screen->size().height(), screen->depth(), 0);
}

std::string GetFileVersionText() { return VersionText(); }

std::string GetDiskText() {
  const QStorageInfo disk(QString::fromStdString(ProgramFile()));
  if (!disk.isValid()) return DiskText("", 0, 0);
  // Qt tells an unknown size as -1; it is raised to 0 before the cast to unsigned.
  return DiskText(disk.rootPath().toStdString(), static_cast<std::uint64_t>(std::max<qint64>(disk.bytesTotal(), 0)),
                  static_cast<std::uint64_t>(std::max<qint64>(disk.bytesAvailable(), 0)));
}

TStrings GetSystemInfoLines() {
  const std::string program = ProgramFile();
  const QStorageInfo disk(QString::fromStdString(program));
  const bool remote = disk.isValid() && IsRemoteFileSystem(disk.fileSystemType().toStdString());
  return {
      "processor     : " + GetProcessorText(),
      "phys.memory   : " + GetMemoryText(),
      "oper.system   : " + GetOsVersionText(),
      "video card    : " + GetVideoText(),
      "command line  : " + JoinArgs(GetCmdLineArgs()),
      "",
      "tqWendor ver.: " + GetFileVersionText(),
      "working dir  : " + program + (remote ? " (remote)" : ""),
      GetDiskText(),
  };
}

}  // namespace tq
