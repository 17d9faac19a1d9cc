#pragma once
// The model flattened: the tree of nodes from the root instance down through the component
// instances and the activities of chart states, every variable of every node with its slots and its
// role, the equations of every node (those of an activity active only while its state is), the
// blocks in which they are solved, in order, and the chart instances with the activities their
// states hold.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <tq/base/oid.h>

namespace tq::gen {

// The slot arrays of the runtime: R reals, I integers, Bo booleans, St strings.
enum class SlotKind : std::uint8_t { Real, Int, Bool, Str };
inline constexpr int SlotKindCount = 4;

enum class Role : std::uint8_t {
  Constant,   // evaluated once at initialization
  Parameter,  // evaluated at initialization, constant afterwards
  State,      // integrated
  Algebraic,  // solved at every evaluation
  Input,      // takes the value of what its link delivers (or keeps its initial value)
  Discrete,   // defined by no equation: keeps its value
};
const char* RoleName(Role r);

struct FlatVar {
  // The dotted name: plain for the root's variables, the node's path in front for the others, one
  // "'" per order for a derivative.
  std::string name;
  int node = -1;  // -1: a constant of the project
  TOID variable = NullOid;
  std::int32_t order = 0;
  // The list it is declared in: 'P' parameters, 'C' constants, 'I' inputs, 'O' outputs, 'S' the
  // other variables; 'D' a derivative; 'G' a constant of the project.
  char declared = 'S';
  SlotKind kind = SlotKind::Real;
  std::int32_t rows = 1, cols = 1;
  bool array = false;  // a vector or matrix: rows x cols reals, column by column
  Role role = Role::Discrete;
  // The variable whose slots this one shares (a link's receiving end reads the delivering end); the
  // variable itself when it has slots of its own.
  int representative = -1;
  int slot = -1;        // the first slot of the representative
  int derivative = -1;  // a state: the variable of its derivative
  // Every equation (index into FlatModel::equations) that defines it: more than one only for the
  // activities of different states of one chart, of which one at a time is active.
  std::vector<int> definitions;
  // The activity whose node it belongs to (-1: a node outside activities).
  int act = -1;
  // A signal (no slots; its presence and its parameters are the runtime's), and for a parameter of
  // a signal, that signal.
  bool signal = false;
  int signalOf = -1;
  int signalIndex = -1;  // a signal: its number among the model's signals
  std::int32_t Size() const { return rows * cols; }
};

struct FlatNode {
  std::string path;  // "" for the root, else "r1", "a.b"
  std::string className;
  TOID classId = NullOid;
  TOID instance = NullOid;  // the instance record (the root instance for the root)
  int parent = -1;
  int enclosing = -1;  // a node of a local class: the node of its enclosing class
  int system = -1;     // index of the class's equation system
  int chart = -1;      // the chart instance of a node of a hybrid class
  int activity = -1;   // a node that is the activity of a chart state: that activity
  int guard = -1;      // the innermost activity the node lies in (itself included), -1 none
  std::vector<int> children;
  std::vector<int> vars;
  // The name of the node in messages ("model", "model.r1").
  std::string Display() const { return path.empty() ? "model" : "model." + path; }
};

struct FlatEquation {
  int node = -1;
  int equation = -1;       // index in the class's system
  int unknown = -1;        // the variable it defines (a representative)
  std::vector<int> reads;  // the representatives it reads, each once, in order of first use
  bool readsItself = false;
  std::string text;  // the class's text of the equation
  int guard = -1;    // the activity while which it is active (-1: always)
};

enum class BlockForm : std::uint8_t { Explicit, Affine, Newton };
const char* BlockFormName(BlockForm f);

struct Block {
  BlockForm form = BlockForm::Explicit;
  std::vector<int> unknowns;  // the variables it defines, in order
  // Per unknown, the equations that define it (indexes into FlatModel::equations): one, or one per
  // state of a chart whose activity defines it.
  std::vector<std::vector<int>> definitions;
  std::int32_t size = 0;  // the reals solved for
  // The unknowns' dependencies form a loop only in the union of the modes (no single mode has it).
  bool unionOnly = false;
  // Every equation of the block, unknown by unknown.
  std::vector<int> Equations() const {
    std::vector<int> out;
    for (const auto& d : definitions) out.insert(out.end(), d.begin(), d.end());
    return out;
  }
};

// The activity of a chart state: its node, the chart instance and the state (an index into the
// chart's effective nodes).
struct FlatActivity {
  int node = -1;
  int chart = -1;
  int state = -1;
};

// A chart instance: the node of its hybrid class, the activity it lives in (-1: always active), the
// effective chart of its class (an index of the flattening's charts).
struct FlatChart {
  int node = -1;
  int holder = -1;
  int effective = -1;
};

struct FlatModel {
  std::vector<FlatNode> nodes;
  std::vector<FlatVar> vars;
  std::vector<FlatEquation> equations;
  std::vector<Block> blocks;
  std::vector<int> states;  // in slot order
  std::vector<FlatActivity> activities;
  std::vector<FlatChart> charts;  // in the pre-order of the tree
  std::vector<int> signals;       // the signal variables, by their number
  std::array<std::int32_t, SlotKindCount> slotCount{};

  // The activity of that state of that chart instance; -1 when it has none.
  int ActivityOf(int chart, int state) const {
    for (std::size_t a = 0; a < activities.size(); ++a)
      if (activities[a].chart == chart && activities[a].state == state) return static_cast<int>(a);
    return -1;
  }
  // The chart instance that lives in the activity (the last in pre-order); -1 when none does.
  int ChartHeldBy(int activity) const {
    for (std::size_t k = charts.size(); k-- > 0;)
      if (charts[k].holder == activity) return static_cast<int>(k);
    return -1;
  }
};

}  // namespace tq::gen
