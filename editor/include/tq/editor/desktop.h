#pragma once
// What the desktop provides: the program it opens a document with, and the primary screen.
#include <tq/platform/screen_info.h>
#include <tq/platform/shell_opener.h>

namespace tq {

class DesktopShellOpener : public ShellOpener {
 public:
  bool Open(const std::string& path) override;
};

// The primary screen's size and pixels per inch; the defaults when there is no screen.
ScreenInfo PrimaryScreenInfo();

}  // namespace tq
