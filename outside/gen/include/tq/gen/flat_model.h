#pragma once
// The model flattened: the tree of nodes from the root instance down through the component
// instances, every variable of every node with its slots and its role, the equations of every node,
// and the blocks in which they are solved, in order.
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
  int node = -1;        // -1: a constant of the project
  TOID variable = NullOid;
  std::int32_t order = 0;
  // The list it is declared in: 'P' parameters, 'C' constants, 'I' inputs, 'O' outputs, 'S' the
  // other variables; 'D' a derivative; 'G' a constant of the project.
  char declared = 'S';
  SlotKind kind = SlotKind::Real;
  std::int32_t rows = 1, cols = 1;
  bool array = false;   // a vector or matrix: rows x cols reals, column by column
  Role role = Role::Discrete;
  // The variable whose slots this one shares (a link's receiving end reads the delivering end); the
  // variable itself when it has slots of its own.
  int representative = -1;
  int slot = -1;        // the first slot of the representative
  int derivative = -1;  // a state: the variable of its derivative
  int definedBy = -1;   // the equation (index into FlatModel::equations) that defines it
  std::int32_t Size() const { return rows * cols; }
};

struct FlatNode {
  std::string path;       // "" for the root, else "r1", "a.b"
  std::string className;
  TOID classId = NullOid;
  TOID instance = NullOid;  // the instance record (the root instance for the root)
  int parent = -1;
  int enclosing = -1;     // a node of a local class: the node of its enclosing class
  int system = -1;        // index of the class's equation system
  std::vector<int> children;
  std::vector<int> vars;
  // The name of the node in messages ("model", "model.r1").
  std::string Display() const { return path.empty() ? "model" : "model." + path; }
};

struct FlatEquation {
  int node = -1;
  int equation = -1;      // index in the class's system
  int unknown = -1;       // the variable it defines (a representative)
  std::vector<int> reads; // the representatives it reads, each once, in order of first use
  bool readsItself = false;
  std::string text;       // the class's text of the equation
};

enum class BlockForm : std::uint8_t { Explicit, Affine, Newton };
const char* BlockFormName(BlockForm f);

struct Block {
  BlockForm form = BlockForm::Explicit;
  std::vector<int> equations;  // indexes into FlatModel::equations, in order
  std::vector<int> unknowns;   // the variables they define, in the same order
  std::int32_t size = 0;       // the reals solved for
};

struct FlatModel {
  std::vector<FlatNode> nodes;
  std::vector<FlatVar> vars;
  std::vector<FlatEquation> equations;
  std::vector<Block> blocks;
  std::vector<int> states;  // in slot order
  std::array<std::int32_t, SlotKindCount> slotCount{};
};

}  // namespace tq::gen
