/*
 * Writes the charts of the flat model as rows of Pascal typed constants, together with the
 * procedures those rows point at. Run walks the charts, then the activities, then the signals.
 * Rows gather in string streams while Proc, Func and the activity loop append procedures to out_,
 * and the table lambda turns the finished streams into constants. Nodes and transitions of all the
 * charts share one array each, so nodeBase and transBase shift chart-local indices into global
 * ones. Charts come before activities because an activity's row finds its node through firstNode.
 */
#include "emit_chart.h"

#include <set>
#include <sstream>

#include <tq/gen/flat_model.h>

#include "class_system.h"
#include "filler.h"
#include "flatten.h"
#include "gen_error.h"

namespace tq::gen {

namespace {

// Any letter without a case of its own becomes kind 1, so a new letter in the chart model needs a
// case here to be told apart in the node table.
int NodeKind(char kind) {
  switch (kind) {
    case 'I': return 0;
    case 'F': return 2;
    case 'S': return 3;
    default: return 1;
  }
}

std::string Bool(bool b) { return b ? "True" : "False"; }

// Holds references to everything it is given, initBody included, so the caller's objects must
// outlive it. One object serves one Run, which moves out_ away at the end.
class ChartWriter {
 public:
  ChartWriter(const Flattener& flat, const FlatModel& model, const Filler& fill,
              const std::function<std::string(const std::vector<InitValue>&)>& initBody)
      : flat_(flat), model_(model), fill_(fill), initBody_(initBody) {}

