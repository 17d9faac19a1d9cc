// Reads arbitrary bytes as an ini file. Checks: the text the file is written as reads back as the
// same file, with the same sections and values; a value written reads back, the other values
// stay, and an erased section is gone.
#include <cstdint>
#include <string>

#include <tq/platform/ini_file.h>
#include <tq/testing/temp_dir.h>

#include "input_lines.h"

namespace {

using tq::fuzz::Check;

// Every section with every value, as "[section]key=value" lines.
tq::TStrings Values(const tq::IniFile& ini) {
  tq::TStrings out;
  for (const std::string& s : ini.ReadSections())
    for (const std::string& line : ini.ReadSectionValues(s)) out.push_back("[" + s + "]" + line);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 8192) return 0;
  static tq::testing::TempDir dir("tq-fuzz-ini");
  const tq::IniFile ini(dir.Write("in.ini", std::string(reinterpret_cast<const char*>(data), size)));
  const std::string text = ini.Text();
  tq::IniFile again(dir.Write("again.ini", text));
  Check(again.Text() == text);
  const tq::TStrings values = Values(ini);
  Check(Values(again) == values);

  // Changes in memory only: the file is written at the end of an update that never ends.
  again.BeginUpdate();
  const tq::TStrings sections = again.ReadSections();
  const std::string section = sections.empty() ? "Fuzz" : sections.front();
  const bool hadKey = again.ValueExists(section, "FuzzKey");
  if (again.WriteString(section, "FuzzKey", " v=1 ")) {
    Check(again.ReadString(section, "FuzzKey", "") == "v=1");
    if (!hadKey) {
      Check(again.DeleteKey(section, "FuzzKey"));
      Check(Values(again) == values);
    }
  }
  Check(again.EraseSection(section));
  Check(!again.SectionExists(section));
  return 0;
}
