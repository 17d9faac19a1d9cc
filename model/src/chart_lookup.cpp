#include <tq/model/chart_lookup.h>

#include <set>
#include <utility>

#include <tq/base/exceptions.h>
#include <tq/model/class_records.h>
#include <tq/model/schema_database.h>

#include <tq/model/element_ids.h>

namespace tq {

TQ_DEFINE_STORED_CLASS(TtqBChart, TBehavChart, TBehavChart::kCode)
TQ_DEFINE_STORED_CLASS(TtqBChartNode, TBChartNode, TBChartNode::kCode)
TQ_DEFINE_STORED_CLASS(TtqTransition, TTransition, TTransition::kCode)

namespace {

d_Database* DbOf(const d_Object* o) {
  if (o == nullptr || o->Database() == nullptr) throw tqb_Error("A chart lookup needs a chart of a base");
  return o->Database();
}

// A class of the superclass chain, known by its base and id (a chain may cross into a library base,
// whose ids mean other objects here).
using ClassKey = std::pair<const d_Database*, TOID>;

// The superclass's chart of the class that owns chart, with the superclass's key; none when there
// is no owner class or no superclass. The chart is fetched in the base the superclass came from: a
// superclass held as an external reference is loaded from its library base.
Owned<TtqBChart> ParentChart(TBehavChart* chart, ClassKey* superclass) {
  d_Database* db = DbOf(chart);
  *superclass = {nullptr, NullOid};
  Owned<TActiveDynObjectClass> owner = FetchSchemaAs<TActiveDynObjectClass>(db, chart->Owner()->GetTarget());
  if (!owner) return nullptr;
  const TOID super = owner->Reference()->GetTarget();
  if (OidIsNull(super)) return nullptr;
  owner.reset();
  Owned<TActiveDynObjectClass> superClass = FetchSchemaAs<TActiveDynObjectClass>(db, super);
  d_Database* home = DbOf(superClass.get());
  const TOID chartId = superClass->Chart()->Oid();
  *superclass = {home, superClass->Oid()};
  superClass.reset();
  return FetchSchemaAs<TtqBChart>(home, chartId);
}

// The charts above a chart, nearest first, one at a time. Each class of the chain is met once: a
// chain that comes back to a class already met raises instead of going round for ever.
class AncestorCharts {
 public:
  explicit AncestorCharts(TBehavChart* chart) : chart_(chart) {
    const TOID own = chart->Owner()->GetTarget();
    if (OidIsAssigned(own)) met_.insert({chart->Database(), own});
  }

  // The next ancestor's chart; none past the last.
  TtqBChart* Next() {
    if (chart_ == nullptr) return nullptr;
    ClassKey super;
    Owned<TtqBChart> parent = ParentChart(chart_, &super);
    if (parent && !met_.insert(super).second) DbOf(chart_)->RaiseErrorAt(tqberr::SchemaRecord, super.second);
    current_ = std::move(parent);
    chart_ = current_.get();
    return current_.get();
  }
  Owned<TtqBChart> Take() { return std::move(current_); }

 private:
  TBehavChart* chart_;
  Owned<TtqBChart> current_;
  std::set<ClassKey> met_;
};

// The first element of list named exactly name, loaded into one result object of class T.
template <class T>
Owned<T> FindIn(d_List* list, std::string_view name) {
  d_Database* db = DbOf(list);
  Owned<T> result;
  for (TOID id : ElementIds(list)) {
    if (OidIsNull(id)) continue;
    if (!result) result = MakeOwned<T>(db);
    result->SetOid(id);
    result->Load();  // an element of another class raises
    if (result->NameText() == name) return result;
  }
  return nullptr;
}

template <class T, class ListOf>
Owned<T> Search(TBehavChart* chart, std::string_view name, std::uint8_t mode, ListOf listOf) {
  if (chart == nullptr) return nullptr;
  if (mode != ChartAncestors) {
    if (Owned<T> found = FindIn<T>(listOf(chart), name)) return found;
    if (mode != ChartOwnThenUp) return nullptr;
  }
  AncestorCharts up(chart);
  while (TtqBChart* parent = up.Next()) {
    if (Owned<T> found = FindIn<T>(listOf(parent), name)) return found;
  }
  return nullptr;
}

void AppendNodes(d_List* list, std::vector<Owned<TtqBChartNode>>& out) {
  d_Database* db = DbOf(list);
  for (TOID id : ElementIds(list)) {
    if (OidIsNull(id)) continue;
    Owned<TtqBChartNode> node = FetchSchemaAs<TtqBChartNode>(db, id);
    out.push_back(std::move(node));
  }
}

}  // namespace

Owned<TtqBChartNode> FindChartNode(TBehavChart* chart, std::string_view name, std::uint8_t mode) {
  return Search<TtqBChartNode>(chart, name, mode, [](TBehavChart* c) { return c->NL(); });
}

Owned<TtqTransition> FindChartTransition(TBehavChart* chart, std::string_view name, std::uint8_t mode) {
  return Search<TtqTransition>(chart, name, mode, [](TBehavChart* c) { return c->Transitions(); });
}

Owned<TtqBChart> ParentClassChart(TBehavChart* chart) {
  if (chart == nullptr) return nullptr;
  ClassKey super;
  return ParentChart(chart, &super);
}

std::vector<Owned<TtqBChartNode>> ListChartNodes(TBehavChart* chart, std::uint8_t mode) {
  std::vector<Owned<TtqBChartNode>> out;
  if (chart == nullptr) return out;
  if (mode == ChartAncestors || mode == ChartOwnThenUp) {
    // Nearest first as walked; listed from the most distant.
    std::vector<Owned<TtqBChart>> ancestors;
    AncestorCharts up(chart);
    while (up.Next() != nullptr) ancestors.push_back(up.Take());
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) AppendNodes((*it)->NL(), out);
  }
  if (mode == ChartOwn || mode == ChartOwnThenUp) AppendNodes(chart->NL(), out);
  return out;
}

bool IsInnerTransitionOf(TTransition* transition, TBChartNode* state) {
  if (transition == nullptr || state == nullptr || transition->Letter(1) != 'N') return false;
  Owned<TBChartNode> from = FetchSchemaAs<TBChartNode>(DbOf(transition), transition->FromNode()->GetTarget());
  return from && from->NameText() == state->NameText();
}

}  // namespace tq
