/*
 * Answers prompts with no person present, by writing them to the error stream and returning the
 * escape answer or no input, and gathers the values the program's configuration starts from.
 */
#include <tq/shell/shell_services.h>

#include <iostream>

#include <QCoreApplication>

namespace tq {

BoxButton UnattendedPrompter::Message(const MessageBoxRequest& box) {
  std::cerr << box.caption << ": " << box.text << std::endl;
  return EscapeAnswer(box);
}

std::optional<std::string> UnattendedPrompter::Input(const std::string& caption, const std::string& prompt,
                                                     const std::string&) {
  std::cerr << caption << ": " << prompt << std::endl;
  return std::nullopt;
}

TIDEcfg::Setup ProgramConfigSetup(RegistryStore& registry, UiPrompter& prompter) {
  // The setup points to registry and prompter without owning them, so both must outlive its use.
  // The application object must already exist for the path.
  TIDEcfg::Setup setup;
  setup.programPath = QCoreApplication::applicationFilePath().toStdString();
  setup.registry = &registry;
  setup.screen = PrimaryScreenInfo();
  setup.prompter = &prompter;
  return setup;
}

}  // namespace tq
