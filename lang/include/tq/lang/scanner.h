#pragma once
// The one tokenizer of every textual language of the system (modeling language, OQL, SQL, the small
// name checks of dialogs). Which words are keywords is not built in: a keyword set is loaded by name
// and is global to the process, as is the quote character of string literals; both are changed only
// through their scopes (<tq/lang/ambient.h>).
//
// Texts are UTF-8 and scanned byte by byte: with option 0x8000 every byte of 0x80 and above is a
// letter, so Cyrillic identifiers stay whole. Positions and counts are byte positions.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tq/base/strings_buffer.h>
#include <tq/lang/ambient.h>

namespace tq {

// Token kinds.
enum TLexemKind : std::uint8_t {
  lkNone = 0,  // no current token, or a character that starts no token
  lkKeyword = 1,
  lkIdent = 2,
  lkIdentBracket = 3,  // identifier followed by "["
  lkIdentDot = 4,      // identifier followed by "."
  lkReal = 5,
  lkInteger = 6,  // decimal, or hexadecimal after "$"
  lkString = 7,
  lkComment = 8,  // only with option 0x4000
  lkLParen = 9,
  lkRParen = 10,
  lkLBracket = 11,
  lkRBracket = 12,
  lkStar = 13,
  lkPlus = 14,
  lkComma = 15,
  lkMinus = 16,
  lkDot = 17,
  lkSlash = 18,
  lkColon = 19,
  lkSemicolon = 20,
  lkLess = 21,
  lkEqual = 22,
  lkEqualEqual = 23,
  lkGreater = 24,
  lkExclamation = 25,
  lkCaret = 26,
  lkArrow = 27,      // =>
  lkRange = 28,      // ..
  lkPower = 29,      // **
  lkAssign = 30,     // :=
  lkNotEqual = 31,   // <> or /=
  lkBangEqual = 32,  // !=
  lkGreaterEqual = 33,
  lkLessEqual = 34,
  lkApostrophe = 35,  // when it is not the quote character
  lkEnd = 36,
  lkDefine = 37,  // ::=
  lkLBrace = 38,
  lkRBrace = 39,
  lkBar = 40,
  lkQuestion = 41,
  lkDate = 42,
  lkDateTime = 43,
};

// Option bits of a scanner.
inline constexpr std::uint16_t soCyrillic = 0x8000;     // bytes 0x80 and above are letters
inline constexpr std::uint16_t soComments = 0x4000;     // comments come back as tokens of kind 8
inline constexpr std::uint16_t soKeywordAsIs = 0x2000;  // keyword texts stay as written

// Character classes of the current symbol.
enum TSymbolClass : std::uint8_t {
  scEndOfLine = 1,
  scEndOfText = 2,
  scBlank = 3,  // also marks a symbol as consumed
  scDigit = 4,
  scLetter = 5,
  scUnderscore = 6,
  scOther = 7,
};

struct TSymbol {
  unsigned char ch = ' ';
  TSymbolClass cls = scBlank;
};

class TLexem {
 public:
  std::uint8_t kind = lkNone;
  std::int32_t keyIndex = -1;
  std::string text;
  std::int32_t position = -1;

  void Assign(const TLexem& other) { *this = other; }
  TLexem Clone() const { return *this; }
  void Clear() {
    kind = lkNone;
    keyIndex = -1;
    text.clear();
    position = -1;
  }
};

// A set of token kinds 0..47; larger kinds never match.
class TLexemKinds {
 public:
  constexpr TLexemKinds() = default;
  constexpr TLexemKinds(std::initializer_list<int> kinds) {
    for (int k : kinds)
      if (k >= 0 && k < 48) bits_ |= std::uint64_t{1} << k;
  }
  constexpr bool Contains(int kind) const { return kind >= 0 && kind < 48 && ((bits_ >> kind) & 1u) != 0; }

 private:
  std::uint64_t bits_ = 0;
};

class TScaner {
 public:
  explicit TScaner(std::uint16_t options);
  TScaner(const TScaner&) = delete;
  TScaner& operator=(const TScaner&) = delete;
  virtual ~TScaner() = default;

  // The current token, scanning one when none is current.
  const TLexem& GetLexem();
  // Clears the current token and scans the next: always advances.
  const TLexem& NextLexem();
  void ClearLexem() { lexem_.Clear(); }
  // The current token as it stands (kind 0 when none is current); no scanning.
  const TLexem& Lexem() const { return lexem_; }

  // Pushes a copy of the current token (or the given one) back and clears the current token. Pushed
  // tokens come back before any new scanning, the last pushed first.
  void PutBack();
  void PutBackLexem(TLexem lexem);

  std::string GetUpperText() const;

  // From the next token on, reads until a token of one of the kinds (true, it stays current) or the
  // end of text (false).
  bool SkipTo(TLexemKinds kinds);
  // From the current token on, true as soon as its keyword index is one of the indexes (0..255);
  // false at the end of text. Only the index is tested, not the kind.
  bool SkipToKeyword(std::initializer_list<int> indexes);

  // name "." name ... from a current token of kind 4, joined with "."; empty (token left) otherwise.
  std::string ReadDottedName();
  // The parts one a line; a kind-2 token gives one line, any other kind but 4 none; both consume it.
  std::vector<std::string> ReadDottedNameList();
  // The texts of the current comment token and every following one; nothing when no comment is current.
  std::optional<std::vector<std::string>> ReadComments();

