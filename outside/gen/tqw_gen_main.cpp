// bin/tqw_gen.exe: the code generator of the installation.
#include <iostream>

#include <tq/gen/generator.h>
#include <tq/lang/install.h>
#include <tq/outside/install_layout.h>
#include <tq/outside/program.h>
#include <tq/translate/install.h>

// Installs the language and the translation first, then hands RunProgram a lambda that passes the
// arguments, the installation's layout and std::cerr to the generator.
int main(int argc, char** argv) {
  tq::InstallLanguage();
  tq::InstallTranslation();
  return tq::outside::RunProgram(argc, argv, [](const std::vector<std::string>& args) {
    return tq::gen::Main(args, tq::outside::InstallLayout::ForThisProgram(), std::cerr);
  });
}
