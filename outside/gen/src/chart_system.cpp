// The texts of a hybrid class's chart translated under the chart scope: the source state of a
// transition entered (its activity's variables are "S.x"), the parameters of its triggering signal
// known ("s.p"). WHEN conditions and the guards of untriggered transitions leaving states locate
// their relations (a level guard's relation changes only at events); the guards of triggered
// transitions, of initial transitions and of branches are worked out when they are needed.
#include <tq/lang/ambient.h>
#include <tq/lang/expression.h>
#include <tq/lang/varref.h>
#include <tq/model/behav_varproc.h>
#include <tq/model/chart.h>
#include <tq/model/instances.h>
#include <tq/model/model_class.h>
#include <tq/model/variables.h>

#include "class_system.h"
#include "fetch.h"
#include "gen_error.h"
#include "statements.h"

namespace tq::gen {

namespace {

class ChartTranslation {
 public:
  ChartTranslation(d_Database* db, TtqADOClass& cls, ClassSystem& system)
      : db_(db), system_(system), scope_(cls, cls.Chart()) {}

  Side Expression(TOID id, TranslateContext context) {
    Owned<TExpression> e = TExpression::LoadOwned(db_, id);
    if (!e) Refuse(msg::Internal, {"выражение " + OidToStr(id) + " не читается"});
    context.chart = true;
    ExprTranslator tr(NameOf, context);
    Side s = tr.Translate(e.get());
    system_.temps.Merge(tr.UsedTemps());
    return s;
  }

  StatementsTemplate Statements(d_List* list, TOID state) {
    StatementsTemplate out;
    std::map<TOID, std::string> locals;
    TranslateContext context;
    context.chart = true;
    context.sourceState = state;
    StatementWriter writer(db_, StatementWriter::Mode::Actions, locals, out.loopVars, context);
    out.code = writer.List(list);
    system_.temps.Merge(writer.UsedTemps());
    return out;
  }

  // The state's activity known to the scope while f runs.
  template <class F>
  void InState(const ChartNodeModel& node, F f) {
    Owned<TBChartNode> stored =
        Fetch<TBChartNode>(db_, OidIsAssigned(node.activityOwner) ? node.activityOwner : node.oid);
    scope_.EnterState(stored.get());
    try {
      f();
    } catch (...) {
      scope_.LeaveState();
      throw;
    }
    scope_.LeaveState();
  }

  void Run(ChartTexts& texts) {
    VarProcessorScope in(&scope_);
    const ChartModel& m = texts.model;
    texts.nodes.resize(m.nodes.size());
    for (std::size_t k = 0; k < m.nodes.size(); ++k) {
      const ChartNodeModel& n = m.nodes[k];
      InState(n, [&] {
        if (Owned<TBChartNode> e = Fetch<TBChartNode>(db_, n.entryOwner))
          texts.nodes[k].entry = Statements(e->EntryActions(), n.oid);
        if (Owned<TBChartNode> x = Fetch<TBChartNode>(db_, n.exitOwner))
          texts.nodes[k].exit = Statements(x->ExitActions(), n.oid);
      });
      if (OidIsAssigned(n.activity)) Actuals(n.activity);
    }
    texts.transitions.resize(m.transitions.size());
    for (std::size_t k = 0; k < m.transitions.size(); ++k) {
      const ChartTransModel& t = m.transitions[k];
      const ChartNodeModel& from = m.nodes[static_cast<std::size_t>(t.from)];
      ChartTexts::Transition& out = texts.transitions[k];
      InState(from, [&] {
        if (OidIsAssigned(t.signal)) {
          out.signal = SignalRef(t.signal, t.name);
          scope_.AddSignalParams(t.signal);
        }
        TranslateContext direct;
        direct.sourceState = from.oid;
        TranslateContext located = direct;
        located.relations = &system_.relations;
        located.locateAll = true;
        if (OidIsAssigned(t.guard)) {
          if (from.kind == 'S' && from.probabilistic)
            out.probability = Expression(t.guard, direct);
          else
            out.guard = Expression(t.guard, from.kind == 'O' && t.trigger == 'U' ? located : direct);
        }
        if (OidIsAssigned(t.when)) out.when = Expression(t.when, located);
        if (OidIsAssigned(t.after)) out.after = Expression(t.after, direct);
        if (Owned<TTransition> a = Fetch<TTransition>(db_, t.actionsOwner))
          out.actions = Statements(a->Actions(), from.oid);
      });
    }
  }

 private:
  // The signal a transition waits for: a signal variable of the class, or one named through an
  // instance or a state.
  Ref SignalRef(TOID id, const std::string& transition) {
    Ref r;
    if (db_->GetKind(id) == 18) {
      Owned<TExpression> e = TExpression::LoadOwned(db_, id);
      if (e && e->NodeKind() == nkQuaVar) return NameOf(static_cast<TQuaVar*>(e.get()));
    } else if (Owned<TVariable> v = Fetch<TVariable>(db_, id); v && v->TypeCode() == 11) {
      r.variable = id;
      return r;
    }
    Refuse(msg::UnsupportedConstruct, {"сигнал перехода " + transition, "не сигнал"});
  }

  // The actual values of a state's activity, read in the chart scope.
  void Actuals(TOID activity) {
    Owned<TActiveDynObject> a = Fetch<TActiveDynObject>(db_, activity);
    if (!a) return;
    std::vector<ValueTemplate>& list = system_.actuals[activity];
    d_List* params = a->ActualParams();
    for (std::int32_t p = 1; p <= params->Count(); ++p) {
      Owned<TAParameter> ap = Fetch<TAParameter>(db_, params->GetOIDAt(p));
      if (!ap || OidIsNull(ap->ValueOid())) continue;
      std::optional<Ref> target = ActualTarget(db_, *ap);
      if (!target) continue;
      list.push_back(ValueTemplate{*target, Expression(ap->ValueOid(), {})});
    }
  }

  d_Database* db_;
  ClassSystem& system_;
  TideBehavVarProc scope_;
};

}  // namespace

void AddChartTexts(d_Database* db, TtqADOClass& cls, ClassSystem& system) {
  auto texts = std::make_unique<ChartTexts>();
  texts->model = BuildChartModel(db, cls.Oid());
  if (texts->model.nodes.empty()) return;
  ChartTranslation(db, cls, system).Run(*texts);
  system.chart = std::move(texts);
}

}  // namespace tq::gen
