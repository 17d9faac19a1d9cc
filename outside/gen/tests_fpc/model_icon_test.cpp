// The model class's icon: the generator writes it with its resource script, the resource step makes
// the resource, and the program is linked with it; a model without an icon has neither.
#include <algorithm>
#include <string>

#include "simulation.h"

namespace tq::testing {
namespace {

// A 16x16 icon of 32-bit pixels, every pixel the same recognisable colour.
std::string Icon() {
  std::string ico;
  auto le = [&](unsigned v, int bytes) {
    for (int k = 0; k < bytes; ++k) ico += static_cast<char>((v >> (8 * k)) & 0xFF);
  };
  const unsigned pixels = 16 * 16 * 4, mask = 16 * 4, header = 40;
  le(0, 2), le(1, 2), le(1, 2);                                   // reserved, icon, one image
  le(16, 1), le(16, 1), le(0, 1), le(0, 1), le(1, 2), le(32, 2);  // 16x16, planes, 32 bits
  le(header + pixels + mask, 4), le(22, 4);                       // its size and offset
  le(header, 4), le(16, 4), le(32, 4), le(1, 2), le(32, 2);       // the bitmap header: twice the height
  le(0, 4), le(pixels + mask, 4), le(0, 4), le(0, 4), le(0, 4), le(0, 4);
  for (unsigned k = 0; k < 16 * 16; ++k) le(0xFF5A3CC9u, 4);
  ico += std::string(mask, '\0');
  return ico;
}

std::string ModelText(const std::string& pragma) {
  return "package Icon is\n  continuous class Model is\n" + pragma +
         "    y: double := 1;\n    equations {\n      y' = -y;\n      unknown y;\n    };\n  end Model;\n"
         "  static model: Model;\nend Icon;\n";
}

class ModelIcon : public SimulationTest {};

TEST_F(ModelIcon, IsLinkedIntoTheProgram) {
  const std::string ico = Icon();
  std::string bytes;
  for (unsigned char c : ico) bytes += (bytes.empty() ? "" : ",") + std::to_string(c);
  ASSERT_NO_FATAL_FAILURE(CompileText(
      ModelText("    pragma class(Model) icon value(" + std::to_string(ico.size()) + ") [" + bytes + "];\n")));
  ASSERT_TRUE(Build());
  EXPECT_EQ(Read("modimage.rc"), "MAINICON ICON \"modimage.ico\"\n");
  EXPECT_EQ(Read("modimage.ico"), ico);
  EXPECT_NE(Read("model.dpr").find("{$R modimage.res}"), std::string::npos);
  EXPECT_TRUE(Exists("modimage.res"));
  // The pixels of the icon are inside the program.
  const std::string program = Read("model.exe");
  const std::string pixels = ico.substr(22 + 40, 64);
  EXPECT_NE(std::search(program.begin(), program.end(), pixels.begin(), pixels.end()), program.end());
  EXPECT_EQ(Run({"[MODEL]", "StopTime=1"}), 0);
}

TEST_F(ModelIcon, NoIconNoResource) {
  ASSERT_NO_FATAL_FAILURE(CompileText(ModelText("")));
  ASSERT_TRUE(Build());
  EXPECT_FALSE(Exists("modimage.rc"));
  EXPECT_FALSE(Exists("modimage.ico"));
  EXPECT_EQ(Read("model.dpr").find("{$R"), std::string::npos);
}

}  // namespace
}  // namespace tq::testing
