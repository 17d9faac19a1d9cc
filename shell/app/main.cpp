// The environment's program. It starts as every program of the environment does (the language and
// the translation installed, the command line kept), makes the main window with the person's
// registry, the trace log and the desktop's services, and runs until the main window closes.
//
// With TQW_SCREENSHOT naming a file, the run is one nobody watches (a machine without a display):
// boxes are written to the error output instead of shown, and once the main window stands with its
// project it is saved as a picture in that file, the path is printed, and the window closes as on
// Exit.
#include <cstdlib>
#include <iostream>
#include <string>

#include <QApplication>
#include <QIcon>
#include <QTimer>

#include <tq/base/cmdline.h>
#include <tq/lang/install.h>
#include <tq/platform/settings_registry.h>
#include <tq/platform/temp_folder.h>
#include <tq/platform/version.h>
#include <tq/shell/main_window.h>
#include <tq/shell/product_picture.h>
#include <tq/shell/shell_services.h>
#include <tq/shell/trace_log_file.h>
#include <tq/shell/window_port.h>
#include <tq/translate/install.h>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(QString::fromStdString("TqWendor " + tq::ShortVersionText()));
  // The emblem stands in the title of every window, the editor windows inside the main one too.
  QApplication::setWindowIcon(QIcon(tq::EmblemPicture(64)));
  tq::InstallLanguage();
  tq::InstallTranslation();
  tq::SetCmdLineArgs(tq::TStrings(argv, argv + argc));

  const char* shotEnv = std::getenv("TQW_SCREENSHOT");
  const std::string screenshot = shotEnv != nullptr ? shotEnv : "";
  tq::ShellServices services(nullptr, !screenshot.empty());
  const std::unique_ptr<tq::SettingsRegistry> registry = tq::SettingsRegistry::OpenUser();
  tq::TraceLogFile traceLog;
  tq::UiServices ui = services.Services();
  tq::TIDEcfg::Setup config = tq::ProgramConfigSetup(*registry, ui.prompter);
  config.log = &traceLog;
  tq::TwMainTQW4 window({ui, std::move(config), tq::GetCmdLineArgs(), tq::PortDir(), tq::ProgramTempDir(), {}, {}});
  services.SetOwner(&window);
  window.show();

  int result = 0;
  if (!screenshot.empty()) {
    QTimer::singleShot(300, &window, [&] {
      if (!window.isVisible()) return;
      if (window.grab().save(QString::fromStdString(screenshot))) {
        std::cout << "The main window is saved in " << screenshot << std::endl;
      } else {
        std::cerr << "The picture of the main window could not be saved in " << screenshot << std::endl;
        result = 1;
      }
      if (!window.close()) {
        std::cerr << "The main window refused to close" << std::endl;
        result = 1;
        QApplication::exit(1);
      }
    });
  }
  const int loop = QApplication::exec();
  return loop != 0 ? loop : result;
}
