// The skeleton parser: the package frame, classes and their members.
#include <tq/tqlc/skeleton_parser.h>

#include <tq/base/text.h>
#include <tq/tqlc/messages.h>

#include "skeleton_reader.h"

namespace tq::tqlc {

namespace skeleton {

namespace {

// High bytes are letters and comments come back as tokens.
constexpr std::uint16_t kSkeletonScanner = soCyrillic | soComments;

// The index returned is what a token's keyIndex is compared with.
std::int32_t Kw(const char* word) { return TScaner::KeywordIndex(word); }

std::string Trimmed(std::string text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

// Looks the words up once per Reader, so that tests during reading compare indexes and not
// spellings.
Keywords::Keywords()
    : Package(Kw("PACKAGE")),
      Is(Kw("IS")),
      End(Kw("END")),
      Import(Kw("IMPORT")),
      Private(Kw("PRIVATE")),
      Public(Kw("PUBLIC")),
      Local(Kw("LOCAL")),
      Constant(Kw("CONSTANT")),
      Procedure(Kw("PROCEDURE")),
      Function(Kw("FUNCTION")),
      Hybrid(Kw("HYBRID")),
      Continuous(Kw("CONTINUOUS")),
      Class(Kw("CLASS")),
      Extends(Kw("EXTENDS")),
      Parameter(Kw("PARAMETER")),
      Input(Kw("INPUT")),
      Output(Kw("OUTPUT")),
      Static(Kw("STATIC")),
      Link(Kw("LINK")),
      Override(Kw("OVERRIDE")),
      From(Kw("FROM")),
      To(Kw("TO")),
      Pragma(Kw("PRAGMA")),
      Bchart(Kw("BCHART")),
      Equations(Kw("EQUATIONS")),
      Initial(Kw("INITIAL")),
      Unknown(Kw("UNKNOWN")),
      State(Kw("STATE")),
      Final(Kw("FINAL")),
      Switch(Kw("SWITCH")),
      Probabilistic(Kw("PROBABILISTIC")),
      Do(Kw("DO")),
      Entry(Kw("ENTRY")),
      Exit(Kw("EXIT")),
      Actions(Kw("ACTIONS")),
      Inner(Kw("INNER")),
      Transition(Kw("TRANSITION")),
      Else(Kw("ELSE")),
      When(Kw("WHEN")),
      After(Kw("AFTER")),
      Guard(Kw("GUARD")),
      External(Kw("EXTERNAL")) {}

// Loads the text but reads no token: the current token has a meaning only after the first Advance,
// which Read makes.
Reader::Reader(const SourceText& source, const SkeletonOptions& options, std::vector<TextFault>& warnings)
    : source_(source), options_(options), warnings_(warnings), scanner_(kSkeletonScanner) {
  scanner_.SetText(source.Text());
}

// Scanner positions count from 1 and offsets from 0, so position 1 is offset 0. A token without a
// position is placed at the end of the text, where a fault about something missing belongs.
std::size_t Reader::At() const {
  const std::int32_t p = Cur().position;
  return p >= 1 ? static_cast<std::size_t>(p - 1) : source_.Size();
}

// Steps to the next token that is no comment and stores the comments passed on the way. A caller
// that wants those after the current token calls DropComments, then Advance, then TakeComments.
void Reader::Advance() {
  for (;;) {
    const TLexem& t = scanner_.NextLexem();
    if (t.kind != lkComment) return;
    // The comment's own text from the line (the token's text is cut and trimmed): after "--", one
    // blank dropped, up to the line end.
    const std::string_view text = source_.Text();
    // The comment is the current token here, so At() is its first dash. From "--  ab\r\n" the
    // dashes, one blank and the '\r' go, and " ab" is kept.
    std::size_t from = At() + 2;
    std::size_t to = text.find('\n', from);
    if (to == std::string_view::npos) to = text.size();
    if (to > from && text[to - 1] == '\r') --to;
    if (from < to && text[from] == ' ') ++from;
    comments_.push_back({At(), std::string(text.substr(from, to > from ? to - from : 0))});
  }
}

// The swap empties the store, so a comment is handed out once.
std::vector<Comment> Reader::TakeComments() {
  std::vector<Comment> out;
  out.swap(comments_);
  return out;
}

// Compares without regard to ASCII case, for words recognised by spelling and not by keyword
// index.
bool Reader::IsWord(const char* upperWord) const {
  return (Cur().kind == lkIdent || Cur().kind == lkIdentBracket || Cur().kind == lkIdentDot) &&
         AsciiUpper(Cur().text) == upperWord;
}

// Nothing in the reader catches this: the first fault ends the reading of the whole text.
void Reader::Fail(std::size_t at, const std::string& message) const { throw TextError(at, message); }

void Reader::Expected(const std::string& what) const { Fail(At(), Message(msg::Expected, {Quoted(what)})); }

// On a mismatch the token is not consumed, so the fault is placed at it; the text serves the
// message alone.
void Reader::ExpectKw(std::int32_t index, const char* text) {
  if (!IsKw(index)) Expected(text);
  Advance();
}

void Reader::Expect(std::uint8_t kind, const char* text) {
  if (!Is(kind)) Expected(text);
  Advance();
}

// A name followed by a dot comes as lkIdentDot and is refused here; ReadDottedName takes those.
Word Reader::ReadName(const char* what) {
  if (Cur().kind != lkIdent && Cur().kind != lkIdentBracket) Expected(what);
  Word w{Cur().text, At()};
  Advance();
  return w;
}

// Joins the parts as they come: for "A.B.C" the text grows from "A" to "A.B" to "A.B.C", while the
// position stays at "A". Blanks around the dots are lost.
Word Reader::ReadDottedName(const char* what) {
  if (!IsName()) Expected(what);
  Word w{Cur().text, At()};
  while (Is(lkIdentDot)) {
    Advance();
    Expect(lkDot, ".");
    if (!IsName()) Expected(what);
    w.text += "." + Cur().text;
  }
  Advance();
  return w;
}

// Passes over a type or an expression without parsing it and returns its span. The stopping token
// stays current and lies outside the span; blanks before it lie inside.
Span Reader::SkipUntil(const std::function<bool()>& stop, const char* what) {
  const std::size_t begin = At();
  int depth = 0;
  for (;;) {
    // No expression or type holds "end": the construct's own end is missing.
    if (Is(lkEnd) || IsKw(kw.End)) Expected(what);
    // Asked once per token outside brackets, before the token is counted. So a comma within "f(a,
    // b)" does not stop the reading, and a closing bracket may itself be the stop, as ReadActuals
    // needs for ")".
    if (depth == 0 && stop()) return {begin, At()};
    switch (Cur().kind) {
      case lkLParen:
      case lkLBracket:
      case lkLBrace: ++depth; break;
      case lkRParen:
      case lkRBracket:
      case lkRBrace:
        // A closing bracket that was not opened within the span belongs to something outside, so
        // the expected end is missing.
        if (depth == 0) Expected(what);
        --depth;
        break;
      default: break;
    }
    Advance();
  }
}

// Expects a one-character opening bracket as the current token. The span leaves out both brackets,
// and the closing one stays current for the caller to pass.
Span Reader::SkipBracketed(const char* closing) {
  const std::size_t begin = At() + 1;
  Advance();
  int depth = 0;
  for (;;) {
    // Unlike SkipUntil, the word "end" is let through here; the end of the text is what stops the
    // search.
    if (Is(lkEnd)) Expected(closing);
    const std::uint8_t k = Cur().kind;
    if (k == lkLParen || k == lkLBracket || k == lkLBrace) {
      ++depth;
    } else if (k == lkRParen || k == lkRBracket || k == lkRBrace) {
      if (depth == 0) {
        // At depth 0 this is the partner of the opening bracket, so its spelling must be the one
        // the caller asked for.
        if (Cur().text != closing) Expected(closing);
        return {begin, At()};
      }
      --depth;
    }
    Advance();
  }
}

// --- The package ------------------------------------------------------------------------------------

PackageText Reader::Read() {
  PackageText package;
  // Fetches the first token; comments ahead of the package are then thrown away.
  Advance();
  DropComments();
  if (IsKw(kw.Package)) {
    package.framed = true;
    Advance();
    // The name may be a quoted string as well as an identifier, and the name after "end" is read
    // by the same rule.
    if (Is(lkString)) {
      package.name = {Cur().text, At()};
      Advance();
    } else {
      package.name = ReadName("имя пакета");
    }
    if (!IsKw(kw.Is)) Expected("is");
    // Clears comments from before "is", so that those taken after the Advance are the ones between
    // "is" and the next token.
    DropComments();
    Advance();
    // The comment right after "is" is the project's name.
    if (std::vector<Comment> c = TakeComments(); !c.empty()) package.projectName = c.front().text;
    ReadPackageBody(package, true);
    return package;
  }
  // A text without a frame is accepted outside strict mode. It takes its name from the options,
  // and its body runs to the end of the text.
  if (options_.strict) Expected("package");
  package.name = {options_.packageName, 0};
  ReadPackageBody(package, false);
  return package;
}

// Reads items until the frame's "end name;" or, without a frame, the end of the text. Either
// ending in the other case is a fault.
void Reader::ReadPackageBody(PackageText& package, bool framed) {
  for (;;) {
    DropComments();
    // Taken before an access or role word is passed, so a declaration's position is that of its
    // first word.
    const std::size_t at = At();
    if (Is(lkEnd)) {
      if (framed) Expected("end");
      return;
    }
    if (IsKw(kw.End) && framed) {
      Advance();
      Word end;
      if (Is(lkString)) {
        end = {Cur().text, At()};
        Advance();
      } else {
        end = ReadName("имя пакета");
      }
      // The spelling must agree exactly, letter case included.
      if (end.text != package.name.text) Fail(end.at, Message(msg::EndNameDiffers, {end.text, package.name.text}));
      if (!Is(lkSemicolon)) Expected(";");
      Advance();
      // Advance has passed over comments, so these may still follow the package.
      if (!Is(lkEnd)) Fail(At(), Message(msg::TextAfterPackage));
      return;
    }
    if (IsKw(kw.Import)) {
      Advance();
      for (;;) {
        package.imports.push_back(ReadName("имя пакета"));
        if (!Is(lkComma)) break;
        Advance();
      }
      Expect(lkSemicolon, ";");
    } else if (IsKw(kw.Constant)) {
      Advance();
      package.constants.push_back(ReadDeclaration(Role::Constant, at));
    } else if (IsKw(kw.Private) || IsKw(kw.Public)) {
      // "private constant", a private or public function, or a class: the word after tells.
      const TLexem access = Cur();
      // The scanner is used directly because Advance would store the comments it passes during
      // this look ahead. The access token is copied first, as the current token is about to
      // change.
      scanner_.NextLexem();
      while (Cur().kind == lkComment) scanner_.NextLexem();
      // "public constant" is not taken here: it goes on to ReadClass, which stops at "constant"
      // because it expects "hybrid".
      if (IsKw(kw.Constant) && access.keyIndex == kw.Private) {
        Advance();
        Declaration d = ReadDeclaration(Role::Constant, at);
        d.isPrivate = true;
        package.constants.push_back(std::move(d));
        continue;
      }
      const bool function = IsKw(kw.Procedure) || IsKw(kw.Function);
      // Put back in reverse order, the later word first, so that Advance delivers the access word
      // again. ReadFunction and ReadClass thus start at "private" or "public" and read it
      // themselves.
      scanner_.PutBack();
      scanner_.PutBackLexem(access);
      Advance();
      if (function)
        package.functions.push_back(ReadFunction());
      else
        ReadClass(package, -1, 0);
    } else if (IsKw(kw.Procedure) || IsKw(kw.Function)) {
      package.functions.push_back(ReadFunction());
    } else if (IsKw(kw.Local) || IsKw(kw.Hybrid) || IsKw(kw.Continuous)) {
      ReadClass(package, -1, 0);
    } else if (IsKw(kw.Static)) {
      // A package holds at most one model; a second "static" is a fault.
      if (package.model) Expected(framed ? "end" : "class");
      package.model = ReadInstance();
    } else {
      Expected(framed ? "end" : "class");
    }
  }
}

// --- Declarations and instances ----------------------------------------------------------------------

Declaration Reader::ReadDeclaration(Role role, std::size_t at) {
  // Starts at the first name, with a role word already passed, which is why its position comes as
  // an argument. "x, y: T;" gives two names, the declaration span "x, y: T" and an empty value.
  Declaration d;
  d.at = at;
  d.role = role;
  const std::size_t begin = At();
  for (;;) {
    d.names.push_back(ReadName("идентификатор"));
    if (!Is(lkComma)) break;
    Advance();
  }
  if (!Is(lkColon)) Expected(":");
  Advance();
  // The type is kept as a span of text, to be read again later; only its end is looked for here.
  SkipUntil([&] { return Is(lkAssign) || Is(lkSemicolon); }, ";");
  d.declaration = {begin, At()};
  if (Is(lkAssign)) {
    Advance();
    d.value = SkipUntil([&] { return Is(lkSemicolon); }, ";");
  }
  d.semicolon = At();
  // Comments inside the declaration are dropped. Those kept stand between the semicolon and the
  // next token, on the same line or below.
  DropComments();
  Advance();
  for (Comment& c : TakeComments()) d.comments.push_back(std::move(c.text));
  return d;
}

// Starts at "(" and ends past ")". An empty pair is a fault, since an "=" is expected before the
// closing bracket.
std::vector<Actual> Reader::ReadActuals() {
  std::vector<Actual> actuals;
  Advance();  // "("
  for (;;) {
    Actual a;
    const std::size_t begin = At();
    // The kind and text of the first token are saved now, as SkipUntil moves past it.
    const bool identifier = Is(lkIdent);
    const std::string first = Cur().text;
    int tokens = 0;
    a.targetText = SkipUntil(
        [&] {
          if (Is(lkEqual)) return true;
          // Counts on SkipUntil asking once per token outside brackets. "x = 1" counts 1; "d(x)/dt
          // = 1" counts "d", "(", "/" and "dt", which makes 4 and so a derivative.
          ++tokens;
          return false;
        },
        "=");
    // A parameter or variable is one name; anything longer is a derivative (x', d(x)/dt).
    a.derivative = !(identifier && tokens == 1);
    // The span of a derivative runs up to the "=", so the blanks before that sign are trimmed off.
    a.target = {a.derivative ? Trimmed(source_.Part(a.targetText)) : first, begin};
    if (a.targetText.Empty()) Expected("идентификатор");
    Advance();
    // Commas inside brackets do not end a value: "a = f(1, 2), b = 3" gives two actuals.
    a.value = SkipUntil([&] { return Is(lkComma) || Is(lkRParen); }, ")");
    if (a.value.Empty()) Expected("выражение");
    actuals.push_back(std::move(a));
    if (Is(lkRParen)) break;
    Advance();
  }
  Advance();
  return actuals;
}

// Starts at "static" and serves both the package's model and the instances of a class. The class
// name stays plain text here and is resolved by the Builder.
Instance Reader::ReadInstance() {
  Instance inst;
  inst.at = At();
  Advance();
  inst.name = ReadName("имя экземпляра");
  Expect(lkColon, ":");
  inst.className = ReadDottedName("имя класса");
  if (Is(lkLParen)) inst.actuals = ReadActuals();
  Expect(lkSemicolon, ";");
  return inst;
}

PortRef Reader::ReadPortRef() {
  PortRef ref;
  // "a.p" gives the instance "a" and the port "p"; a plain "p" leaves the instance empty.
  if (Is(lkIdentDot)) {
    ref.instance = {Cur().text, At()};
    Advance();
    Expect(lkDot, ".");
  }
  ref.port = ReadName("имя порта");
  // A fault about the port then marks the start of the whole reference, not the part after the
  // dot.
  if (!ref.instance.Empty()) ref.port.at = ref.instance.at;
  return ref;
}

// The position is passed in because "override" may already have been read. The ends may be left
// out, which hasEnds records, but "from" requires "to".
Link Reader::ReadLink(bool override, std::size_t at) {
  Link l;
  l.at = at;
  l.override = override;
  ExpectKw(kw.Link, "link");
  l.name = ReadName("имя связи");
  if (IsKw(kw.From)) {
    Advance();
    l.from = ReadPortRef();
    ExpectKw(kw.To, "to");
    l.to = ReadPortRef();
    l.hasEnds = true;
  }
  Expect(lkSemicolon, ";");
  return l;
}

// --- Classes ------------------------------------------------------------------------------------------

int Reader::ReadClass(PackageText& package, int parent, int depth) {
  // Local classes are read by recursion, so the limit bounds its depth. A class of the package has
  // depth 0, and with a limit of 2 two levels of local classes fit below it.
  if (depth > options_.maxNesting) Fail(At(), Message(msg::NestingTooDeep));
  ClassText cls;
  cls.at = At();
  cls.parent = parent;
  if (IsKw(kw.Local))
    cls.access = ClassAccess::Local;
  else if (IsKw(kw.Private))
    cls.access = ClassAccess::Private;
  else if (IsKw(kw.Public))
    cls.access = ClassAccess::Public;
  if (cls.access != ClassAccess::None) Advance();
  if (IsKw(kw.Hybrid))
    cls.hybrid = true;
  else if (!IsKw(kw.Continuous))
    Expected("hybrid");
  Advance();
  ExpectKw(kw.Class, "class");
  cls.name = ReadName("имя класса");
  if (IsKw(kw.Extends)) {
    Advance();
    cls.superclass = ReadDottedName("имя суперкласса");
  }
  if (!IsKw(kw.Is)) Expected("is");
  // The comments between "is" and the next token become those of the class.
  DropComments();
  Advance();
  for (Comment& c : TakeComments()) cls.comments.push_back(std::move(c.text));
  // The class enters the list before its items are read, so a parent has a lower index than its
  // local classes. From here on it is reached by index, since local classes are appended to the
  // same vector and may move its elements.
  const int index = static_cast<int>(package.classes.size());
  package.classes.push_back(std::move(cls));
  if (parent >= 0) package.classes[static_cast<std::size_t>(parent)].locals.push_back(index);
  for (;;) {
    DropComments();
    // The end of the text does not leave the loop here: ReadClassItem finds no item in it and
    // reports the missing "end".
    if (IsKw(kw.End)) break;
    ReadClassItem(package, index, depth);
  }
  Advance();
  const Word end = ReadName("имя класса");
  // A reference is sound only now, when no further local class can make the vector grow.
  const std::string& name = package.classes[static_cast<std::size_t>(index)].name.text;
  if (end.text != name) Fail(end.at, Message(msg::EndNameDiffers, {end.text, name}));
  Expect(lkSemicolon, ";");
  return index;
}

// The first token alone chooses the kind of item, except after an access word, where the next one
// is needed too. The class is fetched by index at each use, because ReadClass may have moved it.
void Reader::ReadClassItem(PackageText& package, int index, int depth) {
  auto cls = [&]() -> ClassText& { return package.classes[static_cast<std::size_t>(index)]; };
  const std::size_t at = At();
  // Passes the role word but keeps its position for the declaration.
  auto member = [&](Role role) {
    Advance();
    cls().members.push_back(ReadDeclaration(role, at));
  };
  if (IsKw(kw.Parameter)) {
    member(Role::Parameter);
  } else if (IsKw(kw.Input)) {
    member(Role::Input);
  } else if (IsKw(kw.Output)) {
    member(Role::Output);
  } else if (IsKw(kw.Constant)) {
    member(Role::Constant);
  } else if (Is(lkIdent)) {
    // A declaration without a role word is a state variable. Its name is already current, so
    // nothing is passed first.
    cls().members.push_back(ReadDeclaration(Role::State, at));
  } else if (IsKw(kw.Static)) {
    cls().instances.push_back(ReadInstance());
  } else if (IsKw(kw.Override)) {
    Advance();
    cls().links.push_back(ReadLink(true, at));
  } else if (IsKw(kw.Link)) {
    cls().links.push_back(ReadLink(false, at));
  } else if (IsKw(kw.Procedure) || IsKw(kw.Function)) {
    cls().functions.push_back(ReadFunction());
  } else if (IsKw(kw.Private) || IsKw(kw.Public)) {
    // A function or a local class: the word after the access word tells.
    const TLexem access = Cur();
    // The same look ahead as in the package body, with the two tokens put back in reverse order.
    scanner_.NextLexem();
    while (Cur().kind == lkComment) scanner_.NextLexem();
    const bool function = IsKw(kw.Procedure) || IsKw(kw.Function);
    scanner_.PutBack();
    scanner_.PutBackLexem(access);
    Advance();
    if (function)
      cls().functions.push_back(ReadFunction());
    else
      ReadClass(package, index, depth + 1);
  } else if (IsKw(kw.Local) || IsKw(kw.Hybrid) || IsKw(kw.Continuous)) {
    ReadClass(package, index, depth + 1);
  } else if (IsKw(kw.Bchart)) {
    // A class has at most one behaviour chart, one equations block and one initial block. A
    // repeated one is reported as a missing "end".
    if (cls().chart.present) Expected("end");
    ReadChart(cls());
  } else if (IsKw(kw.Equations)) {
    if (cls().equations.present) Expected("end");
    cls().equations = ReadBlock(true);
  } else if (IsKw(kw.Initial)) {
    if (cls().initial.present) Expected("end");
    cls().initial = ReadBlock(false);
  } else if (IsKw(kw.Pragma)) {
    ReadPragma(cls().pragmas);
  } else {
    Expected("end");
  }
}

}  // namespace skeleton

// A Reader serves one text. If it throws, the warnings gathered so far stay with the caller.
PackageText ReadSkeleton(const SourceText& source, const SkeletonOptions& options, std::vector<TextFault>& warnings) {
  skeleton::Reader reader(source, options, warnings);
  return reader.Read();
}

}  // namespace tq::tqlc
