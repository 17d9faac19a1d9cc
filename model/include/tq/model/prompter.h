#pragma once
// What the environment shows the user through message boxes and progress windows, as two small
// interfaces: the model and the translation call them, the shell passes Qt implementations, tests
// pass recording fakes. A null pointer where one is taken means "silent".
#include <string>

namespace tq {

class Prompter {
 public:
  enum class Answer { Yes, No };
  virtual ~Prompter() = default;
  // An error box (error icon) with the text and caption.
  virtual void Error(const std::string& text, const std::string& caption) = 0;
  // A warning box (warning icon).
  virtual void Warning(const std::string& text, const std::string& caption) = 0;
  // A Yes/No question.
  virtual Answer Ask(const std::string& text, const std::string& caption) = 0;
};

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
