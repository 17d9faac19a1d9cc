#pragma once
// Lookups by name over the behaviour chart of a class and the charts it inherits. A class's chart
// adds or overrides states and transitions of its superclass's chart, so a name in a chart may denote
// a state or transition declared by an ancestor.
//
// The ancestors are walked one after the other, never by recursion, and each class is visited once:
// a superclass chain that comes back to a class already seen (a damaged base) stops the lookup with
// the database error SchemaRecord at that class instead of running on without end. Every fetch is
// typed: an owner, superclass or chart id that names an object of another class raises the same
// error.
#include <cstdint>
#include <string_view>
#include <vector>

#include <tq/model/chart.h>

namespace tq {

// The environment's chart classes: the stored classes, made by the lookups for their results.
class TtqBChart : public TBehavChart {
  TQ_STORED_CLASS(TtqBChart)

 public:
  explicit TtqBChart(d_Database* db) : TBehavChart(db) {}

 protected:
  ~TtqBChart() override = default;
};

class TtqBChartNode : public TBChartNode {
  TQ_STORED_CLASS(TtqBChartNode)

 public:
  explicit TtqBChartNode(d_Database* db) : TBChartNode(db) {}

 protected:
  ~TtqBChartNode() override = default;
};

class TtqTransition : public TTransition {
  TQ_STORED_CLASS(TtqTransition)

 public:
  explicit TtqTransition(d_Database* db) : TTransition(db) {}

 protected:
  ~TtqTransition() override = default;
};

// Search modes.
enum ChartSearchMode : std::uint8_t {
  ChartOwn = 0,        // the given chart only
  ChartAncestors = 1,  // the superclass's chart, then its ancestors'
  ChartOwnThenUp = 4,  // the given chart, then the ancestors' charts
};

// The first state (transition) named exactly name (case-sensitive) in the charts the mode names, in
// their order; none when there is none. Any mode other than 1 and 4 searches the chart only.
Owned<TtqBChartNode> FindChartNode(TBehavChart* chart, std::string_view name, std::uint8_t mode);
Owned<TtqTransition> FindChartTransition(TBehavChart* chart, std::string_view name, std::uint8_t mode);

// The chart of the superclass of the class that owns chart; none when the chart has no owner class
// or the class has no superclass.
Owned<TtqBChart> ParentClassChart(TBehavChart* chart);

// The states of the charts the mode names, each a loaded node: mode 0 the chart's own in list order;
// mode 1 the ancestors', the most distant ancestor's first; mode 4 the ancestors' followed by the
// chart's own. Any other mode gives none.
std::vector<Owned<TtqBChartNode>> ListChartNodes(TBehavChart* chart, std::uint8_t mode);

// True when the transition is an inner one (first kind letter "N") and its from-state has exactly
// the name of state.
bool IsInnerTransitionOf(TTransition* transition, TBChartNode* state);

}  // namespace tq
