// D3/brcc32.exe: the resource step over Free Pascal's resource compiler.
#include <filesystem>
#include <iostream>

#include <tq/outside/program.h>
#include <tq/pascal/wrappers.h>

int main(int argc, char** argv) {
  return tq::outside::RunProgram(argc, argv, [](const std::vector<std::string>& args) {
    const tq::pascal::ToolSetup setup{std::filesystem::current_path().string(), "fpcres", &std::cout, &std::cerr};
    return tq::pascal::RunBrcc32(args, setup);
  });
}
