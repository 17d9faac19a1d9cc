// tqw_gen <model folder>/tmp.tqb no|yes: the project's model as Pascal sources in the model folder.
#include <iostream>
#include <string>

#include <tq/gen/generator.h>
#include <tq/lang/install.h>
#include <tq/translate/install.h>

int main(int argc, char** argv) {
  tq::InstallLanguage();
  tq::InstallTranslation();
  if (argc < 2 || argc > 3) {
    std::cerr << "tqw_gen <tmp.tqb> [no|yes]\n";
    return 2;
  }
  tq::gen::GenerateOptions options;
  options.checked = argc == 3 && std::string(argv[2]) == "yes";
  const char* folders = std::getenv("TQW_SEARCH_FOLDERS");
  tq::gen::GenerateResult r = tq::gen::GenerateFromFile(argv[1], folders ? folders : "", options);
  for (const std::string& e : r.errors) std::cerr << e << '\n';
  for (const std::string& w : r.warnings) std::cerr << w << '\n';
  return r.ok ? 0 : 1;
}
