#pragma once
// The trace log as the configuration owns it: opened when the configuration is made with the log
// switched on, written through the configuration, closed before the configuration writes its
// settings at the end.
#include <string>

namespace tq {

class TraceLog {
 public:
  virtual ~TraceLog() = default;
  virtual void Open() = 0;
  virtual void Close() = 0;
  // One line; nothing while the log is closed.
  virtual void Log(const std::string& text) = 0;
};

}  // namespace tq
