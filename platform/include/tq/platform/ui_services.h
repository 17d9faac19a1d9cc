#pragma once
// The services through which windows and commands reach the person and the system: boxes, modal
// dialogs, help, documents, programs, time and the event pump. The shell hands out one set of its
// own; tests build one from fakes.
#include <tq/platform/clock.h>
#include <tq/platform/dialog_runner.h>
#include <tq/platform/help_service.h>
#include <tq/platform/process_runner.h>
#include <tq/platform/shell_opener.h>
#include <tq/platform/ui_prompter.h>

namespace tq {

struct UiServices {
  UiPrompter& prompter;
  DialogRunner& dialogs;
  HelpService& help;
  ShellOpener& opener;
  ProcessRunner& processes;
  Clock& clock;
  Sleeper& sleeper;
  EventPump& pump;
};

}  // namespace tq
