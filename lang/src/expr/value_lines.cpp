#include <tq/lang/value_lines.h>

#include <algorithm>
#include <string>

#include <tq/lang/scanner.h>

namespace tq {

namespace {

// The values are texts of the modeling language: comments and keywords kept as written, Cyrillic names
// whole, strings in double quotes, so that an apostrophe after a name is the derivative mark and not the
// start of a string that would hide the rest of the value.
constexpr std::uint16_t kValueOptions = soCyrillic | soComments | soKeywordAsIs;
constexpr char kValueQuote = '"';

enum class Walk {
  Idents,          // every identifier token, parts of qualified names included
  QualifiedNames,  // qualified names read whole; plain identifiers stay
  PlainIdents,     // plain identifiers; qualified names read whole and kept
};

bool IsNameByte(unsigned char c) { return TScaner::IsIdentStart(c) || TScaner::IsDigit(c); }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The value is rebuilt from its own text: only the spans of the names that are replaced change, so
// blanks, string quotes, comment marks and number spellings stay exactly as they were written.
std::string RenameInValue(std::string_view value, std::string_view oldName, std::string_view newName, Walk walk) {
  TStringScaner sc(kValueOptions);
  sc.SetText(value);
  std::string out;
  std::size_t copied = 0;
  auto replace = [&](std::size_t begin, std::size_t end) {
    out.append(value.substr(copied, begin - copied));
    out.append(newName);
    copied = end;
  };
  // Token positions count from 1; the end of the text stands one past its last byte.
  auto offset = [&](const TLexem& t) {
    return std::min(static_cast<std::size_t>(t.position > 0 ? t.position - 1 : 0), value.size());
  };
  const TLexem* t = &sc.GetLexem();
  while (t->kind != lkEnd) {
    const std::size_t begin = offset(*t);
    if (t->kind == lkIdentDot && walk != Walk::Idents) {
      sc.ReadDottedName();  // raises for a point that no name follows
      // The name ends where the token after it starts, less the blanks between.
      std::size_t end = offset(sc.GetLexem());
      while (end > begin && IsBlank(value[end - 1])) --end;
      if (walk == Walk::QualifiedNames) {
        std::string name;
        for (char c : value.substr(begin, end - begin))
          if (!IsBlank(c)) name.push_back(c);
        if (name == oldName) replace(begin, end);
      }
      // The token after the name (an apostrophe included) is taken in turn.
      t = &sc.GetLexem();
      continue;
    }
    const bool ident = t->kind == lkIdent || t->kind == lkIdentBracket || t->kind == lkIdentDot;
    if (ident && walk != Walk::QualifiedNames) {
      // The token's text is cut at 255 bytes: compare the whole name as written.
      std::size_t end = begin;
      while (end < value.size() && IsNameByte(static_cast<unsigned char>(value[end]))) ++end;
      if (value.substr(begin, end - begin) == oldName) replace(begin, end);
    }
    t = &sc.NextLexem();
  }
  out.append(value.substr(copied));
  return out;
}

void RenameInLines(TStrings& lines, std::string_view oldName, std::string_view newName, Walk walk) {
  if (oldName.empty()) return;
  QuoteCharScope quote(kValueQuote);
  // All lines or none: a malformed name in a later line leaves the earlier ones as they were.
  TStrings result = lines;
  for (std::string& line : result) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string_view value = std::string_view(line).substr(eq + 1);
    if (value.find(oldName) == std::string_view::npos) continue;
    std::string renamed = RenameInValue(value, oldName, newName, walk);
    line.replace(eq + 1, std::string::npos, renamed);
  }
  lines.swap(result);
}

}  // namespace

void ReplaceIdentInValues(TStrings& lines, std::string_view oldName, std::string_view newName) {
  RenameInLines(lines, oldName, newName, Walk::Idents);
}

void ReplaceNameInValues(TStrings& lines, std::string_view oldName, std::string_view newName) {
  RenameInLines(lines, oldName, newName,
                newName.find('.') != std::string_view::npos ? Walk::QualifiedNames : Walk::PlainIdents);
}

}  // namespace tq
