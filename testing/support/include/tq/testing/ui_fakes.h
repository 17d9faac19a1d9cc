#pragma once
// Fakes of the services through which windows reach the person and the system: they record what was
// asked of them and answer from scripts, so that a test checks exact captions and texts, help
// topics, opened documents and started programs without a window, a wait or a program running.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>

#include <tq/platform/ui_services.h>

namespace tq::testing {

// Boxes: every request is kept; answers come from a queue, and with none left a box answers as if
// it had been closed without a button.
class RecordingUiPrompter : public UiPrompter {
 public:
  BoxButton Message(const MessageBoxRequest& box) override;
  std::optional<std::string> Input(const std::string& caption, const std::string& prompt,
                                   const std::string& text) override;

  std::deque<BoxButton> answers;
  std::deque<std::optional<std::string>> inputs;  // none left: cancelled
  std::vector<MessageBoxRequest> boxes;
  struct InputRequest {
    std::string caption, prompt, text;
  };
  std::vector<InputRequest> inputRequests;
};

// Dialogs: a handler per dialog, found by its object name or else its class name, fills the dialog
// and ends it as a person would and gives the result; handlers may run dialogs themselves. A dialog
// without a handler is recorded and rejected.
class ScriptedDialogRunner : public DialogRunner {
 public:
  using Handler = std::function<int(QDialog&)>;
  int Exec(QDialog& dialog) override;
  // The handler for every run of that dialog.
  void On(const std::string& name, Handler handler) { handlers_[name] = std::move(handler); }
  std::vector<std::string> runs;  // the names of the dialogs run, in order

 private:
  std::map<std::string, Handler> handlers_;
};

class RecordingHelp : public HelpService {
 public:
  void ShowContents(const std::string& helpFile) override { calls.push_back({"contents", helpFile, ""}); }
  void ShowTopic(const std::string& helpFile, const std::string& topic) override {
    calls.push_back({"topic", helpFile, topic});
  }
  void JumpTopic(const std::string& helpFile, const std::string& keyword) override {
    calls.push_back({"keyword", helpFile, keyword});
  }
  struct Call {
    std::string kind, file, topic;
    bool operator==(const Call&) const = default;
  };
  std::vector<Call> calls;
};

class RecordingShellOpener : public ShellOpener {
 public:
  bool Open(const std::string& path) override {
    opened.push_back(path);
    return succeed;
  }
  std::vector<std::string> opened;
  bool succeed = true;
};

class ManualClock : public Clock {
 public:
  QDateTime Now() const override { return now; }
  QDateTime now = QDateTime(QDate(2006, 6, 29), QTime(12, 0, 0));
};

class RecordingSleeper : public Sleeper {
 public:
  void Sleep(int milliseconds) override { sleeps.push_back(milliseconds); }
  std::vector<int> sleeps;
};

class CountingPump : public EventPump {
 public:
  void ProcessEvents() override { ++count; }
  int count = 0;
};

// Programs: every start is recorded; a waited-for start answers from a queue of results (with none
// left: started, exit code 0); a start without waiting gives a child that runs until it is
// terminated or finished by the test.
class FakeChildProcess : public ChildProcess {
 public:
  bool Started() const override { return error == 0; }
  int Error() const override { return error; }
  std::int64_t Pid() const override { return Started() ? 4242 : 0; }
  bool Running() const override { return Started() && running; }
  void Terminate() override;
  int Wait() override { return Started() ? exitCode : -1; }
  void OnFinished(std::function<void(int)> callback) override { onFinished_ = std::move(callback); }
  // The program ends by itself with that exit code.
  void Finish(int code);

  int error = 0;
  bool running = true;
  bool terminated = false;
  int exitCode = 0;

 private:
  std::function<void(int)> onFinished_;
};

class FakeProcessRunner : public ProcessRunner {
 public:
  ExecResult ExecAndWait(const std::string& program, const TStrings& args, const std::string& folder) override;
  std::unique_ptr<ChildProcess> ExecNoWait(const std::string& program, const TStrings& args,
                                           const std::string& folder) override;
  struct Start {
    std::string program;
    TStrings args;
    std::string folder;
    bool waited;
  };
  std::vector<Start> starts;
  // What the program does when it starts, before its result is given (files it writes); none: nothing.
  std::function<void(const Start&)> onStart;
  std::deque<ExecResult> results;
  int childError = 0;                     // the start error of the next children
  FakeChildProcess* lastChild = nullptr;  // owned by the caller
};

// One of each, as the services of a window under test.
struct FakeUiServices {
  RecordingUiPrompter prompter;
  ScriptedDialogRunner dialogs;
  RecordingHelp help;
  RecordingShellOpener opener;
  FakeProcessRunner processes;
  ManualClock clock;
  RecordingSleeper sleeper;
  CountingPump pump;
  UiServices Services() { return {prompter, dialogs, help, opener, processes, clock, sleeper, pump}; }
};

}  // namespace tq::testing
