#pragma once
// Expressions of the modeling language as Pascal, with holes for the model's slots. Scalar operators,
// scalar functions and slots become one Pascal expression; what Pascal cannot say in one (a
// conditional expression, whose branch not taken must not be evaluated) fills temporaries first, in
// statements that come before the expression. Vectors and matrices are values of the runtime's
// TMatrix. The translation runs with the name context of the class current: the types of the nodes
// come from it.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <tq/base/oid.h>
#include <tq/gen/code.h>

namespace tq {
class TExpression;
class TAnyVarRef;
class d_Object;
}  // namespace tq

namespace tq::gen {

struct Side {
  Code pre;    // statements run before the value is read (each ends with ";" and a line end)
  Code value;  // the expression
  PasType type = PasType::Real;
};

// The temporaries a translation used, by type: the statement that holds it declares them.
struct Temps {
  std::array<std::int32_t, 6> count{};
  std::int32_t Next(PasType t) { return count[static_cast<int>(t)]++; }
  void Merge(const Temps& o) {
    for (std::size_t k = 0; k < count.size(); ++k) count[k] = std::max(count[k], o.count[k]);
  }
};
// The name of temporary index of a type ("tr0", "ti2", "tm1").
std::string TempName(PasType t, std::int32_t index);

// A relation of a condition whose value may have to change only at events: what is decided per
// node (a crossing function when its operands are continuous, else the comparison itself).
struct RelationTemplate {
  std::uint8_t op = 0;  // the operator code (op::Less ... op::NotEqual)
  Side left, right;     // the operands (left.pre and right.pre hold the statements of both)
  std::string text;     // the relation as the model writes it
};

// What a translation needs beyond the names: where the relations it locates go, and the place of
// the text in the model.
struct TranslateContext {
  // Located relations are appended here; none: every relation is a comparison.
  std::vector<RelationTemplate>* relations = nullptr;
  // The relations of conditional expressions are located (equations).
  bool locateConditions = false;
  // Every relation is located (WHEN conditions and the guards of untriggered transitions).
  bool locateAll = false;
  // The text belongs to a chart: LOCALTIME is the time since its state was entered, FINALIZED()
  // tells of the activity of the transition's source state (none: false).
  bool chart = false;
  TOID sourceState = NullOid;
};

// The Pascal type of a value type of the language.
PasType PasTypeOf(int expType);
// The Pascal type of what a reference node names.
PasType RefType(TAnyVarRef* ref);

class ExprTranslator {
 public:
  // Names a reference node of the class as a hole (a variable, a port of an instance, a derivative);
  // raises GenError for one it cannot name.
  using RefNamer = std::function<Ref(TAnyVarRef* ref)>;
  explicit ExprTranslator(RefNamer namer, TranslateContext context = {})
      : namer_(std::move(namer)), context_(context) {}

  Side Translate(TExpression* e);
  // The value converted to the Pascal type wanted (an integer read as a real, a number as a matrix
  // of one element); raises GenError when it does not convert.
  static Code Convert(const Side& side, PasType want);

  Temps& UsedTemps() { return temps_; }

 private:
  Side Literal(TExpression* e);
  Side Reference(TAnyVarRef* e);
  Side Indexed(TExpression* e);
  Side Operator(TExpression* e);
  Side Call(TExpression* e);
  Side Conditional(TExpression* e);
  Side MatrixLiteral(TExpression* e);
  Code NewTemp(PasType t);
  Side Relation(TExpression* e, Side l, Side r, std::uint8_t code);
  Side BuiltIn(TExpression* e, int code);

  RefNamer namer_;
  TranslateContext context_;
  Temps temps_;
  int depth_ = 0;
  int located_ = 0;
};

}  // namespace tq::gen
