#pragma once
// A real-valued expression compiled once for many evaluations in which only a few variables change
// (integrands, tables of values, the benchmark's sweep over x). The variables are read from doubles
// the caller owns; every subtree that refers to none of them is folded to its value when compiling.
// What is compiled is the arithmetic "+", "-", "*", "/" on reals, the signs and the real functions
// SIN, COS, EXP, LN, SQRT and ABS: anything else (integer division, powers, comparisons, matrices,
// other calls) makes Compile refuse, and the caller evaluates the tree. Where the tree would not give
// a plain number (a division by zero, SQRT or LN outside their domain, a result that is not finite)
// the compiled form evaluates the tree instead, so values and errors stay exactly the tree's.
#include <cstdint>
#include <utility>
#include <vector>

namespace tq {

class d_Object;
class TExpression;

class TCompiledExpression {
 public:
  // A variable of the tree (the object its references name) and where its current value is. The
  // double must hold what the current context's value of the variable is at each evaluation.
  using Slot = std::pair<d_Object*, const double*>;

  // Compiles root under the current context; false (and nothing compiled) for a tree the compiled
  // form does not cover. The tree must outlive this object.
  bool Compile(TExpression* root, const std::vector<Slot>& slots);
  bool Compiled() const { return root_ != nullptr; }
  // The value, as the tree's value read as a real. Raises what the tree raises.
  double Evaluate() const;

 private:
  enum class Op : std::uint8_t { Const, Slot, Add, Sub, Mul, Div, Sin, Cos, Exp, Ln, Sqrt, Abs };
  struct Code {
    Op op;
    double value = 0;
    const double* slot = nullptr;
  };
  bool Emit(TExpression* node, const std::vector<Slot>& slots, int& depth);
  double FromTree() const;

  TExpression* root_ = nullptr;
  std::vector<Code> code_;
  int maxDepth_ = 0;
};

}  // namespace tq
