/*
 * Merges the charts of a superclass chain into one list of nodes and one of transitions.
 * BuildChartModel walks the chain once: an element that redefines a known one changes the entry
 * already there, and any other is appended, so an index never moves once given. The ends of
 * transitions are held as object ids during the walk and become node indexes only after it, when
 * nodeOf covers the nodes of the whole chain. The trigger letters and the initial node are settled
 * last, from the merged parts.
 */
#include "chart_model.h"

#include <tq/model/chart.h>
#include <tq/model/class_records.h>
#include <tq/model/element_ids.h>
#include <tq/model/model_class.h>
#include <tq/model/schema_database.h>
#include <tq/translate/class_writer.h>

#include "fetch.h"
#include "gen_error.h"

namespace tq::gen {

// Scans by ascending index, so the result keeps the priority without a sort: with starts 0, 2, 0
// the call Outgoing(0) gives {0, 2}. A node that nothing leaves gives an empty list.
std::vector<int> ChartModel::Outgoing(int k) const {
  std::vector<int> out;
  for (int t = 0; t < static_cast<int>(transitions.size()); ++t)
    if (transitions[t].from == k) out.push_back(t);
  return out;
}

namespace {

// A letter other than I, F or S falls back to 'O', so the node is then handled as an ordinary
// state.
char NodeKind(const TBChartNode& node) {
  const char k = node.Letter(1);
  return k == 'I' || k == 'F' || k == 'S' ? k : 'O';
}

// The letter a transition's trigger has, from what it holds.
char TriggerOf(const ChartTransModel& t, char stored) {
  // An assigned event outranks the stored letter: a stored 'E' with a WHEN condition gives 'T',
  // while a stored 'T' with no event left gives 'U'.
  if (OidIsAssigned(t.when) || OidIsAssigned(t.after) || OidIsAssigned(t.signal)) return 'T';
  return stored == 'E' ? 'E' : 'U';
}

}  // namespace

ChartModel BuildChartModel(d_Database* db, TOID classId) {
  ChartModel m;
  m.cls = classId;
  std::vector<Owned<TtqADOClass>> chain = ClassChain(db, classId);
  // Overrides are entered here too, so an override of an override still reaches the one merged
  // entry.
  std::map<TOID, int> transOf;
  // These lists and storedTrigger run parallel to m.transitions. Only new transitions push to
  // them, so an override keeps the ends of the transition it redefines.
  std::vector<TOID> fromOids, toOids;  // per transition: the stored ends it takes
  std::vector<char> storedTrigger;
  std::string className = chain.empty() ? OidToStr(classId) : chain.back()->NameText();
  TOID initialOid = NullOid;
  for (Owned<TtqADOClass>& c : chain) {
    TBehavChart* chart = c->Chart();
    if (chart == nullptr) continue;
    // A later class replaces the initial node; a chart that names none leaves the inherited one in
    // force.
    if (OidIsAssigned(chart->InitialNode()->GetTarget())) initialOid = chart->InitialNode()->GetTarget();
    for (TOID id : ElementIds(chart->NL())) {
      Owned<TBChartNode> node = Fetch<TBChartNode>(db, id);
      if (!node) continue;
      const TOID inherited = node->Reference()->GetTarget();
      auto over = OidIsAssigned(inherited) ? m.nodeOf.find(inherited) : m.nodeOf.end();
      if (over != m.nodeOf.end()) {
        // Only the parts named by the bits are replaced. Bits 9 (1 + 8) take the activity and the
        // entry actions from the override, while the exit actions, name and kind stay as
        // inherited.
        ChartNodeModel& n = m.nodes[static_cast<std::size_t>(over->second)];
        const std::int32_t bits = node->Attribute();
        n.oid = id;
        if (bits & override_bits::Activity) {
          n.activity = node->Activity()->GetTarget();
          n.activityOwner = id;
        }
        if (bits & override_bits::Entry) n.entryOwner = id;
        if (bits & override_bits::Exit) n.exitOwner = id;
        // The redefined id stays in the map as well, so transitions may name either node and get
        // the same index.
        m.nodeOf[id] = over->second;
        continue;
      }
      ChartNodeModel n;
      n.oid = id;
      n.name = StateName(*node);
      n.kind = NodeKind(*node);
      n.probabilistic = node->Letter(2) == 'P';
      n.activity = node->Activity()->GetTarget();
      n.activityOwner = n.entryOwner = n.exitOwner = id;
      m.nodeOf[id] = static_cast<int>(m.nodes.size());
      m.nodes.push_back(std::move(n));
    }
    for (TOID id : ElementIds(chart->Transitions())) {
      Owned<TTransition> tr = Fetch<TTransition>(db, id);
      if (!tr) continue;
      const TOID inherited = tr->Reference()->GetTarget();
      auto over = OidIsAssigned(inherited) ? transOf.find(inherited) : transOf.end();
      if (over != transOf.end()) {
        const std::size_t k = static_cast<std::size_t>(over->second);
        ChartTransModel& t = m.transitions[k];
        const std::int32_t bits = tr->Attribute();
        t.oid = id;
        // The three event ids change together, so an override that brings only AFTER also clears
        // an inherited WHEN.
        if (bits & override_bits::Event) {
          t.when = tr->WhenOid();
          t.after = tr->AfterOid();
          t.signal = tr->Signal()->GetTarget();
        }
        // The trigger letter travels with the guard; an override of the event alone leaves the
        // ancestor's letter.
        if (bits & override_bits::Guard) {
          t.guard = tr->GuardOid();
          storedTrigger[k] = tr->Letter(2);
        }
        if (bits & override_bits::Actions) t.actionsOwner = id;
        transOf[id] = over->second;
        continue;
      }
      ChartTransModel t;
      t.oid = id;
      t.name = TransitionName(*tr);
      t.inner = tr->Letter(1) == 'N';
      t.guard = tr->GuardOid();
      t.when = tr->WhenOid();
      t.after = tr->AfterOid();
      t.signal = tr->Signal()->GetTarget();
      t.actionsOwner = id;
      transOf[id] = static_cast<int>(m.transitions.size());
      fromOids.push_back(tr->FromNode()->GetTarget());
      toOids.push_back(tr->ToNode()->GetTarget());
      storedTrigger.push_back(tr->Letter(2));
      m.transitions.push_back(std::move(t));
    }
  }
  // Leaves before the checks below, so a class without nodes is not refused for having no initial
  // node.
  if (m.nodes.empty()) return m;
  auto index = [&](TOID id) {
    auto it = m.nodeOf.find(id);
    return it == m.nodeOf.end() ? -1 : it->second;
  };
  for (std::size_t k = 0; k < m.transitions.size(); ++k) {
    ChartTransModel& t = m.transitions[k];
    t.from = index(fromOids[k]);
    // An inner transition ends in the state it starts from, whatever target is stored.
    t.to = t.inner ? t.from : index(toOids[k]);
    if (t.from < 0 || t.to < 0)
      Refuse(msg::UnsupportedConstruct, {"переход " + t.name + " класса " + className, "конец перехода не узел карты"});
    // Worked out only now because the event and the letter may come from different classes of the
    // chain.
    t.trigger = TriggerOf(t, storedTrigger[k]);
  }
  m.initial = index(initialOid);
  if (m.initial < 0 || m.nodes[static_cast<std::size_t>(m.initial)].kind != 'I')
    Refuse(msg::NoInitialNode, {className});
  return m;
}

}  // namespace tq::gen
