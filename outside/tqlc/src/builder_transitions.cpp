// The transitions of the behaviour charts (P12, after every state): their ends by name, kind letters,
// triggers (a WHEN condition, an AFTER delay, a signal), guard and actions, read in the chart's scope
// with the source state entered, and their layouts.
#include <set>

#include <tq/base/memos.h>
#include <tq/lang/ambient.h>
#include <tq/lang/varref.h>
#include <tq/model/behav_varproc.h>
#include <tq/model/chart_lookup.h>
#include <tq/model/variables.h>
#include <tq/tqlc/messages.h>
#include <tq/translate/class_writer.h>

#include "builder.h"
#include "chart_names.h"

namespace tq::tqlc {

namespace {

constexpr int kSignalType = 11;

bool IsNumeric(TExpType t) {
  switch (t) {
    case realET:
    case floatET:
    case doubleET:
    case integerET:
    case byteET:
    case shortET:
    case intET:
    case wordET:
    case longwordET:
    case int64ET: return true;
    default: return false;
  }
}

// The signal variable a trigger's expression names: a variable of the signal type, or a qualified
// name whose member is one (an instance's port, a state's variable); none for a condition.
bool NamesSignal(TExpression& e) {
  auto* ref = dynamic_cast<TAnyVarRef*>(&e);
  if (ref == nullptr || dynamic_cast<TVarIndexed*>(&e) != nullptr) return false;
  auto* q = dynamic_cast<TQuaVar*>(&e);
  auto* v = dynamic_cast<TVariable*>(q != nullptr ? q->Member() : ref->Target());
  return v != nullptr && v->TypeCode() == kSignalType;
}

}  // namespace

TOID Builder::FindInheritedTransition(int index, const std::string& name) {
  if (const TOID id = InheritedTransition(index, name); OidIsAssigned(id)) return id;
  ClassState& c = classes_[static_cast<std::size_t>(index)];
  Owned<TtqTransition> found = FindChartTransition(c.cls->Chart(), name, ChartAncestors);
  return found ? found->Oid() : NullOid;
}

void Builder::ChartTransitions(int index) {
  ClassState& c = classes_[static_cast<std::size_t>(index)];
  const Chart& text = c.text->chart;
  if (text.transitions.empty()) return;
  TBehavChart& chart = *c.cls->Chart();
  TideBehavVarProc scope(*c.cls, &chart);
  // The branch points whose [else] transition was read.
  std::set<TOID> elseFrom;
  for (const TransitionText& t : text.transitions) {
    if (report_.Full()) return;
    Owned<TTransition> tr = MakeOwned<TTransition>(&db_);
    Owned<TTransition> overridden;
    if (t.override) {
      const TOID inherited = FindInheritedTransition(index, t.name.text);
      if (OidIsAssigned(inherited)) {
        overridden = FetchSchemaAs<TTransition>(&db_, inherited);
        tr->Reference()->SetTarget(inherited);
        // As a state's override, the inherited transition's name, or the one the writer gives it.
        tr->SetNameText(TransitionName(*overridden));
      } else if (options_.tolerant) {
        report_.Warning(t.at, Message(msg::InheritedElementMissing, {t.name.text}));
      } else {
        Fail(t.at, Message(msg::InheritedElementMissing, {t.name.text}));
      }
    }
    // The ends as written; an override that names none keeps the inherited ones.
    TOID from = t.from.Empty() ? NullOid : FindState(index, t.from);
    TOID to = t.to.Empty() ? NullOid : FindState(index, t.to);
    if (t.inner) {
      if (OidIsNull(from)) Fail(t.name.at, Message(msg::Expected, {Quoted("from")}));
      if (OidIsAssigned(to) && to != from) Fail(t.to.at, Message(msg::Expected, {Quoted(t.from.text)}));
      to = from;
    }
    tr->FromNode()->SetTarget(from);
    tr->ToNode()->SetTarget(to);
    const TOID sourceId = OidIsAssigned(from) ? from : overridden ? overridden->FromNode()->GetTarget() : NullOid;
    Owned<TBChartNode> source = OidIsAssigned(sourceId) ? FetchSchemaAs<TBChartNode>(&db_, sourceId) : nullptr;
    // Kind letters: the inner mark or the source's kind, the trigger's kind, and for a transition
    // from a branch point whether its guard is a probability.
    std::string kind = "    ";
    kind[0] = t.inner                                                ? 'N'
              : !source                                              ? ' '
              : source->Letter(1) == 'I' || source->Letter(1) == 'S' ? source->Letter(1)
                                                                     : 'O';
    if (overridden && OidIsNull(from)) kind[0] = overridden->Letter(1);
    kind[1] = t.elseGuard ? 'E' : !t.triggers.empty() ? 'T' : 'U';
    if (source && source->Letter(1) == 'S') kind[3] = source->Letter(2) == 'P' ? 'P' : t.elseGuard ? ' ' : 'G';
    tr->SetKindCode(kind);
    if (!overridden && !chart::IsDefaultTransitionName(t.name.text, kind[0])) tr->SetNameText(t.name.text);
    if (t.elseGuard && source && !elseFrom.insert(source->Oid()).second) Fail(t.at, Message(msg::ElseTwice));

    // Triggers and guard in the chart's scope with the source state entered.
    VarProcessorScope current(&scope);
    scope.EnterState(source.get());
    const bool probability = source && source->Letter(1) == 'S' && source->Letter(2) == 'P';
    if (t.guard) {
      Owned<TExpression> guard = ParseExpression(scope, *t.guard);
      const TExpType type = guard->GetExpType();
      if (probability ? !IsNumeric(type) : type != booleanET) Fail(t.guard->begin, Message(msg::GuardOfWrongType));
      guard->Insert();
      tr->SetGuardOid(guard->Oid());
    }
    for (const Trigger& trigger : t.triggers) {
      Owned<TExpression> e = ParseExpression(scope, trigger.expression);
      if (trigger.kind == Trigger::After) {
        if (!IsNumeric(e->GetExpType())) Fail(trigger.expression.begin, Message(msg::AfterNotReal));
        e->Insert();
        tr->SetAfterOid(e->Oid());
      } else if (NamesSignal(*e)) {
        if (OidIsAssigned(tr->Signal()->GetTarget())) Fail(trigger.at, Message(msg::TriggersTwice));
        // A plain signal variable is referred to; a qualified name is stored as its own node.
        auto* q = dynamic_cast<TQuaVar*>(e.get());
        if (q != nullptr) e->Insert();
        tr->Signal()->SetTarget(q != nullptr ? e->Oid() : static_cast<TAnyVarRef&>(*e).Target()->Oid());
      } else {
        if (OidIsAssigned(tr->WhenOid())) Fail(trigger.at, Message(msg::TriggersTwice));
        if (e->GetExpType() != booleanET) Fail(trigger.expression.begin, Message(msg::WhenNotBoolean));
        e->Insert();
        tr->SetWhenOid(e->Oid());
      }
    }
    scope.LeaveState();
    tr->Insert();
    Remember(tr->Oid(), t.name.at);
    if (t.actions) {
      // The signal's parameters are named "signal.parameter" in the actions of its transition only.
      std::unique_ptr<TideBehavVarProc> own;
      TideBehavVarProc* actions = &scope;
      if (OidIsAssigned(tr->Signal()->GetTarget())) {
        own = std::make_unique<TideBehavVarProc>(*c.cls, &chart);
        own->AddSignalParams(tr->Signal()->GetTarget());
        actions = own.get();
      }
      actions->EnterState(source.get());
      ParseActions(*actions, tr->Actions(), *t.actions);
      actions->LeaveState();
    }
    std::int32_t bits = (t.triggers.empty() ? 0 : chart::kEventBit) | (t.guard || t.elseGuard ? chart::kGuardBit : 0) |
                        (t.actions ? chart::kActionsBit : 0);
    for (const Pragma& p : c.text->pragmas) {
      if (p.kind != PragmaKind::Transition || p.target.text != t.name.text) continue;
      bits |= chart::kLayoutBit;
      TTransEdInf& l = *tr->Layout();
      if (p.part == PragmaPart::Line) {
        std::vector<TPoint> points;
        for (const auto& [x, y] : p.points) points.push_back({x, y});
        if (OidIsAssigned(l.PolylineOid())) db_.DeleteObjectById(l.PolylineOid());
        Owned<TtqbPolyline> line = MakeOwned<TtqbPolyline>(&db_);
        line->SetPointList(points);
        line->Insert();
        l.SetPolylineOid(line->Oid());
      } else {
        chart::SetFootnote(l, p);
      }
    }
    if (overridden) tr->SetAttribute(bits != 0 ? bits : chart::kLayoutBit);
    tr->Update();
    chart.Transitions()->Append(tr.get());
    c.transitions.emplace(t.name.text, tr->Oid());
  }
  for (const Pragma& p : c.text->pragmas)
    if (p.kind == PragmaKind::Transition && c.transitions.count(p.target.text) == 0) PragmaProblem(p.at);
  c.cls->Update();
}

}  // namespace tq::tqlc