  ChartCode Run() {
    std::ostringstream charts, nodes, trans, acts;
    int nodeBase = 0, transBase = 0;
    // The first global node of each chart, to name activities' nodes.
    std::vector<int> firstNode;
    for (std::size_t c = 0; c < model_.charts.size(); ++c) {
      // Recorded before nodeBase grows. With charts of 3 and 4 nodes the entries are 0 and 3, so
      // state 2 of the second chart is global node 5.
      firstNode.push_back(nodeBase);
      const ChartTexts& texts = flat_.ChartOf(static_cast<int>(c));
      const FlatChart& fc = model_.charts[c];
      const int node = fc.node;
      const std::string prefix = "Ch" + std::to_string(c + 1);
      // A negative initial node is written as -1 without the shift, since adding nodeBase could
      // turn it into the index of another chart's node.
      charts << (c ? ",\n" : "") << "    (Name: " << Quoted(model_.nodes[static_cast<std::size_t>(node)].Display())
             << "; FirstNode: " << nodeBase << "; NodeCount: " << texts.model.nodes.size()
             << "; Initial: " << (texts.model.initial < 0 ? -1 : nodeBase + texts.model.initial)
             << "; Holder: " << fc.holder << "; Root: " << Bool(node == 0 && fc.holder < 0) << ")";
      // Transitions are regrouped by source node, so that a node needs just a first index and a
      // count. If node 0 has transitions 0 and 2 and node 1 has transition 1, order is 0, 2, 1;
      // with transBase 10 the first indices are 10 and 12 and the counts 2 and 1.
      std::vector<int> firstTrans(texts.model.nodes.size(), 0), transCount(texts.model.nodes.size(), 0);
      std::vector<int> order;
      for (std::size_t k = 0; k < texts.model.nodes.size(); ++k) {
        firstTrans[k] = transBase + static_cast<int>(order.size());
        for (int t : texts.model.Outgoing(static_cast<int>(k))) order.push_back(t);
        transCount[k] = transBase + static_cast<int>(order.size()) - firstTrans[k];
      }
      for (std::size_t k = 0; k < texts.model.nodes.size(); ++k) {
        const ChartNodeModel& n = texts.model.nodes[k];
        const std::string np = prefix + "_N" + std::to_string(k + 1);
        // The comma test looks at the global number, as the stream runs on over all the charts:
        // the first row of the whole table goes without one.
        nodes << (nodeBase + k ? ",\n" : "") << "    (Chart: " << c << "; Kind: " << NodeKind(n.kind)
              << "; Probabilistic: " << Bool(n.probabilistic) << "; Name: " << Quoted(n.name)
              << "; Activity: " << model_.ActivityOf(static_cast<int>(c), static_cast<int>(k))
              << "; Entry: " << Proc(np + "_Entry", node, texts.nodes[k].entry)
              << "; Exit_: " << Proc(np + "_Exit", node, texts.nodes[k].exit) << "; FirstTrans: " << firstTrans[k]
              << "; TransCount: " << transCount[k] << ")";
      }
      for (std::size_t j = 0; j < order.size(); ++j) {
        const int t = order[j];
        const ChartTransModel& m = texts.model.transitions[static_cast<std::size_t>(t)];
        const ChartTexts::Transition& x = texts.transitions[static_cast<std::size_t>(t)];
        const std::string tp = prefix + "_T" + std::to_string(t + 1);
        // Rows stand in the regrouped order, while the procedure names keep the transition's
        // number t in its chart. A transition with no target gets its own source as To_.
        trans << (transBase + j ? ",\n" : "") << "    (Name: " << Quoted(m.name) << "; From: " << nodeBase + m.from
              << "; To_: " << nodeBase + (m.to < 0 ? m.from : m.to) << "; Inner: " << Bool(m.inner)
              << "; IsElse: " << Bool(m.trigger == 'E')
              << "; Guard: " << Func(tp + "_Guard", node, x.guard, PasType::Bool)
              << "; Prob: " << Func(tp + "_Prob", node, x.probability, PasType::Real)
              << "; When: " << Func(tp + "_When", node, x.when, PasType::Bool)
              << "; After: " << Func(tp + "_After", node, x.after, PasType::Real)
              << "; Signal: " << (x.signal ? SignalOf(node, *x.signal, m.name) : -1)
              << "; Actions: " << Proc(tp + "_Actions", node, x.actions) << ")";
      }
      // The bases move after the chart's rows are written. transBase grows by the rows emitted,
      // which keeps FirstTrans of the next chart in step with the table.
      nodeBase += static_cast<int>(texts.model.nodes.size());
      transBase += static_cast<int>(order.size());
    }
    for (std::size_t a = 0; a < model_.activities.size(); ++a) {
      const FlatActivity& fa = model_.activities[a];
      // The chart held by this activity, found by its holder; -1 stands for an activity with no
      // chart inside.
      int sub = -1;
      for (std::size_t c = 0; c < model_.charts.size(); ++c)
        if (model_.charts[c].holder == static_cast<int>(a)) sub = static_cast<int>(c);
      const std::string body = initBody_(flat_.ActivityActuals(static_cast<int>(a)));
      std::string activate = "nil";
      if (!body.empty()) {
        activate = "Act" + std::to_string(a + 1) + "_Activate";
        out_.procedures.push_back({"procedure " + activate + ";", "", body});
        activate = "@" + activate;
      }
      const ChartTexts& texts = flat_.ChartOf(fa.chart);
      acts << (a ? ",\n" : "") << "    (Name: " << Quoted(texts.model.nodes[static_cast<std::size_t>(fa.state)].name)
           << "; Node: " << firstNode[static_cast<std::size_t>(fa.chart)] + fa.state << "; Activate: " << activate
           << "; SubChart: " << sub << ")";
    }
    // A Pascal static array cannot have zero elements, so an empty table gets bounds 0..0 and the
    // filler row while its Count stays 0. Three rows give Count 3 and bounds 0..2.
    auto table = [&](const std::string& name, const std::string& type, int n, const std::string& rows,
                     const std::string& empty) {
      out_.tables += "  " + name + "Count = " + std::to_string(n) + ";\n  " + name + "Table: array[0.." +
                     std::to_string(n == 0 ? 0 : n - 1) + "] of " + type + " = (\n" + (n == 0 ? empty : rows) + ");\n";
    };
    table("Chart", "TChartDesc", static_cast<int>(model_.charts.size()), charts.str(),
          "    (Name: ''; FirstNode: 0; NodeCount: 0; Initial: -1; Holder: -1; Root: False)");
    table("Node", "TNodeDesc", nodeBase, nodes.str(),
          "    (Chart: 0; Kind: 0; Probabilistic: False; Name: ''; Activity: -1; Entry: nil; Exit_: nil; "
          "FirstTrans: 0; TransCount: 0)");
    table("Trans", "TTransDesc", transBase, trans.str(),
          "    (Name: ''; From: 0; To_: 0; Inner: False; IsElse: False; Guard: nil; Prob: nil; When: nil; "
          "After: nil; Signal: -1; Actions: nil)");
    table("Act", "TActivityDesc", static_cast<int>(model_.activities.size()), acts.str(),
          "    (Name: ''; Node: 0; Activate: nil; SubChart: -1)");
    out_.setup =
        "  SetChartTables(D, ChartTable, ChartCount, NodeTable, NodeCount, TransTable, TransCount, ActTable, "
        "ActCount);\n";
    // The signal and route tables are given no filler row, which holds because they are written
    // for at least one signal.
    if (!model_.signals.empty()) SignalTables(table);
    return std::move(out_);
  }

