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

// The boxes of a run nobody watches (a picture of the main window taken on a machine without a
// display): each is written to the error output as "<caption>: <text>" and answered as a box
// closed without a button is.
class UnattendedPrompter : public UiPrompter {
 public:
  BoxButton Message(const MessageBoxRequest& box) override;
  std::optional<std::string> Input(const std::string& caption, const std::string& prompt,
                                   const std::string& text) override;
};

class ShellServices {
 public:
  // owner: the window that owns the boxes (none until the main window exists); unattended: the
  // boxes are not shown but written out.
  explicit ShellServices(QWidget* owner = nullptr, bool unattended = false)
      : prompter_(owner), unattended_(unattended) {}
  ShellServices(const ShellServices&) = delete;
  ShellServices& operator=(const ShellServices&) = delete;

  void SetOwner(QWidget* owner) { prompter_.SetParent(owner); }
  UiServices Services() { return {Boxes(), dialogs_, help_, opener_, processes_, clock_, sleeper_, pump_}; }

 private:
  UiPrompter& Boxes() { return unattended_ ? static_cast<UiPrompter&>(unattendedPrompter_) : prompter_; }

  MessageBoxPrompter prompter_;
  UnattendedPrompter unattendedPrompter_;
  bool unattended_;
  ExecDialogRunner dialogs_;
  DesktopShellOpener opener_;
  PageHelpService help_{opener_, Boxes()};
  QtProcessRunner processes_;
  SystemClock clock_;
  ThreadSleeper sleeper_;
  QtEventPump pump_;
};

// What the program's configuration is made with: this program's file, the primary screen, the
// registry and the boxes given; the caller adds the command line's project and log switch.
TIDEcfg::Setup ProgramConfigSetup(RegistryStore& registry, UiPrompter& prompter);

}  // namespace tq
