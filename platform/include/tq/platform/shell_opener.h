#pragma once
// Opening a document with the program the desktop uses for it (text files, help pages, documents
// of the installation), as the original's shell "open" verb did.
#include <string>

namespace tq {

class ShellOpener {
 public:
  virtual ~ShellOpener() = default;
  // False when nothing could open it.
  virtual bool Open(const std::string& path) = 0;
};

}  // namespace tq
