// Renames names inside arbitrary name=value lines. The first input line is the old name, the second
// the new one, the rest the lines. Checks: a failure changes no line; renaming a name to itself changes
// nothing (identifiers); renaming an identifier to a fresh one and back gives the lines as they were.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <tq/base/exceptions.h>
#include <tq/lang/scanner.h>
#include <tq/lang/value_lines.h>

#include "input_lines.h"

namespace {

using tq::fuzz::Check;

using Rename = void (*)(tq::TStrings&, std::string_view, std::string_view);

// The lines after the rename, or the lines unchanged when it raised (which must leave them so).
tq::TStrings Renamed(Rename rename, const tq::TStrings& lines, const std::string& from, const std::string& to) {
  tq::TStrings out = lines;
  try {
    rename(out, from, to);
  } catch (const tq::Exception&) {
    Check(out == lines);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const tq::TStrings parts = tq::fuzz::SplitLines(text);
  if (parts.size() < 3) return 0;
  const std::string from = parts[0], to = parts[1];
  const tq::TStrings lines(parts.begin() + 2, parts.end());

  tq::LanguageScope language("TQLKW", '"');
  Renamed(&tq::ReplaceIdentInValues, lines, from, to);
  Renamed(&tq::ReplaceNameInValues, lines, from, to);
  // (A qualified name written with blanks around its points comes back without them.)
  Check(Renamed(&tq::ReplaceIdentInValues, lines, from, from) == lines);
  // A name no line holds, which no scan can join to what stands around it.
  if (tq::TScaner::IsIdentifier(from) && tq::TScaner::KeywordIndex(from) < 0) {
    std::string fresh = "Zq";
    for (const std::string& l : lines)
      while (l.find(fresh) != std::string::npos) fresh += 'q';
    const tq::TStrings there = Renamed(&tq::ReplaceIdentInValues, lines, from, fresh);
    Check(Renamed(&tq::ReplaceIdentInValues, there, fresh, from) == lines);
  }
  return 0;
}
