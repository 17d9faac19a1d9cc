// D3/Dcc32.exe: the Pascal compiler step over Free Pascal, run in the model folder.
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include <tq/outside/program.h>
#include <tq/pascal/wrappers.h>

int main(int argc, char** argv) {
  return tq::outside::RunProgram(argc, argv, [](const std::vector<std::string>& args) {
    const char* fpc = std::getenv("TQW_FPC");
    const tq::pascal::ToolSetup setup{std::filesystem::current_path().string(),
                                      fpc != nullptr && *fpc != '\0' ? fpc : "fpc", &std::cout, &std::cerr};
    return tq::pascal::RunDcc32(args, setup);
  });
}
