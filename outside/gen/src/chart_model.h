#pragma once
// The effective behaviour chart of a hybrid class: the charts of its superclass chain, root first,
// each override merged into the element it redefines with the parts its bits name, then the class's
// own new elements. The order of the transitions is their priority: the ancestors' first, then the
// class's own, each in stored order.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <tq/base/oid.h>

namespace tq {
class d_Database;
}

namespace tq::gen {

struct ChartNodeModel {
  TOID oid = NullOid;  // the most derived stored node (an override, or the node itself)
  std::string name;    // as the text writer names it (default names for unnamed ones)
  char kind = 'O';     // 'I' initial, 'O' state, 'F' final, 'S' branch point
  bool probabilistic = false;
  TOID activity = NullOid;                         // the activity object, none
  TOID activityOwner = NullOid;                    // the stored node whose activity holds
  TOID entryOwner = NullOid, exitOwner = NullOid;  // the stored nodes whose action lists hold
};

struct ChartTransModel {
  TOID oid = NullOid;
  std::string name;
  int from = -1, to = -1;  // node indexes
  bool inner = false;
  char trigger = 'U';  // 'T' triggered, 'U' untriggered, 'E' else
  TOID guard = NullOid, when = NullOid, after = NullOid;
  TOID signal = NullOid;        // the signal reference's target
  TOID actionsOwner = NullOid;  // the stored transition whose action list holds
};

struct ChartModel {
  TOID cls = NullOid;
  std::vector<ChartNodeModel> nodes;
  std::vector<ChartTransModel> transitions;
  int initial = -1;
  // Every stored node (overrides and the nodes they redefine) by the index it stands for.
  std::map<TOID, int> nodeOf;
  // The transitions leaving node k, in the order of their priority.
  std::vector<int> Outgoing(int k) const;
};

// Raises GenError: message 6 for a chart with nodes and no initial node, message 13 for a transition
// whose ends name no node of the chart. A class without chart nodes gives an empty model.
ChartModel BuildChartModel(d_Database* db, TOID classId);

// The override bits of chart elements.
namespace override_bits {
inline constexpr std::int32_t Activity = 1, Entry = 8, Exit = 16;
inline constexpr std::int32_t Event = 32, Guard = 64, Actions = 128;
}  // namespace override_bits

}  // namespace tq::gen
