/*
 * Plays the user, the dialogs and the child processes from a script: each request is recorded,
 * then answered from a queue, a handler or a setting. When a queue has run out, a fallback is
 * returned. A child started without waiting ends when Finish or Terminate is called on it.
 */
#include <tq/testing/ui_fakes.h>

#include <QDialog>

namespace tq::testing {

BoxButton RecordingUiPrompter::Message(const MessageBoxRequest& box) {
  boxes.push_back(box);
  if (answers.empty()) return EscapeAnswer(box);
  const BoxButton answer = answers.front();
  answers.pop_front();
  return answer;
}

std::optional<std::string> RecordingUiPrompter::Input(const std::string& caption, const std::string& prompt,
                                                      const std::string& text) {
  inputRequests.push_back({caption, prompt, text});
  if (inputs.empty()) return std::nullopt;
  std::optional<std::string> answer = std::move(inputs.front());
  inputs.pop_front();
  return answer;
}

int ScriptedDialogRunner::Exec(QDialog& dialog) {
  std::string name = dialog.objectName().toStdString();
  // A handler for the object name wins. A dialog named "find" without its own handler is looked up
  // and recorded under its class name.
  if (name.empty() || !handlers_.contains(name)) name = dialog.metaObject()->className();
  runs.push_back(name);
  const auto it = handlers_.find(name);
  if (it == handlers_.end()) return QDialog::Rejected;
  // A copy: the handler may register others while it runs.
  const Handler handler = it->second;
  return handler(dialog);
}

void FakeChildProcess::Terminate() {
  if (!Running()) return;
  terminated = true;
  // Gives exit code 137, the shell convention for a process ended by signal 9.
  Finish(128 + 9);
}

void FakeChildProcess::Finish(int code) {
  if (!Running()) return;
  // The state is settled before the callback runs, so the callback sees a stopped process and its
  // exit code.
  running = false;
  exitCode = code;
  if (onFinished_) onFinished_(code);
}

ExecResult FakeProcessRunner::ExecAndWait(const std::string& program, const TStrings& args, const std::string& folder) {
  starts.push_back({program, args, folder, true});
  // Runs before results is examined, so the hook can still queue the result of this very start.
  if (onStart) onStart(starts.back());
  if (results.empty()) return {true, 0};
  const ExecResult result = results.front();
  results.pop_front();
  return result;
}

std::unique_ptr<ChildProcess> FakeProcessRunner::ExecNoWait(const std::string& program, const TStrings& args,
                                                            const std::string& folder) {
  starts.push_back({program, args, folder, false});
  if (onStart) onStart(starts.back());
  auto child = std::make_unique<FakeChildProcess>();
  child->error = childError;
  child->running = childError == 0;
  // Not owning: the pointer is valid only while the caller keeps the returned child.
  lastChild = child.get();
  return child;
}

}  // namespace tq::testing
