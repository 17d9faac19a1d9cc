#include <tq/lang/scanner.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include <tq/base/exceptions.h>
#include <tq/base/switches.h>
#include <tq/base/text.h>

#include "keyword_data.h"

namespace tq {

namespace {

constexpr std::size_t MaxText = 255;    // bytes kept of a token's text
constexpr std::size_t MaxKeyword = 63;  // bytes of a word compared as a keyword

// ASCII upper case of every byte, by table: the keyword hash and comparison fold each byte they see.
struct UpperTable {
  char upper[256];
  constexpr UpperTable() : upper() {
    for (int c = 0; c < 256; ++c) upper[c] = static_cast<char>((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c);
  }
};
constexpr UpperTable UpperBytes;

inline char Upper(char c) { return UpperBytes.upper[static_cast<unsigned char>(c)]; }

// The upper-cased words of the current set in an open-addressing table built when the set loads.
class KeywordTable {
 public:
  void Clear() {
    slots_.clear();
    mask_ = 0;
    minLen_ = MaxKeyword + 1;
    maxLen_ = 0;
  }
  // The words in set order; a word that stands twice keeps its first index.
  void Build(const std::vector<std::string>& words) {
    Clear();
    std::size_t size = 8;
    while (size < words.size() * 4) size *= 2;
    slots_.assign(size, Slot{});
    mask_ = size - 1;
    for (std::size_t i = 0; i < words.size(); ++i) {
      std::string key = AsciiUpper(CutUtf8(words[i], MaxKeyword));
      if (key.empty() || Find(key) >= 0) continue;
      std::size_t h = Hash(key) & mask_;
      while (slots_[h].index >= 0) h = (h + 1) & mask_;
      slots_[h] = Slot{key, static_cast<std::int32_t>(i)};
      minLen_ = std::min(minLen_, key.size());
      maxLen_ = std::max(maxLen_, key.size());
    }
  }
  // The index of an upper-cased word, -1 when absent.
  std::int32_t Find(std::string_view key) const { return FindAnyCase(key); }
  // The index of a word in any case (at most MaxKeyword bytes), -1 when absent. No copy is made: the
  // hash and the comparison fold the case as they go.
  std::int32_t FindAnyCase(std::string_view word) const {
    if (word.size() < minLen_ || word.size() > maxLen_) return -1;
    for (std::size_t h = Hash(word) & mask_;; h = (h + 1) & mask_) {
      const Slot& s = slots_[h];
      if (s.index < 0) return -1;
      if (s.word.size() == word.size() && SameFolded(s.word, word)) return s.index;
    }
  }

