#pragma once
// The equation system of one class as the generator uses it, made once per class and shared by all
// its nodes: the analysis of the environment (the inherited and own equations, the chosen unknowns,
// the derivative chains with their auxiliary equations) run under the class's name context, and
// every equation, initial value and actual value translated to Pascal with holes for the slots.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <tq/base/oid.h>
#include <tq/gen/code.h>

#include "chart_model.h"
#include "pascal_expr.h"

namespace tq {
class d_Database;
class TtqADOClass;
class IClassScopes;
class TExpression;
class TVarProcessor;
class TAParameter;
}  // namespace tq

namespace tq::gen {

struct EquationTemplate {
  // The equation as the class writes it ("C*v' = i"); auxiliary ones "x' = x'".
  std::string text;
  // d(x)/dt = x': the unknown is a state whose derivative is the right side's alias.
  bool auxiliary = false;
  Ref unknown;
  Ref derivative;  // auxiliary only
  PasType unknownType = PasType::Real;
  Side left, right;
  // u = f or f = u with u not in f: the side that is f.
  enum class Explicit : std::uint8_t { No, Left, Right };
  Explicit explicitSide = Explicit::No;
  const Side& ExplicitValue() const { return explicitSide == Explicit::Left ? left : right; }
  // A scalar residual a*u + b (a and b free of u; nullopt: 0).
  bool affine = false;
  std::optional<Code> a, b;
};

// A value the class gives (a variable's initial value, a derivative's initial value) or an actual
// value a holder gives one of its instances' variables, translated in the scope it was written in.
struct ValueTemplate {
  Ref target;  // the variable as the scope's class sees it (order > 0: a derivative)
  Side value;
};

// A statement list as Pascal, and the loop variables its procedure declares.
struct StatementsTemplate {
  Code code;
  std::vector<std::string> loopVars;
  bool Empty() const { return code.Empty(); }
};

// The texts of a hybrid class's effective chart, translated in its chart scope: per node its entry
// and exit actions, per transition its guard (or, leaving a probabilistic branch point, its
// probability), WHEN condition, AFTER delay, signal and actions.
struct ChartTexts {
  ChartModel model;
  struct Node {
    StatementsTemplate entry, exit;
  };
  struct Transition {
    std::optional<Side> guard, probability, when, after;
    std::optional<Ref> signal;
    StatementsTemplate actions;
  };
  std::vector<Node> nodes;
  std::vector<Transition> transitions;
};

struct ClassSystem {
  TOID id = NullOid;
  std::string name;
  std::vector<EquationTemplate> equations;
  // Per differentiated variable, the highest order of its chain.
  std::map<TOID, std::int32_t> chains;
  // The class's initial values of variables (by variable) and of derivatives (the initial section).
  std::map<TOID, Side> initValues;
  std::map<std::pair<TOID, std::int32_t>, Side> initialDerivatives;
  // Actual values of the instances of the class's structure and of the activities of its chart's
  // states (read in the chart scope), by instance or activity.
  std::map<TOID, std::vector<ValueTemplate>> actuals;
  // The relations its texts locate (conditions of conditional expressions in equations, WHEN
  // conditions and level guards of the chart), numbered as their holes say.
  std::vector<RelationTemplate> relations;
  // A hybrid class with a chart: its texts.
  std::unique_ptr<ChartTexts> chart;
  Temps temps;
};

// Names a reference node of the class's trees as a hole; raises GenError for one that names nothing
// the generator can fill.
Ref NameOf(TAnyVarRef* ref);

// The variable (and order) an actual parameter sets, as its instance's class sees it; none when it
// names neither a variable nor a derivative.
std::optional<Ref> ActualTarget(d_Database* db, TAParameter& actual);

// The analysis of the class's section and the translation of its texts, under its name context made
// by scopes. Raises GenError (messages 4, 5, 13, 14) with the class named.
std::unique_ptr<ClassSystem> BuildClassSystem(d_Database* db, TOID classId, IClassScopes& scopes);

// One expression stored at id translated under the scope (made current meanwhile); temporaries and
// functions used are added to the system's.
Side TranslateStored(d_Database* db, TOID id, TVarProcessor* scope, ClassSystem& system);

// The chart texts of a hybrid class (its effective chart), translated under its chart scope; its
// activities' actual values into the system's actuals. Raises GenError.
void AddChartTexts(d_Database* db, TtqADOClass& cls, ClassSystem& system);

}  // namespace tq::gen
