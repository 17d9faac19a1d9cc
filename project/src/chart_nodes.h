#pragma once
// New stored nodes of a behaviour chart, as the new-class chart, the kind conversions and the
// conversion of version-3 bases make them.
#include <cstdint>
#include <string_view>

#include <tq/base/object.h>
#include <tq/model/chart.h>

namespace tq {

// Where a new node stands: its rectangle (left, top, height, width) and the offset of its name label.
struct NodeBox {
  int left = 0, top = 0, height = 0, width = 0;
  int labelX = 0, labelY = 0;
};

// A new node with the name, kind letters and box, stored and appended to the chart's nodes.
Owned<TBChartNode> AppendChartNode(TBehavChart& chart, std::string_view name, std::string_view kind,
                                   const NodeBox& box);

}  // namespace tq