 private:
  struct Slot {
    std::string word;
    std::int32_t index = -1;
  };
  static bool SameFolded(const std::string& upper, std::string_view word) {
    for (std::size_t i = 0; i < word.size(); ++i)
      if (upper[i] != Upper(word[i])) return false;
    return true;
  }
  // Length, first, middle and last byte, folded: cheap, and enough to spread the sets' words.
  static std::size_t Hash(std::string_view s) {
    std::size_t n = s.size();
    auto up = [](char c) { return static_cast<std::size_t>(static_cast<unsigned char>(Upper(c))); };
    return (n * 131) ^ (up(s[0]) * 31) ^ (up(s[n - 1]) * 7) ^ up(s[n / 2]);
  }
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t minLen_ = MaxKeyword + 1, maxLen_ = 0;
};

[[noreturn]] void DefaultRaiser(const std::string& message) { throw Exception(message); }

void DefaultFatal(const std::string& caption, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), message.c_str());
  std::exit(1);
}

// The class-wide state of the scanner: one per process, used from the GUI thread only.
struct ScannerState {
  std::vector<std::string> words;
  KeywordTable table;
  std::string current;
  std::vector<std::string> names;  // the names current before each load
  char quote = '\'';
  TScaner::ErrorRaiser raiser = &DefaultRaiser;
  TScaner::FatalHandler fatal = &DefaultFatal;
};

void ReadKeywordData(ScannerState& s, std::string_view data) {
  s.words.clear();
  std::string word;
  for (char c : data) {
    if (c == '#') break;
    if (c == '\0') {
      s.words.push_back(word);
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  s.table.Build(s.words);
}

const lang_detail::KeywordResource* FindResource(std::string_view name) {
  for (const auto& r : lang_detail::KeywordResources())
    if (AsciiEqualNoCase(r.name, name)) return &r;
  return nullptr;
}

[[gnu::noinline]] ScannerState MakeState() {
  ScannerState s;
  // Start-up loads the empty default set over the empty initial name.
  s.names.push_back("");
  s.current = "DEFAULT";
  if (const auto* r = FindResource("DEFAULT")) ReadKeywordData(s, r->data);
  return s;
}

inline ScannerState& State() {
  static ScannerState state = MakeState();
  return state;
}

const lang_detail::KeywordResource& RequireResource(ScannerState& s, std::string_view name) {
  const auto* r = FindResource(name);
  if (!r) {
    s.fatal("MB_Lex Error", "KEYWORDS \"" + std::string(name) + "\" not founded");
    std::exit(1);  // a handler that returns leaves nothing sound to go on with
  }
  return *r;
}

bool IsContinuation(unsigned char c) { return (c & 0xC0u) == 0x80u; }

// Bytes <= blank trimmed at both ends (safe on UTF-8), in place: no new string for a text that is
// usually trimmed already.
void TrimBlanksInPlace(std::string& s) {
  std::size_t e = s.size();
  while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  s.resize(e);
  std::size_t b = 0;
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  if (b > 0) s.erase(0, b);
}

// Appends c while the text may still grow; the one byte beyond the limit is kept so that the final
// cut can tell whether it splits a character.
inline void Put(std::string& t, unsigned char c) {
  if (t.size() <= MaxText) t.push_back(static_cast<char>(c));
}
inline void CutText(std::string& t) {
  if (t.size() > MaxText) t.resize(CutUtf8(t, MaxText).size());
}

// The keyword set (with the depth of its name stack: a load not undone shows even when the same set
// is loaded again) and the quote character are class-wide switches.
const bool g_keywordsRegistered = RegisterClassSwitch<KeywordSetSwitch>();
const bool g_quoteRegistered = RegisterClassSwitch<QuoteCharSwitch>();

}  // namespace

void KeywordSetSwitch::Push(const std::string& name) { TScaner::LoadKeywords(name); }
void KeywordSetSwitch::Pop(const std::string&) noexcept { TScaner::RestoreKeywords(); }
std::size_t KeywordSetSwitch::Depth() { return State().names.size(); }
void KeywordSetSwitch::Unwind(std::size_t depth) {
  while (State().names.size() > depth && State().names.size() > 1) TScaner::RestoreKeywords();
}
std::string KeywordSetSwitch::Describe() { return State().current + " depth " + std::to_string(State().names.size()); }

char QuoteCharSwitch::Get() { return State().quote; }
void QuoteCharSwitch::Set(char c) noexcept { State().quote = c; }

// ---------------------------------------------------------------------------------------------
// Class-wide operations

void TScaner::LoadKeywords(std::string_view name) {
  ScannerState& s = State();
  const auto& r = RequireResource(s, name);
  s.names.push_back(s.current);
  s.current = std::string(r.name);
  ReadKeywordData(s, r.data);
}

void TScaner::RestoreKeywords() {
  ScannerState& s = State();
  // The bottom entry is the empty name that start-up loaded DEFAULT over: it names no set, so an
  // unbalanced restore leaves the set in force instead of stopping the program.
  if (s.names.size() <= 1) return;
  std::string name = std::move(s.names.back());
  s.names.pop_back();
  const auto& r = RequireResource(s, name);
  s.current = std::string(r.name);
  ReadKeywordData(s, r.data);
}

const std::string& TScaner::CurrentKeywordSet() { return State().current; }
std::size_t TScaner::KeywordStackDepth() { return State().names.size(); }
std::size_t TScaner::KeywordCount() { return State().words.size(); }
const std::string& TScaner::KeywordAt(std::size_t index) { return State().words.at(index); }

std::int32_t TScaner::KeywordIndex(std::string_view word) {
  if (word.size() > MaxKeyword) word = CutUtf8(word, MaxKeyword);
  return State().table.FindAnyCase(word);
}

void TScaner::SetQuoteChar(char c) { State().quote = c; }
char TScaner::GetQuoteChar() { return State().quote; }

bool TScaner::IsIdentifier(std::string_view text) {
  if (text.empty() || !IsIdentStart(static_cast<unsigned char>(text[0]))) return false;
  for (char c : text.substr(1))
    if (!IsIdentStart(static_cast<unsigned char>(c)) && !IsDigit(static_cast<unsigned char>(c))) return false;
  return true;
}

bool TScaner::IsDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!IsDigit(static_cast<unsigned char>(c))) return false;
  return true;
}

