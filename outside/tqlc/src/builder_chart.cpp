// The behaviour charts of the hybrid classes (P12), superclass first: the states with their kinds,
// activities, entry and exit actions and layouts, and the chart's initial node. The transitions
// follow in builder_transitions.cpp, once every state of every chart exists.
#include <tq/base/text.h>
#include <tq/model/behav_varproc.h>
#include <tq/model/chart_lookup.h>
#include <tq/model/ide_var.h>
#include <tq/tqlc/messages.h>
#include <tq/translate/alg_stm_proc.h>
#include <tq/translate/class_writer.h>

#include "builder.h"
#include "chart_names.h"
#include "declaration_scope.h"
#include "part_scanner.h"

namespace tq::tqlc {

namespace chart {

namespace {
// The prefix followed by a decimal number (the id the writer wrote, signed).
bool NumberAfter(std::string_view name, std::string_view prefix) {
  if (name.substr(0, prefix.size()) != prefix) return false;
  std::string_view digits = name.substr(prefix.size());
  if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
  if (digits.empty()) return false;
  for (char ch : digits)
    if (ch < '0' || ch > '9') return false;
  return true;
}
}  // namespace

bool IsDefaultStateName(std::string_view name, char kind) {
  switch (kind) {
    case 'I': return name == "_InitState";
    case 'F': return name == "_FinalState";
    case 'S': return NumberAfter(name, "_Switchpoint_");
    default: return NumberAfter(name, "_State_");
  }
}

bool IsDefaultTransitionName(std::string_view name, char kind) {
  return kind == 'I' ? name == "_InitTran" : NumberAfter(name, "_Tran_");
}

namespace {

void CopyLayout(const TBChartNode& from, TBChartNode& to) {
  const TNodeEdInf& a = *from.Layout();
  TNodeEdInf& b = *to.Layout();
  b.SetX(a.X());
  b.SetY(a.Y());
  b.SetHeight(a.Height());
  b.SetWidth(a.Width());
  b.SetNoteLeft(a.NoteLeft());
  b.SetNoteTop(a.NoteTop());
  b.SetNoteWidth(a.NoteWidth());
  b.SetNoteHeight(a.NoteHeight());
  to.SetX(from.X());
  to.SetY(from.Y());
}

bool SameLayout(const TBChartNode& x, const TBChartNode& y) {
  const TNodeEdInf& a = *x.Layout();
  const TNodeEdInf& b = *y.Layout();
  return a.X() == b.X() && a.Y() == b.Y() && a.Height() == b.Height() && a.Width() == b.Width() &&
         a.NoteLeft() == b.NoteLeft() && a.NoteTop() == b.NoteTop() && a.NoteWidth() == b.NoteWidth() &&
         a.NoteHeight() == b.NoteHeight() && x.X() == y.X() && x.Y() == y.Y();
}

}  // namespace

}  // namespace chart

void Builder::ParseActions(TideBehavVarProc& scope, d_List* list, Span part) {
  PartScanner scanner(source_, part, kFunctionScanner);
  TAlgStmProc proc(&scope);
  proc.SetReturnAllowed(false);
  proc.SetWholeText(true);
  if (!proc.Parse(list, &scanner)) Fail(source_.OffsetIn(part, proc.ErrorPosition()), proc.Message());
}

TOID Builder::FindInheritedState(int index, const std::string& name) {
  if (const TOID id = InheritedState(index, name); OidIsAssigned(id)) return id;
  // A chart the text does not hold (a library class's): its states by the names the writer gives them.
  ClassState& c = classes_[static_cast<std::size_t>(index)];
  for (Owned<TtqBChartNode>& node : ListChartNodes(c.cls->Chart(), ChartAncestors))
    if (StateName(*node) == name) return node->Oid();
  return NullOid;
}

TOID Builder::FindState(int index, const Word& name) {
  const ClassState& c = classes_[static_cast<std::size_t>(index)];
  if (auto own = c.states.find(name.text); own != c.states.end()) return own->second;
  const TOID id = FindInheritedState(index, name.text);
  if (OidIsNull(id)) Fail(name.at, Message(msg::UnknownState, {name.text}));
  return id;
}

void Builder::ChartStates(int index) {
  ClassState& c = classes_[static_cast<std::size_t>(index)];
  const Chart& text = c.text->chart;
  if (text.states.empty()) return;
  TBehavChart& chart = *c.cls->Chart();
  // The chart's scope for activities and actions; the class's declaration scope for the names.
  TideBehavVarProc scope(*c.cls, &chart);
  bool initialSet = false;
  for (const StateText& s : text.states) {
    if (report_.Full()) return;
    Owned<TBChartNode> node = MakeOwned<TBChartNode>(&db_);
    Owned<TBChartNode> overridden;
    std::int32_t bits = 0;
    std::string kind;
    if (s.kind != 'O' || !s.override) kind += s.kind;
    if (s.probabilistic) kind += kind.empty() ? " P" : "P";
    node->SetKindCode(kind);
    if (s.override) {
      const TOID inherited = FindInheritedState(index, s.name.text);
      if (OidIsAssigned(inherited)) {
        node->Reference()->SetTarget(inherited);
        // The override keeps the inherited state's name; one without a name is named as the writer
        // names it, so that the text can name the state it overrides.
        overridden = FetchSchemaAs<TBChartNode>(&db_, inherited);
        node->SetNameText(StateName(*overridden));
        // Where no pragma says otherwise the override keeps the inherited state's layout.
        chart::CopyLayout(*overridden, *node);
        bits = s.hasActivity ? chart::kActivityBit : 0;
        if (s.entryActions) bits |= chart::kEntryBit;
        if (s.exitActions) bits |= chart::kExitBit;
      } else if (options_.tolerant) {
        // After a superclass change the state is the class's own.
        report_.Warning(s.at, Message(msg::InheritedElementMissing, {s.name.text}));
        node->SetKindCode(std::string(1, s.kind) + (s.probabilistic ? "P" : ""));
      } else {
        Fail(s.at, Message(msg::InheritedElementMissing, {s.name.text}));
      }
    }
    const bool overriding = OidIsAssigned(node->Reference()->GetTarget());
    if (!overriding) {
      if (!chart::IsDefaultStateName(s.name.text, s.kind)) {
        node->SetNameText(s.name.text);
        if (!c.scope->CheckNewIdentifier(node.get())) Fail(s.name.at, c.scope->Message());
        for (const std::string& hidden : c.scope->TakeHidden()) report_.Warning(s.name.at, hidden);
      }
      c.scope->AddOwn(s.name.text);
    }
    for (const Pragma& p : c.text->pragmas) {
      if (p.kind != PragmaKind::State || p.target.text != s.name.text) continue;
      TNodeEdInf& l = *node->Layout();
      if (p.part == PragmaPart::Rectangle) {
        l.SetX(static_cast<std::int16_t>(p.left));
        l.SetY(static_cast<std::int16_t>(p.top));
        l.SetHeight(static_cast<std::int16_t>(p.height));
        l.SetWidth(static_cast<std::int16_t>(p.width));
      } else if (p.part == PragmaPart::NamePoint) {
        node->SetX(static_cast<std::int16_t>(p.x));
        node->SetY(static_cast<std::int16_t>(p.y));
      } else {
        chart::SetFootnote(l, p);
      }
    }
    // An override whose layout is not the inherited state's keeps its own (the text says no more
    // than where it is); one that names none of its parts makes its layout its own, as a fresh one
    // does.
    if (overriding) {
      if (!chart::SameLayout(*overridden, *node)) bits |= chart::kLayoutBit;
      node->SetAttribute(bits != 0 ? bits : chart::kLayoutBit);
    }
    if (s.hasActivity) {
      const ClassTarget of = ResolveClass(s.activityClass, index, false);
      if (of.kind == ClassTarget::Text && !classes_[static_cast<std::size_t>(of.index)].cls) throw Fault{};
      const TOID classId = ClassOid(of);
      if (OidIsNull(classId)) Fail(s.activityClass.at, Message(msg::UnknownClass, {s.activityClass.text}));
      Owned<TtqActiveDynObject> activity = TtqActiveDynObject::CreateForClassOID(&db_, classId);
      Actuals(*activity, scope, of, s.actuals);
      activity->Update();
      node->Activity()->SetTarget(activity->Oid());
    }
    node->Insert();
    Remember(node->Oid(), s.name.at);
    if (s.kind == 'I' && !overriding) {
      if (initialSet) Fail(s.at, Message(msg::InitialNodeNotUnique));
      chart.InitialNode()->SetTarget(node->Oid());
      initialSet = true;
    }
    if (s.entryActions || s.exitActions) {
      // The state's activity names its variables "state.variable" in its actions.
      scope.EnterState(node.get());
      if (s.entryActions) ParseActions(scope, node->EntryActions(), *s.entryActions);
      if (s.exitActions) ParseActions(scope, node->ExitActions(), *s.exitActions);
      scope.LeaveState();
      node->Update();
    }
    chart.NL()->Append(node.get());
    c.states.emplace(s.name.text, node->Oid());
  }
  for (const Pragma& p : c.text->pragmas)
    if (p.kind == PragmaKind::State && c.states.count(p.target.text) == 0) PragmaProblem(p.at);
  c.cls->Update();
}

}  // namespace tq::tqlc
