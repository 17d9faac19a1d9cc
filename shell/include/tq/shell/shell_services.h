#pragma once
// The services the shell hands its windows: Qt boxes and dialogs owned by the main window, help
// pages of the installation opened on the desktop, programs started by QProcess, the system clock,
// real pauses and the Qt event pump.
#include <tq/editor/desktop.h>
#include <tq/editor/exec_dialog_runner.h>
#include <tq/editor/message_box_prompter.h>
#include <tq/platform/ide_cfg.h>
#include <tq/platform/ui_services.h>

class QWidget;

namespace tq {

class RegistryStore;

class ShellServices {
 public:
  // owner: the window that owns the boxes (none until the main window exists).
  explicit ShellServices(QWidget* owner = nullptr) : prompter_(owner) {}
  ShellServices(const ShellServices&) = delete;
  ShellServices& operator=(const ShellServices&) = delete;

  void SetOwner(QWidget* owner) { prompter_.SetParent(owner); }
  UiServices Services() { return {prompter_, dialogs_, help_, opener_, processes_, clock_, sleeper_, pump_}; }

 private:
  MessageBoxPrompter prompter_;
  ExecDialogRunner dialogs_;
  DesktopShellOpener opener_;
  PageHelpService help_{opener_, prompter_};
  QtProcessRunner processes_;
  SystemClock clock_;
  ThreadSleeper sleeper_;
  QtEventPump pump_;
};

// What the program's configuration is made with: this program's file, the primary screen, the
// registry and the boxes given; the caller adds the command line's project and log switch.
TIDEcfg::Setup ProgramConfigSetup(RegistryStore& registry, UiPrompter& prompter);

}  // namespace tq