void TScaner::SetErrorClass(ErrorRaiser raiser) { State().raiser = raiser ? raiser : &DefaultRaiser; }

TScaner::FatalHandler TScaner::SetFatalHandler(FatalHandler handler) {
  FatalHandler old = State().fatal;
  State().fatal = handler ? handler : &DefaultFatal;
  return old;
}

// ---------------------------------------------------------------------------------------------
// Instance

namespace {

struct ClassTables {
  TSymbolClass plain[256];
  TSymbolClass cyrillic[256];
  ClassTables() {
    for (int c = 0; c < 256; ++c) {
      TSymbolClass k;
      if (c == 0 || c == '\r' || c == '\n')
        k = scEndOfLine;
      else if (c == ' ' || c == '\t')
        k = scBlank;
      else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        k = scLetter;
      else if (c >= '0' && c <= '9')
        k = scDigit;
      else if (c == '_')
        k = scUnderscore;
      else
        k = scOther;
      plain[c] = k;
      cyrillic[c] = c >= 0x80 ? scLetter : k;
    }
  }
};

// The tokens that are always one character.
struct SingleKindTable {
  std::uint8_t kind[256] = {};
  constexpr SingleKindTable() {
    const std::pair<char, std::uint8_t> singles[] = {
        {'(', lkLParen},    {')', lkRParen}, {'[', lkLBracket}, {']', lkRBracket}, {'+', lkPlus}, {',', lkComma},
        {';', lkSemicolon}, {'^', lkCaret},  {'{', lkLBrace},   {'}', lkRBrace},   {'|', lkBar},  {'?', lkQuestion}};
    for (auto [c, k] : singles) kind[static_cast<unsigned char>(c)] = k;
  }
};

constexpr SingleKindTable SingleKindsTable;

// Built at compile time: no guard on the hot path.
const SingleKindTable& SingleKinds() { return SingleKindsTable; }

const ClassTables& Classes() {
  static const ClassTables tables;
  return tables;
}

}  // namespace

TScaner::TScaner(std::uint16_t options)
    : options_(options), classes_((options & soCyrillic) ? Classes().cyrillic : Classes().plain) {}

std::string TScaner::LineText() const {
  std::size_t end = std::min(bufPos_, bufLen_);
  return lineStart_ < end ? std::string(reinterpret_cast<const char*>(buf_) + lineStart_, end - lineStart_)
                          : std::string();
}

void TScaner::ResetSource() {
  lineCounter_ = 1;
  tokenLine_ = 1;
  countBase_ = 0;
  tokenPos_ = 0;
  lineStart_ = bufPos_;
  lexem_.kind = lkNone;
  pushBack_.clear();
  Consume();
  sawLineEnd_ = false;
}

void TScaner::ClearForNewText() {
  countBase_ = Count();
  lexem_.Clear();
  Consume();
  sawLineEnd_ = false;
}

inline void TScaner::ReadSymbol() {
  // The common case first: a byte of the text that ends no line.
  if (bufPos_ < bufLen_) {
    unsigned char c = buf_[bufPos_];
    TSymbolClass cls = classes_[c];
    if (cls != scEndOfLine) {
      ++bufPos_;
      symbol_.ch = c;
      symbol_.cls = cls;
      return;
    }
  }
  ReadSymbolSlow();
}

// The end of the text and the line ends.
void TScaner::ReadSymbolSlow() {
  unsigned char c = GetChar();
  // CR LF is one end of line; a line feed alone ends a line too.
  if (c == '\n' && bufPos_ >= 2 && buf_[bufPos_ - 2] == '\r') {
    lineStart_ = bufPos_;
    c = GetChar();
  }
  symbol_.ch = c;
  // Only the exhausted source ends the text: a byte 26 inside it is a character like any other, so
  // nothing after it is dropped unseen.
  symbol_.cls = bufPos_ > bufLen_ ? scEndOfText : classes_[c];
  if (symbol_.cls == scEndOfLine) {
    ++lineCounter_;
    lineStart_ = bufPos_;
    sawLineEnd_ = true;
  }
}

