// The equation sections of the continuous classes (P11), superclass first: the block's lines compiled
// as the equation editor compiles them (analysis, the chosen unknowns stored, one initial value for
// every derivative the system needs), the initial-value lines read before, so that the compile keeps
// them as the class's own.
#include <algorithm>

#include <tq/lang/expression.h>
#include <tq/lang/scanner.h>
#include <tq/model/element_ids.h>
#include <tq/tqlc/messages.h>
#include <tq/translate/class_scopes.h>
#include <tq/translate/equation_section.h>

#include "builder.h"
#include "part_scanner.h"

namespace tq::tqlc {

namespace {

constexpr std::string_view kOverdetermined = "Переопределенная система уравнений";

// The lines of a part in a scanner that reads them as the section's parsers do.
class LinesScanner : public TStringArrayScaner {
 public:
  LinesScanner(const SourceText& source, Span part, std::uint16_t options)
      : TStringArrayScaner(options), lines_(source.Lines(part)) {
    SetSource(lines_);
  }

 private:
  TStrings lines_;
};

}  // namespace

void Builder::Equations(int index) {
  ClassState& c = classes_[static_cast<std::size_t>(index)];
  const ClassText& t = *c.text;
  if (t.hybrid) return;
  const bool equations = t.equations.present && !t.equations.blank;
  const bool initial = t.initial.present && !t.initial.empty;
  // A class without a section in its text keeps the section of a new class: nothing is compiled
  // (a compile would take in the inherited equations and make initial values of its own).
  if (!equations && !initial) return;
  SilentModeScope silent(true);
  TideClassScopes scopes;
  TideContinuous section(&db_, c.cls->Oid(), scopes);
  section.Load();
  // The initial values first, as the class's own: the compile keeps an own one for every
  // derivative it needs and drops the others.
  std::vector<std::pair<TOID, std::size_t>> initials;
  for (const Span& statement : t.initial.statements) {
    LinesScanner scanner(source_, statement, kPartScanner);
    ReadingAt([&] { return source_.OffsetInLines(statement, scanner.Lexem().position); },
              [&] {
                scanner.NextLexem();
                section.ParseInitialValues(scanner);
              });
    d_List& list = *section.Section().Initials();
    initials.emplace_back(list.GetOIDAt(list.Count()), statement.begin);
  }
  const TStrings lines = equations ? source_.Lines(t.equations.inner) : TStrings{};
  std::string message;
  std::int32_t at = section.CompileText(lines, message);
  if (at != -1 && !options_.strict && !section.EquationsOverride() &&
      message.compare(0, kOverdetermined.size(), kOverdetermined) == 0 && c.super.kind != ClassTarget::None) {
    // A text written by hand says nothing of the inherited equations: with its own equations
    // replacing them the system may be square.
    std::string again;
    section.SetEquationsOverride(true);
    if (section.CompileText(lines, again) == -1) {
      at = -1;
      report_.Warning(t.equations.at, Message(msg::OwnEquationsReplaceInherited, {t.name.text}));
    }
  }
  // The class record holds the section: the class is read again as the compile left it.
  c.cls->Load();
  if (at != -1)
    Fail(equations             ? source_.OffsetInLines(t.equations.inner, at)
         : t.equations.present ? t.equations.at
                               : t.initial.at,
         message);
  const std::vector<TOID> kept = ElementIds(section.Section().Initials());
  for (const auto& [id, place] : initials)
    if (std::find(kept.begin(), kept.end(), id) == kept.end()) Fail(place, std::string(SectionMessage(22)));
}

Owned<TExpression> Builder::DerivativeOf(TtqADOClass& cls, const Actual& actual, std::optional<Derivatives>& known) {
  if (!known) {
    Derivatives& d = known.emplace();
    d.section = std::make_unique<TideContinuous>(&db_, cls.Oid(), d.scopes);
    d.section->Load();
    d.initials = d.section->GetInitialEquations();
    if (!d.initials.empty()) d.scope = d.scopes.MakeScope(d.section->Class());
  }
  if (known->initials.empty()) return nullptr;
  // The derivative as the class's scope reads it, compared with the left sides.
  Owned<TExpression> derivative = ParseExpression(*known->scope, actual.targetText);
  for (const TideContinuous::InitialEquation& e : known->initials) {
    Owned<TExpression> left = TExpression::LoadOwned(&db_, e.equation->LeftOid());
    if (left && left->IsEqual(derivative.get())) return left;
  }
  return nullptr;
}

}  // namespace tq::tqlc
