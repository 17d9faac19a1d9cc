#pragma once
// The behaviour charts of the model as the runtime's chart engine takes them: the procedures of
// their texts (entry and exit actions, guards, probabilities, WHEN conditions, AFTER delays,
// transition actions, the actual values an activity takes on entry) and the typed constants of the
// chart, node, transition and activity tables.
#include <functional>
#include <string>
#include <vector>

namespace tq::gen {

class Filler;
class Flattener;
struct FlatModel;
struct InitValue;

struct ChartCode {
  struct Procedure {
    std::string heading;
    std::string locals;  // declarations of its own variables ("  i: LongInt;\n" each), or nothing
    std::string body;
  };
  // The procedures, for a unit of the model.
  std::vector<Procedure> procedures;
  // The typed constants, for the description's const section.
  std::string tables;
  // The statements of ModelDescription that hand them to the runtime.
  std::string setup;
};

// initBody gives the statements that set initial values. Raises GenError for what the charts hold
// that is not translated yet.
ChartCode EmitCharts(const Flattener& flat, const FlatModel& model, const Filler& fill,
                     const std::function<std::string(const std::vector<InitValue>&)>& initBody);

}  // namespace tq::gen