// Passes over the blanks that follow the current symbol (a blank) in the text; the next ReadSymbol
// reads the first character after them.
inline void TScaner::SkipBlankRun() {
  std::size_t end = bufPos_;
  while (end < bufLen_ && classes_[buf_[end]] == scBlank) ++end;
  bufPos_ = end;
}

void TScaner::Fetch(TLexem& out) {
  if (!pushBack_.empty()) {
    out = std::move(pushBack_.back());
    pushBack_.pop_back();
  } else {
    Scan(out);
  }
}

[[gnu::noinline]] void TScaner::LookPastDot() {
  // a..b is a range of two names, not a qualified name.
  TLexem next;
  Fetch(next);
  if (next.kind == lkRange) lexem_.kind = lkIdent;
  pushBack_.push_back(std::move(next));
}

inline void TScaner::MakeCurrent() {
  if (lexem_.kind == lkIdentDot)
    LookPastDot();
  else if (lexem_.kind == lkComment)
    TrimBlanksInPlace(lexem_.text);
  tokenPos_ = lexem_.position;
}

const TLexem& TScaner::GetLexem() {
  if (lexem_.kind != lkNone) return lexem_;
  return NextLexem();
}

const TLexem& TScaner::NextLexem() {
  // What ClearLexem then GetLexem do, without clearing twice: both branches overwrite the whole token.
  if (!pushBack_.empty()) {
    lexem_ = std::move(pushBack_.back());
    pushBack_.pop_back();
  } else {
    Scan(lexem_);
  }
  MakeCurrent();
  return lexem_;
}

void TScaner::PutBack() {
  pushBack_.push_back(lexem_);
  lexem_.Clear();
}

void TScaner::PutBackLexem(TLexem lexem) {
  pushBack_.push_back(std::move(lexem));
  lexem_.Clear();
}

std::string TScaner::GetUpperText() const { return AsciiUpper(lexem_.text); }

void TScaner::Scan(TLexem& out) {
  for (;;) {
    out.Clear();
    while (symbol_.cls == scBlank || symbol_.cls == scEndOfLine) {
      // Runs of blanks straight from the attached text.
      if (symbol_.cls == scBlank) SkipBlankRun();
      ReadSymbol();
    }
    out.position = Count();
    tokenLine_ = lineCounter_;
    switch (symbol_.cls) {
      case scEndOfText:
        out.kind = lkEnd;
        Consume();  // the next call reads the end again
        return;
      case scLetter:
      case scUnderscore: ScanIdentifier(out); return;
      case scDigit: ScanNumber(out); return;
      default:
        if (std::uint8_t kind = SingleKinds().kind[symbol_.ch]) {
          // The one-character tokens, the most frequent of all.
          out.kind = kind;
          out.keyIndex = 0;
          out.text.push_back(static_cast<char>(symbol_.ch));  // out.Clear() left it empty
          Consume();
          return;
        }
        ScanOther(out);
        // A skipped comment leaves no token: start again.
        if (out.kind != lkComment || (options_ & soComments)) return;
    }
  }
}

// Takes the run of bytes of the given classes that follows the current symbol straight from the
// attached text (none of them is a line end, so the line state only moves on), then reads the next
// symbol. The current symbol must be of one of the classes.
template <typename Pred>
void TScaner::TakeRun(std::string& t, Pred inRun) {
  // The current symbol is the byte just read.
  std::size_t start = bufPos_ - 1, end = bufPos_;
  while (end < bufLen_ && inRun(classes_[buf_[end]])) ++end;
  std::size_t room = t.size() <= MaxText ? MaxText + 1 - t.size() : 0;
  t.append(reinterpret_cast<const char*>(buf_) + start, std::min(room, end - start));
  bufPos_ = end;
  ReadSymbol();
}

