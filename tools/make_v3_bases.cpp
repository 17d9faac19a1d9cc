// Writes the bases of the previous major version that the tests of their conversion use:
// make_v3_bases <folder of the system library base> <output folder>. No original files exist; these
// are made with our own object base in the old layout (testing/support's v3_bases.h).
#include <cstdio>
#include <exception>
#include <filesystem>

#include <tq/lang/install.h>
#include <tq/testing/v3_bases.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <library folder> <output folder>\n", argv[0]);
    return 2;
  }
  tq::InstallLanguage();
  const std::filesystem::path out = argv[2];
  try {
    std::filesystem::create_directories(out);
    tq::testing::WriteV3ProjectBase((out / "project.tqb").string(), argv[1]);
    tq::testing::WriteV3TankBase((out / "tank.tqb").string(), argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[2], e.what());
    return 1;
  }
  return 0;
}