  // Raises the class's exception with the text of that number (only ErrQualifiedName is used).
  static constexpr int ErrQualifiedName = 2;  // "Invalid qualified name"
  [[noreturn]] void Error(int number) const;

  std::int32_t TokenLine() const { return tokenLine_; }
  std::int32_t LineCounter() const { return lineCounter_; }
  std::int32_t Column() const {
    return static_cast<std::int32_t>(std::min(bufPos_, bufLen_ + 1) - lineStart_) + (sawLineEnd_ ? 1 : 0);
  }
  std::string LineText() const;
  std::int32_t TokenPosition() const { return tokenPos_; }
  std::int32_t CharCount() const { return Count(); }
  // Bytes of the current text not read yet (what a reader can size its buffers by).
  std::size_t RemainingLength() const { return bufPos_ < bufLen_ ? bufLen_ - bufPos_ : 0; }
  std::uint16_t Options() const { return options_; }

  // Class-wide: keyword sets, quote character, character tests, error class.
  // Loads the set by name (names compare ASCII case-insensitively); every load pushes the name that
  // was current, so each RestoreKeywords undoes exactly one load. A missing set is fatal.
  static void LoadKeywords(std::string_view name);
  static void RestoreKeywords();
  static const std::string& CurrentKeywordSet();
  static std::size_t KeywordStackDepth();
  static std::size_t KeywordCount();
  static const std::string& KeywordAt(std::size_t index);
  static std::int32_t KeywordIndex(std::string_view word);
  static void SetQuoteChar(char c);
  static char GetQuoteChar();

  static bool IsIdentStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
  }
  static bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
  static bool IsIdentifier(std::string_view text);
  static bool IsDigits(std::string_view text);

  using ErrorRaiser = void (*)(const std::string& message);  // must throw
  static void SetErrorClass(ErrorRaiser raiser);
  using FatalHandler = void (*)(const std::string& caption, const std::string& message);  // must not return
  // The handler of a missing keyword set; the default prints to stderr and stops the program.
  static FatalHandler SetFatalHandler(FatalHandler handler);

 protected:
  // Every source is one text in memory, which the concrete scanner attaches (it must outlive the
  // scanning); characters are read from it from its start.
  void AttachText(const std::string& text) {
    buf_ = reinterpret_cast<const unsigned char*>(text.data());
    bufLen_ = text.size();
    bufPos_ = 0;
    lineStart_ = 0;
  }
  // The next raw byte of the source, 26 once it is exhausted; the end counts as one position past it.
  unsigned char GetChar() {
    if (bufPos_ < bufLen_) return buf_[bufPos_++];
    if (bufPos_ == bufLen_) ++bufPos_;
    return 26;
  }
  // Characters delivered so far: those of the earlier texts of a one-string scanner, then this one's.
  std::int32_t Count() const { return countBase_ + static_cast<std::int32_t>(bufPos_); }
  // The common part of starting a new source.
  void ResetSource();
  // Starting a new text in the one-string scanner: only the token, the symbol and the line-end state.
  void ClearForNewText();
  std::int32_t countBase_ = 0;
  TLexem lexem_;

 private:
  [[gnu::always_inline]] inline void ReadSymbol();
  [[gnu::noinline]] void ReadSymbolSlow();
  void Consume() {
    symbol_.cls = scBlank;
    symbol_.ch = ' ';
  }
  void Scan(TLexem& out);
  void ScanIdentifier(TLexem& out);
  void ScanNumber(TLexem& out);
  void ScanOther(TLexem& out);
  void MakeCurrent();
  void LookPastDot();
  void Fetch(TLexem& out);
  void SkipBlankRun();
  template <typename Pred>
  void TakeRun(std::string& t, Pred inRun);

  std::int32_t tokenLine_ = 1;
  std::int32_t tokenPos_ = 0;
  TSymbol symbol_;
  std::vector<TLexem> pushBack_;
  std::uint16_t options_ = 0;
  const TSymbolClass* classes_ = nullptr;  // class of each byte under the options
  std::int32_t lineCounter_ = 1;
  bool sawLineEnd_ = false;
  const unsigned char* buf_ = reinterpret_cast<const unsigned char*>("");
  std::size_t bufLen_ = 0, bufPos_ = 0, lineStart_ = 0;
};

// Reads one string.
class TStringScaner : public TScaner {
 public:
  explicit TStringScaner(std::uint16_t options) : TScaner(options) { AttachText(text_); }
  // A text of at most 255 bytes (cut at a character boundary). Clears the current token only: line
  // counter, character count and push-back stack stay.
  void SetSource(std::string_view text);
  // The same for a text of any length.
  void SetText(std::string_view text);
  // The whole text as exactly one token: kind 0 when it holds more than one (a sign before a number
  // joins it).
  const TLexem& ReadSingleLexem();

 private:
  std::string text_;
};

// Reads the whole text of a string list, lines joined by CR LF.
class TStringArrayScaner : public TScaner {
 public:
  explicit TStringArrayScaner(std::uint16_t options) : TScaner(options) { AttachText(text_); }
  void SetSource(const TStrings& lines);

 private:
  const TStrings* lines_ = nullptr;
  std::string text_;
};

}  // namespace tq