 private:
  // The signal a transition waits for, by its number among the model's signals.
  int SignalOf(int node, const Ref& ref, const std::string& transition) const {
    const int sig = model_.vars[static_cast<std::size_t>(flat_.Resolve(node, ref))].signalIndex;
    if (sig < 0) Refuse(msg::UnsupportedConstruct, {"сигнал перехода " + transition, "не сигнал"});
    return sig;
  }

  // The signals with their parameters' slots, and per signal the route a SEND of it takes: the
  // signal itself and every signal its links reach, through any chain of ports.
  template <typename Table>
  void SignalTables(const Table& table) {
    std::ostringstream signals, params, routes, targets;
    int paramCount = 0, targetCount = 0;
    // Groups the parameters by signal number. signalOf is a variable index, and signalIndex turns
    // it into the position in model_.signals.
    std::vector<std::vector<std::size_t>> paramsOf(model_.signals.size());
    for (std::size_t v = 0; v < model_.vars.size(); ++v)
      if (const int of = model_.vars[v].signalOf; of >= 0)
        paramsOf[static_cast<std::size_t>(model_.vars[static_cast<std::size_t>(of)].signalIndex)].push_back(v);
    for (std::size_t k = 0; k < model_.signals.size(); ++k) {
      const int sig = model_.signals[k];
      const int first = paramCount;
      for (std::size_t v : paramsOf[k]) {
        // Kind and slot come from the representative, which owns the storage, while the comment
        // keeps the parameter's own name.
        const FlatVar& p = model_.vars[static_cast<std::size_t>(model_.vars[v].representative)];
        params << (paramCount++ ? ",\n" : "") << "    (Kind: " << static_cast<int>(p.kind) << "; Slot: " << p.slot
               << ")  " << Commented(model_.vars[v].name);
      }
      signals << (k ? ",\n" : "") << "    (Name: " << Quoted(model_.vars[static_cast<std::size_t>(sig)].name)
              << "; FirstParam: " << first << "; ParamCount: " << paramCount - first << ")";
      // The list grows while it is walked, hence the index loop: push_back may invalidate
      // iterators. seen ends a ring: A to B, B to C and C back to A gives the route A, B, C with
      // Count 3.
      std::vector<int> reach{sig};
      std::set<int> seen{sig};
      for (std::size_t r = 0; r < reach.size(); ++r)
        for (int to : flat_.SignalTargets(reach[r]))
          if (seen.insert(to).second) reach.push_back(to);
      routes << (k ? ",\n" : "") << "    (First: " << targetCount << "; Count: " << reach.size() << ")";
      for (int to : reach)
        targets << (targetCount++ ? ", " : "    ") << model_.vars[static_cast<std::size_t>(to)].signalIndex;
    }
    const int n = static_cast<int>(model_.signals.size());
    table("Signal", "TSignalDesc", n, signals.str(), "");
    table("SignalParam", "TSlotRef", paramCount, params.str(), "    (Kind: 0; Slot: 0)");
    table("Route", "TRouteDesc", n, routes.str(), "");
    table("RouteTarget", "LongInt", targetCount, targets.str(), "    0");
    out_.setup +=
        "  SetSignalTables(D, SignalTable, SignalCount, SignalParamTable, SignalParamCount, RouteTable, RouteCount, "
        "RouteTargetTable, RouteTargetCount);\n";
  }

  // Returns the text for a table cell and, unless the template is empty, adds the procedure to
  // out_ as a side effect; so it must be called once per name.
  std::string Proc(const std::string& name, int node, const StatementsTemplate& s) {
    if (s.Empty()) return "nil";
    std::string locals;
    for (const std::string& v : s.loopVars) locals += "  " + v + ": LongInt;\n";
    out_.procedures.push_back({"procedure " + name + ";", locals, fill_.Fill(node, s.code)});
    return "@" + name;
  }

  // The side's preparatory statements go before the assignment to Result, since the value may use
  // what they compute. An absent side gives nil and no function.
  std::string Func(const std::string& name, int node, const std::optional<Side>& s, PasType type) {
    if (!s) return "nil";
    out_.procedures.push_back(
        {"function " + name + ": " + PasTypeName(type) + ";", "",
         fill_.Fill(node, s->pre) + "  Result := " + fill_.Fill(node, ExprTranslator::Convert(*s, type)) + ";\n"});
    return "@" + name;
  }

  const Flattener& flat_;
  const FlatModel& model_;
  const Filler& fill_;
  const std::function<std::string(const std::vector<InitValue>&)>& initBody_;
  ChartCode out_;
};

}  // namespace

ChartCode EmitCharts(const Flattener& flat, const FlatModel& model, const Filler& fill,
                     const std::function<std::string(const std::vector<InitValue>&)>& initBody) {
  return ChartWriter(flat, model, fill, initBody).Run();
}

}  // namespace tq::gen
