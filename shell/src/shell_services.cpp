#include <tq/shell/shell_services.h>

#include <QCoreApplication>

namespace tq {

TIDEcfg::Setup ProgramConfigSetup(RegistryStore& registry, UiPrompter& prompter) {
  TIDEcfg::Setup setup;
  setup.programPath = QCoreApplication::applicationFilePath().toStdString();
  setup.registry = &registry;
  setup.screen = PrimaryScreenInfo();
  setup.prompter = &prompter;
  return setup;
}

}  // namespace tq
