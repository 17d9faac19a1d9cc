#pragma once
// What the model needs of the behaviour-chart code before the chart editor exists: the check of a
// chart, the deletion of its contents and the factory of new transitions. The model installs a
// minimal implementation of its own; the chart classes of the editor install theirs in its place
// through SwitchScope<ChartServicesSwitch> (or by setting the switch for the program's life).
#include <string_view>

#include <tq/base/object.h>
#include <tq/base/switches.h>
#include <tq/model/diagnostics.h>

namespace tq {

class TBehavChart;
class TBChartNode;
class TTransition;

class ChartServices {
 public:
  virtual ~ChartServices() = default;
  // Appends the chart's findings to items; true when the chart passes.
  virtual bool Check(TBehavChart& chart, TErrorList& items) = 0;
  // Deletes what the chart holds (its nodes and transitions with their parts) and writes the
  // emptied chart; the chart record itself stays.
  virtual void DeleteContents(TBehavChart& chart) = 0;
  // A new stored transition from one node to another, appended to the chart's transitions.
  virtual Owned<TTransition> NewModelTransition(TBehavChart& chart, TBChartNode& from, TBChartNode& to) = 0;
};

// The minimal services: every chart passes; the contents are the node and transition lists; a new
// transition has the kind letters of its source node's first letter, "U" and two blanks, the two
// node references and an empty layout.
class MinimalChartServices : public ChartServices {
 public:
  bool Check(TBehavChart& chart, TErrorList& items) override;
  void DeleteContents(TBehavChart& chart) override;
  Owned<TTransition> NewModelTransition(TBehavChart& chart, TBChartNode& from, TBChartNode& to) override;
  static MinimalChartServices& Instance();
};

// The services in use: the installed ones, else the minimal ones.
ChartServices& chartServices();

struct ChartServicesSwitch {
  using Type = ChartServices*;
  static constexpr std::string_view Name = "chartServices";
  static Type Get();
  static void Set(Type services) noexcept;
};

}  // namespace tq
