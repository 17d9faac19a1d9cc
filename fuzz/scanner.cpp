// Scans arbitrary bytes under every option set of the clients and every language setting, through
// both scanners and the single-token and dotted-name readers, and checks what every token must hold.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <tq/base/exceptions.h>
#include <tq/lang/scanner.h>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Drains the scanner to its end token. The length is an upper bound on the source's bytes, and
// both the token count and the positions are held to it.
void ScanAll(tq::TScaner& s, std::size_t length) {
  std::int32_t last = 0;
  for (std::size_t n = 0;; ++n) {
    // Tested before each read, so a scanner that stops advancing aborts here instead of looping
    // forever.
    Check(n <= length + 2);  // every token but the end takes at least one byte
    const tq::TLexem& l = s.NextLexem();
    Check(l.text.size() <= 255);
    // Positions count from 1, so length + 1 is the place just past the last byte.
    Check(l.position >= 1 && static_cast<std::size_t>(l.position) <= length + 1);
    Check(l.position >= last || l.kind == tq::lkDate || l.kind == tq::lkDateTime);
    last = l.position;
    if (l.kind == tq::lkKeyword) Check(l.keyIndex >= 0);
    if (l.kind == tq::lkEnd) break;
  }
  // The end must be sticky: reading past it gives the end token again.
  Check(s.NextLexem().kind == tq::lkEnd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  struct Language {
    const char* keywords;
    char quote;
  } languages[] = {{"DEFAULT", '\''}, {"TQLKW", '"'}, {"TQBOQL", '"'}, {"TQBSQL", '\''}};
  const std::uint16_t options[] = {0x0000, 0x8000, 0xC000, 0xE000, 0x4000, 0x2000};
  for (const auto& lang : languages) {
    tq::LanguageScope scope(lang.keywords, lang.quote);
    for (std::uint16_t o : options) {
      tq::TStringScaner s(o);
      s.SetText(text);
      ScanAll(s, size);

      tq::TStringScaner single(o);
      single.SetText(text);
      single.ReadSingleLexem();

      tq::TStringScaner dotted(o);
      dotted.SetText(text);
      // An exception is accepted from this reader alone; one thrown by the scans above would end
      // the run.
      try {
        // The cap of 64 rounds bounds the loop whether or not a reading advances.
        for (int i = 0; i < 64 && dotted.GetLexem().kind != tq::lkEnd; ++i) {
          if (dotted.Lexem().kind == tq::lkIdentDot)
            dotted.ReadDottedName();
          else
            dotted.NextLexem();
        }
      } catch (const tq::Exception&) {}
    }
    tq::TStrings lines;
    std::string line;
    for (char c : text) {
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line.push_back(c);
      }
    }
    // Added even when empty, so there is always at least one line: "a\n" gives "a" and "".
    lines.push_back(line);
    std::size_t joined = 0;
    // Two extra bytes per line leave room for a line end: "a\nb" gives 3 + 3 = 6.
    for (const auto& l : lines) joined += l.size() + 2;
    tq::TStringArrayScaner a(0xE000);
    a.SetSource(lines);
    ScanAll(a, joined);

    // One line read by either scanner gives the same tokens.
    if (lines.size() == 1 && text.find('\r') == std::string::npos) {
      tq::TStringScaner one(0xE000);
      one.SetText(text);
      tq::TStringArrayScaner many(0xE000);
      many.SetSource(lines);
      for (;;) {
        const tq::TLexem& x = one.NextLexem();
        const tq::TLexem& y = many.NextLexem();
        // Kinds are equal past this point, so testing x alone for the end is enough.
        Check(x.kind == y.kind && x.text == y.text && x.position == y.position && x.keyIndex == y.keyIndex);
        if (x.kind == tq::lkEnd) break;
      }
    }
  }
  return 0;
}
