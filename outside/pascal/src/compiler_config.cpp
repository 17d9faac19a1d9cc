/*
 * Turns the text of a compiler configuration into an argument vector for fpc and finds out from a
 * Pascal source what the compile should produce. ReadCompilerConfig collects the switches into a
 * CompilerConfig, ReadSourceKind classifies the source, and FpcArguments joins both with the
 * folders it is given. Nothing here opens a file or keeps state between calls, so the caller reads
 * the files and passes their text.
 */
#include <tq/pascal/compiler_config.h>

#include <algorithm>

#include <tq/base/text.h>
#include <tq/outside/switches.h>

namespace tq::pascal {

namespace {

// The result is a view into the caller's text and must not outlive it. Stripping '\r' at the end
// is what makes CR LF files work.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// "A-,B-,...,H+,..." holds "H+": the option letters, not a directive such as "MINSTACKSIZE $4000}".
bool OptionLettersHave(std::string_view letters, std::string_view wanted) {
  // A blank marks a directive, so "MINSTACKSIZE H+}" does not count as an option letter.
  if (letters.find(' ') != std::string_view::npos) return false;
  while (!letters.empty()) {
    const std::size_t comma = letters.find(',');
    // Without a comma, substr(0, npos) takes the whole rest, so the last or only piece is compared
    // too. The piece is upper-cased, hence wanted must be given in upper case.
    if (AsciiUpper(letters.substr(0, comma)) == wanted) return true;
    if (comma == std::string_view::npos) break;
    letters.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

std::vector<std::string> SplitFolderList(std::string_view text) {
  std::vector<std::string> out;
  std::string piece;
  bool quoted = false;
  auto flush = [&] {
    // Trimming comes after the quotes are dropped, so blanks just inside quotes go as well. t
    // points into piece, which may be cleared only after the push.
    const std::string_view t = Trim(piece);
    if (!t.empty()) out.push_back(outside::PortablePath(t));
    piece.clear();
  };
  for (char c : text) {
    if (c == '"')
      quoted = !quoted;
    else if (c == ';' && !quoted)
      flush();
    else
      piece.push_back(c);
  }
  // The last folder has no ";" behind it and would be lost without this call.
  flush();
  return out;
}

CompilerConfig ReadCompilerConfig(const std::vector<std::string>& lines) {
  CompilerConfig config;
  for (const std::string& raw : lines) {
    const std::string_view line = Trim(raw);
    // Both "/U" and "-U" start a switch; the length check keeps line[1] in range.
    if (line.size() < 2 || (line[0] != '/' && line[0] != '-')) continue;
    const char letter = AsciiUpperChar(line[1]);
    const std::string_view value = Trim(line.substr(2));
    switch (letter) {
      case 'B': config.buildAll = true; break;
      case 'D':
        for (std::string& d : SplitFolderList(value)) config.defines.push_back(std::move(d));
        break;
      // A single folder, so it is not split at ";", and a later /E replaces an earlier one,
      // whereas the list switches add up.
      case 'E': config.outputDir = outside::PortablePath(outside::StripQuotes(value)); break;
      case 'I':
        for (std::string& d : SplitFolderList(value)) config.includeDirs.push_back(std::move(d));
        break;
      case 'U':
        for (std::string& d : SplitFolderList(value)) config.unitDirs.push_back(std::move(d));
        break;
      // Several /$ lines are usual, so a directive line must not clear the H+ an earlier line has
      // set.
      case '$': config.longStrings = config.longStrings || OptionLettersHave(value, "H+"); break;
      default: break;  // /L, /R and anything else have no counterpart
    }
  }
  return config;
}

SourceKind ReadSourceKind(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::size_t i = 0;
  for (;;) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    // compare allows i to equal the text's size and throws beyond it; each skip below ends at most
    // there.
    if (text.compare(i, 1, "{") == 0) {
      const std::size_t end = text.find('}', i);
      if (end == std::string_view::npos) return SourceKind::Other;
      i = end + 1;
    } else if (text.compare(i, 2, "(*") == 0) {
      // The search starts behind the opening "(*", so that the star in "(*)" does not close the
      // comment it opens.
      const std::size_t end = text.find("*)", i + 2);
      if (end == std::string_view::npos) return SourceKind::Other;
      i = end + 2;
    } else if (text.compare(i, 2, "//") == 0) {
      const std::size_t end = text.find('\n', i);
      if (end == std::string_view::npos) return SourceKind::Other;
      i = end + 1;
    } else {
      break;
    }
  }
  std::size_t j = i;
  while (j < text.size() && ((text[j] >= 'a' && text[j] <= 'z') || (text[j] >= 'A' && text[j] <= 'Z'))) ++j;
  // The whole run of letters is compared, so "programs" is not taken for a program.
  const std::string word = AsciiUpper(text.substr(i, j - i));
  if (word == "PROGRAM") return SourceKind::Program;
  if (word == "LIBRARY") return SourceKind::Library;
  return SourceKind::Other;
}

std::string ResultName(SourceKind kind) {
  switch (kind) {
    case SourceKind::Program: return "model.exe";
    case SourceKind::Library: return "tqw_hmod.dll";
    case SourceKind::Other: break;
  }
  return {};
}

std::vector<std::string> FpcArguments(const CompilerConfig& config, SourceKind kind, const std::string& modelFolder,
                                      const std::string& unitFolder, const std::string& source) {
  std::vector<std::string> args;
  if (config.buildAll) args.push_back("-B");
  for (const std::string& d : config.defines) args.push_back("-d" + d);
  args.push_back("-dTQW_LINUX");
  args.push_back("-FE" + (config.outputDir.empty() ? modelFolder : config.outputDir));
  for (const std::string& d : config.includeDirs) args.push_back("-Fi" + d);
  for (const std::string& d : config.unitDirs) args.push_back("-Fu" + d);
  if (config.longStrings) args.push_back("-Sh");
  args.push_back("-O2");
  args.push_back("-FU" + unitFolder);
  const std::string result = ResultName(kind);
  if (!result.empty()) args.push_back("-o" + result);
  // A shared library on Linux needs position-independent code, which -Cg asks for.
  if (kind == SourceKind::Library) args.push_back("-Cg");
  args.push_back(source);
  return args;
}

}  // namespace tq::pascal
