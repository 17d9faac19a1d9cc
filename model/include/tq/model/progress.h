#pragma once
// The progress window over a long operation, as an interface: the model calls it, the shell passes a
// Qt implementation, tests pass a recording one. A null pointer where one is taken means "silent".
#include <string>

namespace tq {

// A progress window over a long operation: begun with a caption and the total of steps, moved to
// the count of steps done, ended.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void Begin(const std::string& caption, int total) = 0;
  virtual void Step(int done) = 0;
  virtual void End() = 0;
};

}  // namespace tq
