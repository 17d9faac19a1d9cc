#pragma once
// The skeleton parser's reader: the tokens of the whole text with the comments between them, and
// one routine per construct (skeleton_parser.cpp: the package, classes and their members;
// skeleton_parts.cpp: functions, pragmas, blocks and charts).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <tq/lang/scanner.h>
#include <tq/tqlc/skeleton_parser.h>

namespace tq::tqlc::skeleton {

// The keyword indexes of the current set, looked up once.
struct Keywords {
  Keywords();
  std::int32_t Package, Is, End, Import, Private, Public, Local, Constant, Procedure, Function, Hybrid, Continuous,
      Class, Extends, Parameter, Input, Output, Static, Link, Override, From, To, Pragma, Bchart, Equations, Initial,
      Unknown, State, Final, Switch, Probabilistic, Do, Entry, Exit, Actions, Inner, Transition, Else, When, After,
      Guard, External;
};

struct Comment {
  std::size_t at;
  std::string text;  // the line after "--" (one blank after it dropped)
};

class Reader {
 public:
  Reader(const SourceText& source, const SkeletonOptions& options, std::vector<TextFault>& warnings);

  PackageText Read();

  // --- Tokens -------------------------------------------------------------------------------------
  const TLexem& Cur() const { return scanner_.Lexem(); }
  // The byte offset of the current token.
  std::size_t At() const;
  // Moves to the next token that is not a comment; the comments passed over are kept (TakeComments).
  void Advance();
  std::vector<Comment> TakeComments();
  void DropComments() { comments_.clear(); }

  bool IsKw(std::int32_t index) const { return Cur().kind == lkKeyword && Cur().keyIndex == index && index >= 0; }
  bool Is(std::uint8_t kind) const { return Cur().kind == kind; }
  // An identifier (of any of the scanner's identifier kinds) whose upper-cased text is word.
  bool IsWord(const char* upperWord) const;
  bool IsName() const { return Cur().kind == lkIdent || Cur().kind == lkIdentBracket || Cur().kind == lkIdentDot; }

  [[noreturn]] void Fail(std::size_t at, const std::string& message) const;
  // "Ожидается <what>" at the current token.
  [[noreturn]] void Expected(const std::string& what) const;
  void ExpectKw(std::int32_t index, const char* text);
  void Expect(std::uint8_t kind, const char* text);
  // A plain identifier (its text and place); the token after it is current.
  Word ReadName(const char* what);
  // Identifiers joined by "." ("a", "a.b.c").
  Word ReadDottedName(const char* what);
  // From the current token up to (not including) the first token at bracket depth 0 for which stop
  // is true; that token is current. Raises at the end of the text (expected: what).
  Span SkipUntil(const std::function<bool()>& stop, const char* what);
  // From the current token, which is an opening bracket, up to its closing bracket (current then).
  // The span is what lies between them.
  Span SkipBracketed(const char* closing);

  // --- Constructs ---------------------------------------------------------------------------------
  void ReadPackageBody(PackageText& package, bool framed);
  Declaration ReadDeclaration(Role role, std::size_t at);
  int ReadClass(PackageText& package, int parent, int depth);
  void ReadClassItem(PackageText& package, int index, int depth);
  Instance ReadInstance();
  std::vector<Actual> ReadActuals();
  Link ReadLink(bool override, std::size_t at);
  PortRef ReadPortRef();
  // skeleton_parts.cpp
  FunctionText ReadFunction();
  // Appends the pragma to pragmas; one of a kind unknown here is passed over (lenient) with a warning.
  void ReadPragma(std::vector<Pragma>& pragmas);
  Block ReadBlock(bool equations);
  void ReadChart(ClassText& cls);

  const Keywords kw;

 private:
  StateText ReadState(std::size_t at, bool override);
  TransitionText ReadTransition(std::size_t at, bool override);
  int ReadInt(int low, int high, std::size_t pragmaAt);
  void ExpectWord(const char* upperWord, std::size_t pragmaAt);
  void ExpectPragma(std::uint8_t kind, std::size_t pragmaAt);
  void ReadRectangle(Pragma& p);
  void ReadPoint(Pragma& p);

  const SourceText& source_;
  const SkeletonOptions& options_;
  std::vector<TextFault>& warnings_;
  TStringScaner scanner_;
  std::vector<Comment> comments_;
};

}  // namespace tq::tqlc::skeleton
