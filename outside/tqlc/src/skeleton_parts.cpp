// The skeleton parser: functions, pragmas, equation and initial-value blocks, behaviour charts.
#include <charconv>
#include <limits>

#include <tq/base/text.h>
#include <tq/tqlc/messages.h>

#include "skeleton_reader.h"

namespace tq::tqlc::skeleton {

// --- Functions ------------------------------------------------------------------------------------------

FunctionText Reader::ReadFunction() {
  FunctionText f;
  f.at = At();
  if (IsKw(kw.Private) || IsKw(kw.Public)) Advance();
  if (!IsKw(kw.Procedure) && !IsKw(kw.Function)) Expected("procedure");
  Advance();
  f.name = ReadName("имя функции");
  // The search stops only at bracket depth 0, so nothing inside the parameter list can be taken
  // for the word that opens the body.
  SkipUntil([&] { return IsKw(kw.Is); }, "is");
  Advance();
  if (IsKw(kw.External)) {
    SkipUntil([&] { return Is(lkSemicolon); }, ";");
  } else {
    // The first "end" followed by the function's own name (in any case: the function compiler
    // tells a different case) and ";". "end if", "end loop", "end case" are followed by keywords.
    const std::string upper = AsciiUpper(f.name.text);
    for (;;) {
      // No other test here leaves the loop at the end of the text, so an unclosed function is
      // reported from this line.
      if (Is(lkEnd)) Expected("end " + f.name.text);
      if (!IsKw(kw.End)) {
        Advance();
        continue;
      }
      // The token after "end" is only looked at, and skipped just when it is the name. In "end if;
      // end f;" the first "end" is given up at "if"; the second finds f and the semicolon, and the
      // loop stops.
      Advance();
      if (Is(lkIdent) && AsciiUpper(Cur().text) == upper) {
        Advance();
        if (Is(lkSemicolon)) break;
      }
    }
  }
  // Both branches arrive with the semicolon current. It is one byte long, so At() + 1 puts it
  // inside the span.
  f.text = {f.at, At() + 1};
  Advance();
  return f;
}

// --- Pragmas --------------------------------------------------------------------------------------------

void Reader::ExpectWord(const char* upperWord, std::size_t pragmaAt) {
  if (!IsWord(upperWord)) Fail(pragmaAt, Message(msg::BadPragma));
  Advance();
}

void Reader::ExpectPragma(std::uint8_t kind, std::size_t pragmaAt) {
  if (!Is(kind)) Fail(pragmaAt, Message(msg::BadPragma));
  Advance();
}

int Reader::ReadInt(int low, int high, std::size_t pragmaAt) {
  bool negative = false;
  if (Is(lkMinus)) {
    negative = true;
    Advance();
  }
  const std::string& text = Cur().text;
  // The magnitude is read in 64 bits so that the lowest 32-bit value works: -2147483648 arrives as
  // 2147483648, more than an int holds, before the sign is applied. Digits too many even for 64
  // bits set r.ec and fail.
  std::int64_t value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (!Is(lkInteger) || r.ec != std::errc() || r.ptr != text.data() + text.size())
    Fail(pragmaAt, Message(msg::BadPragma));
  if (negative) value = -value;
  if (value < low || value > high) Fail(pragmaAt, Message(msg::BadPragma));
  Advance();
  return static_cast<int>(value);
}

namespace {
constexpr int kMin16 = std::numeric_limits<std::int16_t>::min();
constexpr int kMax16 = std::numeric_limits<std::int16_t>::max();
constexpr int kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr int kMax32 = std::numeric_limits<std::int32_t>::max();

bool Fits(PragmaKind kind, PragmaPart part) {
  switch (kind) {
    case PragmaKind::Class:
      return part == PragmaPart::Rectangle || part == PragmaPart::IconValue || part == PragmaPart::IconPoint ||
             part == PragmaPart::EquationsOverride || part == PragmaPart::UnknownsOverride;
    case PragmaKind::Input:
    case PragmaKind::Output: return part == PragmaPart::Position || part == PragmaPart::NamePoint;
    case PragmaKind::Object:
      return part == PragmaPart::Rectangle || part == PragmaPart::NamePoint || part == PragmaPart::IconPoint;
    case PragmaKind::State:
      return part == PragmaPart::Rectangle || part == PragmaPart::NamePoint || part == PragmaPart::FootnoteRectangle;
    case PragmaKind::Transition: return part == PragmaPart::Line || part == PragmaPart::FootnoteRectangle;
    case PragmaKind::Link: return part == PragmaPart::Line;
  }
  return false;
}
}  // namespace

// The order is fixed, with a comma before each field but the first:
// "Top=10,Left=20,Height=30,Width=40" sets top 10, left 20, height 30, width 40. A footnote
// rectangle lands in the same fields, so p.part is what tells the two apart.
void Reader::ReadRectangle(Pragma& p) {
  ExpectWord("RECTANGLE", p.at);
  int* fields[] = {&p.top, &p.left, &p.height, &p.width};
  const char* names[] = {"TOP", "LEFT", "HEIGHT", "WIDTH"};
  for (int i = 0; i < 4; ++i) {
    if (i > 0) ExpectPragma(lkComma, p.at);
    ExpectWord(names[i], p.at);
    ExpectPragma(lkEqual, p.at);
    *fields[i] = ReadInt(kMin16, kMax16, p.at);
  }
}

void Reader::ReadPoint(Pragma& p) {
  ExpectWord("POINT", p.at);
  ExpectWord("X", p.at);
  ExpectPragma(lkEqual, p.at);
  p.x = ReadInt(kMin16, kMax16, p.at);
  ExpectPragma(lkComma, p.at);
  ExpectWord("Y", p.at);
  ExpectPragma(lkEqual, p.at);
  p.y = ReadInt(kMin16, kMax16, p.at);
}

void Reader::ReadPragma(std::vector<Pragma>& pragmas) {
  Pragma p;
  p.at = At();
  Advance();
  const std::string kind = AsciiUpper(Cur().text);
  // Some kinds, such as class and state, are keywords and others, such as object, are plain names,
  // so both sorts of token are accepted.
  const bool word = Is(lkKeyword) || IsName();
  if (word && kind == "CLASS")
    p.kind = PragmaKind::Class;
  else if (word && kind == "INPUT")
    p.kind = PragmaKind::Input;
  else if (word && kind == "OUTPUT")
    p.kind = PragmaKind::Output;
  else if (word && kind == "OBJECT")
    p.kind = PragmaKind::Object;
  else if (word && kind == "STATE")
    p.kind = PragmaKind::State;
  else if (word && kind == "TRANSITION")
    p.kind = PragmaKind::Transition;
  else if (word && kind == "LINK")
    p.kind = PragmaKind::Link;
  else {
    if (options_.strict) Fail(p.at, Message(msg::BadPragma));
    // A kind of pragma this compiler does not know: passed over.
    warnings_.push_back({p.at, Message(msg::BadPragma)});
    SkipUntil([&] { return Is(lkSemicolon); }, ";");
    Advance();
    return;
  }
  Advance();
  ExpectPragma(lkLParen, p.at);
  if (!IsName()) Fail(p.at, Message(msg::BadPragma));
  p.target = ReadDottedName("имя");
  ExpectPragma(lkRParen, p.at);
  if (IsWord("RECTANGLE")) {
    p.part = PragmaPart::Rectangle;
    ReadRectangle(p);
  } else if (IsWord("NAME")) {
    p.part = PragmaPart::NamePoint;
    Advance();
    ReadPoint(p);
  } else if (IsWord("ICON")) {
    Advance();
    if (IsWord("VALUE")) {
      p.part = PragmaPart::IconValue;
      Advance();
      ExpectPragma(lkLParen, p.at);
      // The count is stated apart from the bytes and compared with them after the list:
      // "value(3)[1,2,3]" passes, "value(2)[1,2,3]" fails, and "value(0)" needs an empty list.
      const int count = ReadInt(0, kMax32, p.at);
      ExpectPragma(lkRParen, p.at);
      ExpectPragma(lkLBracket, p.at);
      while (!Is(lkRBracket)) {
        if (!p.bytes.empty()) ExpectPragma(lkComma, p.at);
        p.bytes.push_back(static_cast<std::uint8_t>(ReadInt(0, 255, p.at)));
      }
      Advance();
      if (static_cast<std::size_t>(count) != p.bytes.size()) Fail(p.at, Message(msg::BadPragma));
    } else {
      p.part = PragmaPart::IconPoint;
      ReadPoint(p);
    }
  } else if (IsWord("FOOTNOTE")) {
    p.part = PragmaPart::FootnoteRectangle;
    Advance();
    ReadRectangle(p);
  } else if (IsWord("LINE")) {
    p.part = PragmaPart::Line;
    Advance();
    ExpectPragma(lkLBracket, p.at);
    // The first point is read before any test, so a line has at least one, and a comma after a
    // point demands another. Coordinates have the 32-bit range, unlike those of rectangles and
    // name points.
    for (;;) {
      ExpectPragma(lkLParen, p.at);
      const int x = ReadInt(kMin32, kMax32, p.at);
      ExpectPragma(lkComma, p.at);
      const int y = ReadInt(kMin32, kMax32, p.at);
      ExpectPragma(lkRParen, p.at);
      p.points.emplace_back(x, y);
      if (!Is(lkComma)) break;
      Advance();
    }
    ExpectPragma(lkRBracket, p.at);
  } else if (IsWord("POSITION")) {
    p.part = PragmaPart::Position;
    Advance();
    ExpectWord("SIDE", p.at);
    ExpectPragma(lkEqual, p.at);
    const char* sides[] = {"TOP", "RIGHT", "BOTTOM", "LEFT"};
    // Sides are numbered from 1 for TOP to 4 for LEFT, so "side=Bottom" gives 3. The test of
    // p.side ends the search once a side is taken; otherwise the next token would be compared with
    // the remaining names.
    for (int s = 0; s < 4 && p.side == 0; ++s)
      if (IsWord(sides[s])) {
        p.side = s + 1;
        Advance();
      }
    ExpectPragma(lkComma, p.at);
    ExpectWord("DISP", p.at);
    ExpectPragma(lkEqual, p.at);
    // The displacement as the writer's shortest round-trip form wrote it ("0.25", "-1e-07").
    const std::string text = source_.Part(SkipUntil([&] { return Is(lkSemicolon); }, ";"));
    // Converting the source bytes makes the result independent of how the scanner divides a sign
    // or an exponent into tokens. Blanks are trimmed because from_chars does not skip them and the
    // whole text has to be used up.
    const std::size_t first = text.find_first_not_of(" \t");
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    const char* begin = first == std::string::npos ? text.data() : text.data() + first;
    const char* end = last == std::string::npos ? begin : text.data() + last + 1;
    const auto r = std::from_chars(begin, end, p.disp);
    if (begin == end || r.ec != std::errc() || r.ptr != end) Fail(p.at, Message(msg::BadPragma));
  } else if (IsKw(kw.Equations) || IsWord("UNKNOWNS")) {
    p.part = IsKw(kw.Equations) ? PragmaPart::EquationsOverride : PragmaPart::UnknownsOverride;
    Advance();
    if (!IsKw(kw.Override)) Fail(p.at, Message(msg::BadPragma));
    Advance();
  } else {
    Fail(p.at, Message(msg::BadPragma));
  }
  ExpectPragma(lkSemicolon, p.at);
  if (!Fits(p.kind, p.part)) Fail(p.at, Message(msg::BadPragma));
  pragmas.push_back(std::move(p));
}

// --- Blocks ---------------------------------------------------------------------------------------------

Block Reader::ReadBlock(bool equations) {
  Block b;
  b.present = true;
  b.at = At();
  Advance();
  if (!Is(lkLBrace)) Expected("{");
  // The block is what follows the brace, comments on its first line included.
  const std::size_t begin = At() + 1;
  // Comments gathered before the brace are dropped while it is still current. The Advance below
  // collects those after it, so TakeComments later answers only for the inside of the block.
  DropComments();
  Advance();
  int depth = 0;
  std::size_t statement = At();
  for (;;) {
    if (Is(lkEnd)) Expected("}");
    if (Is(lkLBrace)) {
      ++depth;
    } else if (Is(lkRBrace)) {
      if (depth == 0) break;
      --depth;
    }
    if (equations && depth == 0 && IsKw(kw.Unknown)) {
      // "unknown ;" names no unknown: the block stays empty.
      Advance();
      if (Is(lkSemicolon))
        Advance();
      else
        b.empty = false;
      statement = At();
      continue;
    }
    b.empty = false;
    // A semicolon ends a statement only outside nested braces and belongs to it: "a; b { c; };"
    // gives the two statements "a;" and "b { c; };".
    if (depth == 0 && Is(lkSemicolon)) {
      b.statements.push_back({statement, At() + 1});
      Advance();
      statement = At();
      continue;
    }
    Advance();
  }
  // A block holding just a comment is empty but not blank. The closing brace is still current
  // here, which keeps it out of the inner span.
  b.blank = b.empty && TakeComments().empty();
  b.inner = {begin, At()};
  Advance();
  Expect(lkSemicolon, ";");
  return b;
}

// --- Behaviour charts -----------------------------------------------------------------------------------

void Reader::ReadChart(ClassText& cls) {
  cls.chart.present = true;
  cls.chart.at = At();
  Advance();
  Expect(lkLBrace, "{");
  for (;;) {
    DropComments();
    if (Is(lkRBrace)) break;
    // Taken before "override" is read, so an overriding element is placed at that word.
    const std::size_t at = At();
    if (IsKw(kw.Pragma)) {
      ReadPragma(cls.pragmas);
      continue;
    }
    bool override = false;
    if (IsKw(kw.Override)) {
      override = true;
      Advance();
    }
    // Whatever opens neither a transition nor a state, the end of the text included, is reported
    // as a missing state, so an unclosed chart leaves the loop too.
    if (IsKw(kw.Inner) || IsKw(kw.Transition))
      cls.chart.transitions.push_back(ReadTransition(at, override));
    else if (IsKw(kw.Final) || IsKw(kw.Initial) || IsKw(kw.Switch) || IsKw(kw.Probabilistic) || IsKw(kw.State))
      cls.chart.states.push_back(ReadState(at, override));
    else
      Expected("state");
  }
  Advance();
  Expect(lkSemicolon, ";");
}

StateText Reader::ReadState(std::size_t at, bool override) {
  StateText s;
  s.at = at;
  s.override = override;
  if (IsKw(kw.Final))
    s.kind = 'F';
  else if (IsKw(kw.Initial))
    s.kind = 'I';
  else if (IsKw(kw.Switch))
    s.kind = 'S';
  // A plain state has no leading word: its kind stays 'O' and "state" is already current. The
  // other kinds still have their word to pass.
  if (s.kind != 'O') Advance();
  if (IsKw(kw.Probabilistic)) {
    s.probabilistic = true;
    Advance();
  }
  ExpectKw(kw.State, "state");
  s.name = ReadName("имя состояния");
  if (IsKw(kw.Do)) {
    Advance();
    s.hasActivity = true;
    s.activityClass = ReadDottedName("имя класса");
    if (Is(lkLParen)) s.actuals = ReadActuals();
  }
  // Starts at "entry" or "exit" and ends past the closing brace. Only the span between the braces
  // is recorded; the statements are not parsed here.
  auto actions = [&](std::optional<Span>& into) {
    Advance();
    ExpectKw(kw.Actions, "actions");
    if (!Is(lkLBrace)) Expected("{");
    into = SkipBracketed("}");
    Advance();
  };
  // Either part may be absent, but the order is fixed: entry actions written after exit actions
  // fail at the semicolon test.
  if (IsKw(kw.Entry)) actions(s.entryActions);
  if (IsKw(kw.Exit)) actions(s.exitActions);
  Expect(lkSemicolon, ";");
  return s;
}

TransitionText Reader::ReadTransition(std::size_t at, bool override) {
  TransitionText t;
  t.at = at;
  t.override = override;
  if (IsKw(kw.Inner)) {
    t.inner = true;
    Advance();
  }
  ExpectKw(kw.Transition, "transition");
  t.name = ReadName("имя перехода");
  if (IsKw(kw.From)) {
    Advance();
    t.from = ReadName("имя состояния");
  }
  if (IsKw(kw.To)) {
    Advance();
    t.to = ReadName("имя состояния");
  }
  auto endOfExpression = [&] {
    return IsKw(kw.When) || IsKw(kw.After) || IsKw(kw.Guard) || IsKw(kw.Actions) || Is(lkSemicolon);
  };
  // The bracket form excludes triggers and a guard clause; only actions may follow it. "[ Else ]"
  // is trimmed and upper-cased for the comparison alone and sets elseGuard without a guard, while
  // an expression keeps its span as written.
  if (Is(lkLBracket)) {
    const std::size_t bracket = At();
    const Span inside = SkipBracketed("]");
    Advance();
    std::string text = AsciiUpper(source_.Part(inside));
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    if (first != std::string::npos && text.substr(first, last - first + 1) == "ELSE")
      t.elseGuard = true;
    else if (first == std::string::npos)
      Fail(bracket, Message(msg::Expected, {Quoted("выражение")}));
    else {
      t.bracketGuard = true;
      t.guard = inside;
    }
  } else {
    int whens = 0, afters = 0;
    // For "when x > 1 after 2 guard A.v < 0" the first round takes x > 1, stopped by "after", and
    // the second takes 2, stopped by "guard". The two kinds may come in either order.
    while (IsKw(kw.When) || IsKw(kw.After)) {
      Trigger trigger;
      trigger.at = At();
      trigger.kind = IsKw(kw.When) ? Trigger::When : Trigger::After;
      // One WHEN condition and one signal, one AFTER delay: what a transition's record holds.
      if ((trigger.kind == Trigger::When ? ++whens : ++afters) > (trigger.kind == Trigger::When ? 2 : 1))
        Fail(trigger.at, Message(msg::TriggersTwice));
      Advance();
      trigger.expression = SkipUntil(endOfExpression, ";");
      if (trigger.expression.Empty()) Expected("выражение");
      t.triggers.push_back(trigger);
    }
    if (IsKw(kw.Guard)) {
      Advance();
      // The guard runs up to the actions or the semicolon, so triggers have to be written before
      // it.
      t.guard = SkipUntil([&] { return IsKw(kw.Actions) || Is(lkSemicolon); }, ";");
      if (t.guard->Empty()) Expected("выражение");
    }
  }
  if (IsKw(kw.Actions)) {
    Advance();
    if (!Is(lkLBrace)) Expected("{");
    t.actions = SkipBracketed("}");
    Advance();
  }
  Expect(lkSemicolon, ";");
  return t;
}

}  // namespace tq::tqlc::skeleton
