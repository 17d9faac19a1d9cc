// The environment's program. It starts as every program of the environment does (the language and
// the translation installed, the command line kept), then makes the person's configuration from the
// registry for the run, with the trace log when the switch "LOG" is given, and writes it back at the
// end.
#include <QApplication>

#include <tq/base/cmdline.h>
#include <tq/lang/install.h>
#include <tq/platform/settings_registry.h>
#include <tq/platform/version.h>
#include <tq/shell/shell_services.h>
#include <tq/shell/trace_log_file.h>
#include <tq/translate/install.h>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(QString::fromStdString("TqWendor " + tq::ShortVersionText()));
  tq::InstallLanguage();
  tq::InstallTranslation();
  tq::SetCmdLineArgs(tq::TStrings(argv, argv + argc));

  tq::ShellServices services;
  const std::unique_ptr<tq::SettingsRegistry> registry = tq::SettingsRegistry::OpenUser();
  tq::UiServices ui = services.Services();
  tq::TraceLogFile traceLog;
  tq::TIDEcfg::Setup setup = tq::ProgramConfigSetup(*registry, ui.prompter);
  setup.logEnabled = tq::GetCmdSwitch("LOG") == "TRUE";
  setup.log = &traceLog;
  tq::TIDEcfg config(std::move(setup));
  const tq::IdeCfgScope installed(&config);
  return 0;
}