void TScaner::ScanIdentifier(TLexem& out) {
  std::string& t = out.text;
  TakeRun(t, [](TSymbolClass c) { return c == scLetter || c == scDigit || c == scUnderscore; });
  CutText(t);
  std::int32_t k = t.size() <= MaxKeyword ? State().table.FindAnyCase(t) : KeywordIndex(t);
  if (k >= 0) {
    out.kind = lkKeyword;
    out.keyIndex = k;
    if (!(options_ & soKeywordAsIs))
      for (char& ch : t) ch = Upper(ch);
    return;
  }
  out.keyIndex = -1;
  if (symbol_.cls == scOther && symbol_.ch == '\'' && (t == "date" || t == "datetime" || t == "timestamp")) {
    out.kind = (t == "date") ? lkDate : lkDateTime;
    t.clear();
    ReadSymbol();
    while (symbol_.cls != scEndOfText && !(symbol_.cls == scOther && symbol_.ch == '\'')) {
      Put(t, symbol_.ch);
      ReadSymbol();
    }
    if (symbol_.cls == scOther) Consume();  // the closing apostrophe
    CutText(t);
    return;
  }
  if (symbol_.cls == scBlank) {
    SkipBlankRun();
    ReadSymbol();
  }
  if (symbol_.cls == scOther && symbol_.ch == '.')
    out.kind = lkIdentDot;
  else if (symbol_.cls == scOther && symbol_.ch == '[')
    out.kind = lkIdentBracket;
  else
    out.kind = lkIdent;
}

void TScaner::ScanNumber(TLexem& out) {
  std::string& t = out.text;
  out.kind = lkInteger;
  out.keyIndex = 0;
  auto digits = [&] {
    if (symbol_.cls == scDigit) TakeRun(t, [](TSymbolClass c) { return c == scDigit; });
  };
  auto isE = [&] { return symbol_.cls == scLetter && (symbol_.ch == 'E' || symbol_.ch == 'e'); };
  auto exponent = [&] {
    out.kind = lkReal;
    Put(t, symbol_.ch);
    ReadSymbol();
    if (symbol_.cls == scDigit || (symbol_.cls == scOther && (symbol_.ch == '+' || symbol_.ch == '-'))) {
      Put(t, symbol_.ch);
      ReadSymbol();
    }
    digits();
  };
  // A "." that turns out not to continue the number becomes a token of its own (".." or ".").
  auto endAtDot = [&](std::int32_t dotPos) {
    TLexem dot;
    dot.keyIndex = 0;
    dot.position = dotPos;
    if (symbol_.cls == scOther && symbol_.ch == '.') {
      dot.kind = lkRange;
      dot.text = "..";
      Consume();
    } else {
      dot.kind = lkDot;
      dot.text = ".";
    }
    pushBack_.push_back(std::move(dot));
  };

  digits();
  if (symbol_.cls == scOther && symbol_.ch == '.') {
    std::int32_t dotPos = Count();
    ReadSymbol();
    if (symbol_.cls == scOther && symbol_.ch == '.') {
      endAtDot(dotPos);
    } else if (isE()) {
      exponent();  // the point is dropped: 1.E5 reads 1E5
    } else {
      out.kind = lkReal;
      Put(t, '.');
      digits();
      if (symbol_.cls == scOther && symbol_.ch == '.') {
        dotPos = Count();
        ReadSymbol();
        endAtDot(dotPos);  // a second point ends the number: 1.5.3 is 1.5 . 3
      } else if (isE()) {
        exponent();
      }
    }
  } else if (isE()) {
    exponent();
  }
  // A real cut at the limit would lose digits or its exponent and read as another number: it comes
  // back whole-read as an invalid token (as an over-long string does). Integers keep their cut: past
  // 255 digits no integer fits anyway.
  if (out.kind == lkReal && t.size() > MaxText) out.kind = lkNone;
  CutText(t);
}

