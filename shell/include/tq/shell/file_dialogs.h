#pragma once
// The file dialogs of the environment's commands, run through the dialog runner so that tests answer
// them as a person would. Filters are written as the commands give them, "Caption (*.x)|*.x|…" pairs;
// "*.*" stands for every file, also for names without a dot.
#include <optional>
#include <string>

class QWidget;

namespace tq {

class DialogRunner;

// The file chosen in a save dialog with that title, starting in folder with fileName filled in; none
// when the person cancelled. The dialog's object name is name, by which a test finds it.
std::optional<std::string> AskSaveFileName(DialogRunner& runner, QWidget* parent, const std::string& name,
                                           const std::string& title, const std::string& folder,
                                           const std::string& filter, const std::string& fileName);

// The existing file chosen in an open dialog, likewise.
std::optional<std::string> AskOpenFileName(DialogRunner& runner, QWidget* parent, const std::string& name,
                                           const std::string& title, const std::string& folder,
                                           const std::string& filter, const std::string& fileName);

}  // namespace tq
