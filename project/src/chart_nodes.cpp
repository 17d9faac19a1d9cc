/*
 * Builds a chart node in memory, stores it in the chart's own base and then lists it among the
 * chart's nodes.
 */
#include "chart_nodes.h"

#include <tq/base/list.h>

namespace tq {

Owned<TBChartNode> AppendChartNode(TBehavChart& chart, std::string_view name, std::string_view kind,
                                   const NodeBox& box) {
  Owned<TBChartNode> node = MakeOwned<TBChartNode>(&chart.Db());
  node->SetNameText(name);
  node->SetKindCode(kind);
  // The box holds ints but the node 16-bit values, so coordinates must stay within -32768 to
  // 32767.
  node->SetX(static_cast<std::int16_t>(box.labelX));
  node->SetY(static_cast<std::int16_t>(box.labelY));
  node->Layout()->SetX(static_cast<std::int16_t>(box.left));
  node->Layout()->SetY(static_cast<std::int16_t>(box.top));
  node->Layout()->SetHeight(static_cast<std::int16_t>(box.height));
  node->Layout()->SetWidth(static_cast<std::int16_t>(box.width));
  node->Insert();
  chart.NL()->Append(node.get());
  return node;
}

}  // namespace tq