void TScaner::ScanOther(TLexem& out) {
  std::string& t = out.text;
  const unsigned char c = symbol_.ch;
  const char quote = State().quote;
  out.keyIndex = 0;
  if (c != static_cast<unsigned char>(quote)) t.push_back(static_cast<char>(c));

  // A two-character token when the next character completes it, else the single one.
  auto pair = [&](char second, std::uint8_t kind, char second2, std::uint8_t kind2, std::uint8_t single) {
    ReadSymbol();
    if (symbol_.cls == scOther) {
      if (symbol_.ch == static_cast<unsigned char>(second)) {
        t.push_back(second);
        out.kind = kind;
        Consume();
        return;
      }
      if (second2 && symbol_.ch == static_cast<unsigned char>(second2)) {
        t.push_back(second2);
        out.kind = kind2;
        Consume();
        return;
      }
    }
    out.kind = single;
  };
  auto one = [&](std::uint8_t kind) {
    out.kind = kind;
    Consume();
  };

  switch (c) {
    case '*': return pair('*', lkPower, 0, 0, lkStar);
    case '<': return pair('=', lkLessEqual, '>', lkNotEqual, lkLess);
    case '>': return pair('=', lkGreaterEqual, 0, 0, lkGreater);
    case '=': return pair('=', lkEqualEqual, '>', lkArrow, lkEqual);
    case '!': return pair('=', lkBangEqual, 0, 0, lkExclamation);
    case '/': return pair('=', lkNotEqual, 0, 0, lkSlash);
    case '.': return pair('.', lkRange, 0, 0, lkDot);
    case ':':
      ReadSymbol();
      if (symbol_.cls == scOther && symbol_.ch == '=') {
        t = ":=";
        return one(lkAssign);
      }
      if (symbol_.cls == scOther && symbol_.ch == ':') {
        ReadSymbol();
        if (symbol_.cls == scOther && symbol_.ch == '=') {
          t = "::=";
          return one(lkDefine);
        }
        // "::" that does not start "::=" is no token of any language; the next character stays.
        t = "::";
        out.kind = lkNone;
        return;
      }
      out.kind = lkColon;
      return;
    case '-':
      ReadSymbol();
      if (symbol_.cls == scOther && symbol_.ch == '-') {
        out.kind = lkComment;
        t.clear();
        // The rest of the line straight from the text: no byte before the line end moves the line state.
        {
          std::size_t end = bufPos_;
          while (end < bufLen_ && classes_[buf_[end]] != scEndOfLine) ++end;
          std::size_t room = MaxText + 1;
          t.append(reinterpret_cast<const char*>(buf_) + bufPos_, std::min(room, end - bufPos_));
          bufPos_ = end;
          ReadSymbol();
        }
        if (symbol_.cls == scEndOfLine) Consume();
        CutText(t);
        TrimBlanksInPlace(t);
        return;
      }
      out.kind = lkMinus;
      return;
    case '(': return one(lkLParen);
    case ')': return one(lkRParen);
    case '[': return one(lkLBracket);
    case ']': return one(lkRBracket);
    case '+': return one(lkPlus);
    case ',': return one(lkComma);
    case ';': return one(lkSemicolon);
    case '^': return one(lkCaret);
    case '{': return one(lkLBrace);
    case '}': return one(lkRBrace);
    case '|': return one(lkBar);
    case '?': return one(lkQuestion);
    case '$':
      out.kind = lkInteger;
      ReadSymbol();
      while (symbol_.cls == scLetter || symbol_.cls == scDigit) {
        Put(t, symbol_.ch);
        ReadSymbol();
      }
      CutText(t);
      return;
    default: break;
  }

  if (c == static_cast<unsigned char>(quote)) {
    // A string literal runs to the next quote character or the end of text. One longer than 255 bytes
    // is read through its closing quote and comes back as an invalid token, so that no reader takes
    // its rest for code.
    const auto q = static_cast<unsigned char>(quote);
    ReadSymbol();
    while (symbol_.cls != scEndOfText && !(symbol_.cls == scOther && symbol_.ch == q)) {
      if (symbol_.cls == scEndOfLine) {
        // Line ends go one by one: they move the line state (and CR LF keeps only the CR).
        Put(t, symbol_.ch);
        ReadSymbol();
        continue;
      }
      // The current symbol (the byte just read) and the run of bytes after it up to a line end or
      // the quote, straight from the text.
      std::size_t start = bufPos_ - 1, end = bufPos_;
      while (end < bufLen_ && classes_[buf_[end]] != scEndOfLine && !(buf_[end] == q && classes_[q] == scOther)) ++end;
      std::size_t room = t.size() <= MaxText ? MaxText + 1 - t.size() : 0;
      t.append(reinterpret_cast<const char*>(buf_) + start, std::min(room, end - start));
      bufPos_ = end;
      ReadSymbol();
    }
    if (symbol_.cls == scOther) Consume();
    out.kind = t.size() > MaxText ? lkNone : lkString;
    CutText(t);
    return;
  }
  if (c == '\'') return one(lkApostrophe);

  // A character that starts no token. A UTF-8 sequence stays one token, never half a character.
  out.kind = lkNone;
  int need = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xC0 && c < 0xE0 ? 1 : 0;
  while (need > 0) {
    ReadSymbol();
    if (symbol_.cls != scOther || !IsContinuation(symbol_.ch)) return;  // the next character stays
    t.push_back(static_cast<char>(symbol_.ch));
    --need;
  }
  Consume();
}

