// The interactive compile of an equation section: the check callback of the outside equation editor.
// The text is compiled; an undefined name is repaired with the user's help (replaced by the variable
// of a similar name, or declared as a new variable by the class window) and the text compiled again;
// any other error is marked in the text that goes back to the editor.
#include <tq/translate/interactive_compile.h>

#include <algorithm>
#include <memory>
#include <set>

#include <tq/base/database.h>
#include <tq/base/object.h>
#include <tq/lang/ambient.h>
#include <tq/lang/experror.h>
#include <tq/lang/scanner.h>
#include <tq/lang/varprocessor.h>
#include <tq/translate/equation_section.h>
#include <tq/translate/texts.h>
#include <tq/translate/user_prompts.h>
#include <tq/translate/win_templ.h>

namespace tq {

namespace {

constexpr std::string_view LineEnd = "\r\n";
constexpr std::string_view Marker = " ~~ ";

std::string JoinLines(const TStrings& lines) {
  std::size_t size = 0;
  for (const std::string& l : lines) size += l.size() + LineEnd.size();
  std::string text;
  text.reserve(size);
  for (const std::string& l : lines) {
    text += l;
    text += LineEnd;
  }
  return text;
}

// The lines of a text whose lines end with CR LF; a last line without one counts too.
TStrings SplitLines(std::string_view text) {
  TStrings lines;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find(LineEnd, from);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(from));
      break;
    }
    lines.emplace_back(text.substr(from, end - from));
    from = end + LineEnd.size();
  }
  return lines;
}

bool IsNameByte(unsigned char c) { return TScaner::IsIdentStart(c) || TScaner::IsDigit(c); }

// The undefined-name form of a compile message: the text shown, a NUL, the name and a final "|".
bool SplitUndefinedName(const std::string& message, std::string& shown, std::string& name) {
  const std::size_t zero = message.find('\0');
  if (zero == std::string::npos || message.size() < zero + 2 || message.back() != '|') return false;
  shown = message.substr(0, zero);
  name = message.substr(zero + 1, message.size() - zero - 2);
  return !name.empty();
}

// The message as the editor shows it: an undefined name without its trailing NUL part.
std::string ShownMessage(const std::string& message) {
  std::string shown, name;
  return SplitUndefinedName(message, shown, name) ? shown : message;
}

}  // namespace

std::size_t ReplaceIdentifierInLines(TStrings& lines, std::string_view oldName, std::string_view newName) {
  if (oldName.empty() || oldName == newName) return 0;
  const std::string text = JoinLines(lines);
  TStringScaner sc(soCyrillic | soComments);
  sc.SetText(text);
  std::string out;
  std::size_t copied = 0, count = 0;
  std::uint8_t previous = lkNone;
  for (const TLexem* t = &sc.GetLexem(); t->kind != lkEnd; t = &sc.NextLexem()) {
    const bool ident = t->kind == lkIdent || t->kind == lkIdentBracket || t->kind == lkIdentDot;
    // The member name of a qualified name a.b belongs to the instance's class, not to this one.
    if (ident && previous != lkDot && t->position >= 1) {
      const std::size_t begin = std::min(static_cast<std::size_t>(t->position - 1), text.size());
      // The token's text is cut at 255 bytes: compare the whole name as written.
      std::size_t end = begin;
      while (end < text.size() && IsNameByte(static_cast<unsigned char>(text[end]))) ++end;
      // A token glued to what stands before it is not a whole name: inside a longer run of name bytes
      // (the scanner may split one at bytes it reads apart), or right after a "$" number, which would
      // swallow the new name's letters.
      const unsigned char before = begin == 0 ? ' ' : static_cast<unsigned char>(text[begin - 1]);
      const bool whole = !IsNameByte(before) && before != '$';
      if (whole && std::string_view(text).substr(begin, end - begin) == oldName) {
        out.append(text, copied, begin - copied);
        out.append(newName);
        copied = end;
        ++count;
      }
    }
    previous = t->kind;
  }
  if (count == 0) return 0;
  out.append(text, copied, std::string::npos);
  lines = SplitLines(out);
  return count;
}

void MarkErrorInLines(TStrings& lines, std::int32_t position, const std::string& message) {
  std::string text = JoinLines(lines);
  const std::size_t at = static_cast<std::size_t>(std::max<std::int32_t>(position, 1)) - 1;
  const std::string mark = std::string(Marker) + message;
  if (at < text.size()) {
    // Every line ends with CR LF, so a carriage return follows any position inside the text.
    std::size_t cr = text.find('\r', at);
    if (cr == std::string::npos) cr = text.size();
    if (cr > 0 && text[cr - 1] == ';') text[cr - 1] = ' ';
    text.insert(cr, mark);
  } else {
    text += mark;
  }
  lines = SplitLines(text);
}

bool TideContinuous::RepairUndefinedName(TStrings& lines, const std::string& caption, const std::string& name,
                                         TideWinTempl* classWindow) {
  std::unique_ptr<TVarProcessor> scope = scopes_.MakeScope(Class());
  VarProcessorScope in(scope.get());
  if (auto* byName = dynamic_cast<IVarsByName*>(scope.get())) {
    for (d_Object* v : byName->FindVarsByName(name, false)) {
      const std::string found = scope->GetCodeName(v);
      // A variable spelt exactly so was not what the compile missed: replacing changes nothing.
      if (found.empty() || found == name) continue;
      if (prompts_ == nullptr) break;
      if (!prompts_->AskYesNo(caption, translatetext::SimilarVariable + found + translatetext::ReplaceQuestion + name +
                                           translatetext::ReplaceWith + found + "?"))
        continue;
      return ReplaceIdentifierInLines(lines, name, found) > 0;
    }
  }
  if (prompts_ == nullptr || !prompts_->AskYesNo(caption, translatetext::AddVariable + name + "?")) return false;
  return classWindow != nullptr && classWindow->AddNamedVariable(name);
}

bool TideContinuous::CompileInteractive(TStrings& lines, bool equationsOverride) {
  try {
    auto* controller = dynamic_cast<TideWinTempl*>(Section().GetController());
    SetEquationsOverride(equationsOverride);
    // Each name is repaired once: a name still undefined after its repair (a window that reported a
    // variable it did not make visible) is marked instead of asked about again, so the loop ends.
    std::set<std::string> repaired;
    for (;;) {
      if (controller != nullptr) controller->BeginUndoStep();
      std::string message;
      const std::int32_t at = CompileText(lines, message);
      if (at == -1) {
        Section().Update();
        if (controller != nullptr) controller->Refresh();
        Class().Refresh();
        return true;
      }
      std::string shown, name;
      if (SplitUndefinedName(message, shown, name) && repaired.insert(name).second) {
        // The class window takes over: the repair changes the class, its steps belong there.
        controller = dynamic_cast<TideWinTempl*>(Class().GetController());
        if (RepairUndefinedName(lines, shown, name, controller)) continue;
      }
      MarkErrorInLines(lines, at, ShownMessage(message));
      return false;
    }
  } catch (const std::exception& e) {
    // Whatever failed around the compile (a window, the base) ends as a mark after the last line.
    MarkErrorInLines(lines, static_cast<std::int32_t>(JoinLines(lines).size()) + 1, ShownMessage(MessageOf(e)));
  }
  return false;
}

}  // namespace tq
