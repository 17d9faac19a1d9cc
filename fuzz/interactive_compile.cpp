// The text work of the interactive compile of an equation section on arbitrary lines: the first input
// line is a name, the second a position, the rest the section's lines. Checks: the mark of an error
// lands once, on the line of the position or on a line of its own after the last, and taking it out
// again gives the lines back (a ";" at the line's end excepted); renaming a name to itself changes
// nothing; renaming an identifier to a fresh one and back gives the lines as they were, with as many
// replacements each way.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <tq/lang/scanner.h>
#include <tq/translate/interactive_compile.h>

#include "input_lines.h"
#include "start.h"

namespace {

using tq::fuzz::Check;

constexpr const char* Mark = " ~~ \x01M";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const tq::TStrings parts = tq::fuzz::SplitLines(text);
  if (parts.size() < 2) return 0;
  const std::string name = parts[0];
  const std::int32_t position = static_cast<std::int32_t>(std::strtol(parts[1].c_str(), nullptr, 10) % 100000);
  const tq::TStrings lines(parts.begin() + 2, parts.end());
  bool plain = true;
  for (const std::string& l : lines)
    if (l.find('\r') != std::string::npos || l.find('\x01') != std::string::npos) plain = false;

  if (plain) {
    tq::TStrings marked = lines;
    tq::MarkErrorInLines(marked, position, "\x01M");
    Check(marked.size() == lines.size() || marked.size() == lines.size() + 1);
    std::size_t found = 0;
    for (std::size_t i = 0; i < marked.size(); ++i) {
      const std::size_t at = marked[i].find(Mark);
      if (at == std::string::npos) {
        Check(i < lines.size() && marked[i] == lines[i]);
        continue;
      }
      ++found;
      Check(at + std::string(Mark).size() == marked[i].size());
      if (i == lines.size()) {
        Check(at == 0);
        continue;
      }
      const std::string kept = marked[i].substr(0, at);
      Check(kept == lines[i] ||
            (!lines[i].empty() && lines[i].back() == ';' && kept == lines[i].substr(0, lines[i].size() - 1) + " "));
    }
    Check(found == 1);
  }

  tq::LanguageScope language("TQLKW", '"');
  tq::TStrings same = lines;
  Check(tq::ReplaceIdentifierInLines(same, name, name) == 0 && same == lines);
  if (plain && tq::TScaner::IsIdentifier(name) && tq::TScaner::KeywordIndex(name) < 0) {
    std::string fresh = "Zq";
    for (const std::string& l : lines)
      while (l.find(fresh) != std::string::npos) fresh += 'q';
    tq::TStrings there = lines;
    const std::size_t forth = tq::ReplaceIdentifierInLines(there, name, fresh);
    tq::TStrings back = there;
    const std::size_t again = tq::ReplaceIdentifierInLines(back, fresh, name);
    Check(forth == again);
    Check(back == lines);
  }
  return 0;
}
