#pragma once
// The flattening of a project's model: the node tree from the root instance, the variables of every
// node, links resolved into shared slots, the equations of every node with what they read, the roles,
// the slots, and the initial values in the order they are worked out.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <tq/gen/flat_model.h>
#include <tq/translate/class_scopes.h>

#include "class_system.h"
#include "gen_error.h"

namespace tq {
class TtqlBase;
}

namespace tq::gen {

struct Warning {
  std::string where;
  std::string message;
};

// One initial value: the variable it sets, the node whose slots fill its holes, and the value.
struct InitValue {
  int var = -1;
  int fillNode = -1;  // -1: the project's scope
  const Side* value = nullptr;
};

class Flattener {
 public:
  // The most nodes a model may have: a structure whose instances multiply level by level is refused
  // before it exhausts memory.
  static constexpr std::size_t MaxNodes = 1000000;

  explicit Flattener(TtqlBase& db);
  ~Flattener();

  // Raises GenError (its Where set) for the first refusal.
  void Run();

  const FlatModel& Model() const { return model_; }
  const std::vector<Warning>& Warnings() const { return warnings_; }
  const ClassSystem& SystemOf(int node) const { return *systems_[model_.nodes[node].system]; }
  // The chart texts of chart instance c.
  const ChartTexts& ChartOf(int c) const { return *systems_[model_.charts[c].effective]->chart; }
  // The activity node of state k of the chart of node n (-1: the state has no activity).
  int ActivityNode(int n, int state) const;
  // The state of node n's chart that a stored chart node stands for (-1: none).
  int StateOf(int n, TOID chartNode) const;
  // The signal links: per signal variable, the signal variables it delivers to.
  const std::vector<int>& SignalTargets(int var) const;
  // The initial values a state's activity gives (the do clause's actual values, read in the
  // holder's chart scope) when it starts.
  const std::vector<InitValue>& ActivityActuals(int activity) const { return activityActuals_[activity]; }
  const EquationTemplate& TemplateOf(const FlatEquation& e) const { return SystemOf(e.node).equations[e.equation]; }
  // The variable a hole names at a node (before links are followed); raises GenError when none.
  int Resolve(int node, const Ref& ref) const;
  // Parameters and constants, in the order they are worked out; then every other initial value.
  const std::vector<InitValue>& ParameterInits() const { return parameterInits_; }
  const std::vector<InitValue>& VariableInits() const { return variableInits_; }
  std::string ProjectName() const { return project_; }
  TtqlBase& Db() const { return db_; }
  // The temporaries of every translation, merged: each procedure declares them.
  Temps AllTemps() const {
    Temps t = globalSystem_.temps;
    for (const auto& s : systems_) t.Merge(s->temps);
    return t;
  }

 private:
  // What the flattening needs of a class, read once however many nodes it has.
  struct Shape {
    std::string name;
    TOID enclosing = NullOid;  // of a local class
    struct Child {
      std::string name;
      TOID cls, instance, overridden;
    };
    std::vector<Child> children;  // the instances not overridden, the ancestors' first
    struct Var {
      TOID id;
      char letter;
      std::string name;
      std::uint16_t typeCode;
      TOID typeDef;
    };
    std::vector<Var> vars;  // the chain's, the most distant ancestor's first
    struct Link {
      std::string name;
      TOID instanceA, portA, instanceB, portB;  // ports as class port variables
    };
    std::vector<Link> links;
  };
  // The shape of a class; none when no class is stored at the id.
  const Shape* ShapeOf(TOID classId);
  // "model.r1 (Resistor)": where a refusal at a node happened.
  std::string Located(int node) const;
  // Runs f for the node: a refusal it raises is told where it happened.
  template <class F>
  void AtNode(int node, F f) {
    try {
      f();
    } catch (GenError& e) {
      e.SetWhereOnce(Located(node));
      throw;
    }
  }
  void BuildTree();
  void ReadRootActuals();
  void AddVariables(int node);
  void AddLinks(int node);
  void AddEquations(int node);
  void Resolve();
  void AssignSlots();
  void OrderInits();
  ClassSystem& System(TOID classId, const std::string& where);
  std::map<TOID, std::unique_ptr<Shape>> shapes_;
  int FindVar(int node, TOID variable, std::int32_t order) const;
  int NewVar(FlatVar v);

  TtqlBase& db_;
  TideClassScopes scopes_;
  FlatModel model_;
  std::vector<std::unique_ptr<ClassSystem>> systems_;
  std::map<TOID, int> systemOf_;
  // Per node: (variable, order) -> var.
  std::vector<std::map<std::pair<TOID, std::int32_t>, int>> varOf_;
  // Per node: instance record -> child node (overridden instances map to their override).
  std::vector<std::map<TOID, int>> childOf_;
  // The project's constants: variable -> var.
  std::map<TOID, int> globals_;
  std::map<TOID, Side> globalValues_;
  ClassSystem globalSystem_;
  // Per var: the text of what delivers it (a link) for the message of a double definition.
  std::map<int, std::string> linkedBy_;
  std::vector<int> reads_;  // per var: the var whose slots it reads (-1 none)
  std::vector<Warning> warnings_;
  std::vector<InitValue> parameterInits_, variableInits_;
  // The root's actual values, read in the model class's scope.
  std::vector<ValueTemplate> rootActuals_;
  // Per node: state -> its activity node.
  std::vector<std::map<int, int>> activityNodes_;
  std::map<int, std::vector<int>> signalTargets_;
  std::vector<std::vector<InitValue>> activityActuals_;
  // Two definitions of a variable that cannot be active together (activities of different states
  // of one chart).
  bool Exclusive(int guardA, int guardB) const;
  std::string project_;
};

}  // namespace tq::gen