bool TScaner::SkipTo(TLexemKinds kinds) {
  for (;;) {
    const TLexem& l = NextLexem();
    if (kinds.Contains(l.kind)) return true;
    if (l.kind == lkEnd) return false;
  }
}

bool TScaner::SkipToKeyword(std::initializer_list<int> indexes) {
  bool set[256] = {};
  for (int i : indexes)
    if (i >= 0 && i < 256) set[i] = true;
  GetLexem();
  for (;;) {
    if (lexem_.keyIndex >= 0 && lexem_.keyIndex < 256 && set[lexem_.keyIndex]) return true;
    if (lexem_.kind == lkEnd) return false;
    NextLexem();
  }
}

std::string TScaner::ReadDottedName() {
  GetLexem();
  if (lexem_.kind != lkIdentDot) return {};
  std::string name = lexem_.text;
  while (lexem_.kind == lkIdentDot) {
    if (NextLexem().kind != lkDot) Error(ErrQualifiedName);
    const TLexem& part = NextLexem();
    if (part.kind != lkIdent && part.kind != lkIdentDot) Error(ErrQualifiedName);
    name += '.';
    name += part.text;
  }
  NextLexem();
  return name;
}

std::vector<std::string> TScaner::ReadDottedNameList() {
  GetLexem();
  std::vector<std::string> parts;
  if (lexem_.kind != lkIdentDot) {
    if (lexem_.kind == lkIdent) parts.push_back(lexem_.text);
    ClearLexem();
    return parts;
  }
  parts.push_back(lexem_.text);
  while (lexem_.kind == lkIdentDot) {
    if (NextLexem().kind != lkDot) Error(ErrQualifiedName);
    const TLexem& part = NextLexem();
    if (part.kind != lkIdent && part.kind != lkIdentDot) Error(ErrQualifiedName);
    parts.push_back(part.text);
  }
  NextLexem();
  return parts;
}

std::optional<std::vector<std::string>> TScaner::ReadComments() {
  if (GetLexem().kind != lkComment) return std::nullopt;
  std::vector<std::string> texts;
  while (lexem_.kind == lkComment) {
    texts.push_back(lexem_.text);
    NextLexem();
  }
  return texts;
}

void TScaner::Error(int number) const {
  std::string text = number == ErrQualifiedName ? "Invalid qualified name" : std::string();
  State().raiser(text);
  throw Exception(text);  // a raiser that returns
}

// ---------------------------------------------------------------------------------------------
// One string

void TStringScaner::SetSource(std::string_view text) { SetText(CutUtf8(text, MaxText)); }

void TStringScaner::SetText(std::string_view text) {
  ClearForNewText();
  text_.assign(text);
  AttachText(text_);
}

const TLexem& TStringScaner::ReadSingleLexem() {
  TLexem first = GetLexem();
  const TLexem& next = NextLexem();
  if (next.kind == lkEnd) {
    lexem_ = std::move(first);
    return lexem_;
  }
  if ((first.kind == lkPlus || first.kind == lkMinus) && (next.kind == lkInteger || next.kind == lkReal)) {
    first.kind = next.kind;
    first.text += next.text;
    if (NextLexem().kind == lkEnd) {
      lexem_ = std::move(first);
      return lexem_;
    }
  }
  lexem_.kind = lkNone;
  return lexem_;
}

// ---------------------------------------------------------------------------------------------
// A string list

void TStringArrayScaner::SetSource(const TStrings& lines) {
  ResetSource();
  lines_ = &lines;
  text_.clear();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text_ += "\r\n";
    text_ += lines[i];
  }
  AttachText(text_);
}

}  // namespace tq
