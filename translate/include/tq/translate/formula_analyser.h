#pragma once
// Definition cycles among formulas. A formula gives a value to a target (a variable) from a stored
// expression; it depends on another formula when its expression, the size expressions of its
// target's type, or the bodies of the user functions and procedures it calls refer to the other's
// target. The class check builds one formula per variable with an initial value, the project check
// one per global constant, and refuses a cycle with the owners of the returned path.
//
// The dependencies are kept as sorted adjacency lists (memory and time grow with formulas plus
// dependencies, never with their square); the body of every user function is walked once per
// analysis and summarised, recursive and mutually recursive functions included (one summary per
// group of functions that call each other: the formulas reached through a function count among the
// dependencies of each formula that calls it); the search is an iterative depth-first search, so a
// chain of 10^5 formulas needs no deep stack. Each formula is read in its owner's base; a target is
// known by its base and id. Qualified names never refer to a variable target.
#include <cstdint>
#include <memory>
#include <vector>

#include <tq/base/object.h>

namespace tq {

class d_List;
class TExpression;

class TFormula {
 public:
  // The search states.
  static constexpr std::uint8_t NotVisited = 0, OnPath = 1, Done = 2;

  // The target is loaded from the owner's base here and released with the formula.
  TFormula(d_Object* owner, TOID targetId, TOID expressionId);
  // A formula whose owner is its own target, loaded already (borrowed, like the owner); its
  // expression too when given (borrowed), else loaded by id when the dependencies are built.
  TFormula(d_Object* target, TOID expressionId, TExpression* expression = nullptr);

  d_Object* Owner() const { return owner_; }
  TOID TargetId() const { return targetId_; }
  TOID ExpressionId() const { return expressionId_; }
  d_Object* Target() const { return target_; }
  // The indexes (in the analyser's list) of the formulas this one depends on directly, ascending,
  // each once; built by the first analysis.
  const std::vector<std::int32_t>& Dependencies() const { return dependencies_; }
  bool DependenciesBuilt() const { return built_; }
  // 0 not visited (or on a cycle found), 1 on the search path, 2 done without a cycle.
  std::uint8_t State() const { return state_; }

 private:
  friend class TFormulaAnalyser;
  d_Object* owner_;
  TOID targetId_;
  TOID expressionId_;
  d_Object* target_ = nullptr;
  TExpression* expression_ = nullptr;
  Owned<d_Object> loadedTarget_;
  std::vector<std::int32_t> dependencies_;
  bool built_ = false;
  std::uint8_t state_ = NotVisited;
};

class TFormulaAnalyser {
 public:
  TFormulaAnalyser() = default;
  TFormulaAnalyser(const TFormulaAnalyser&) = delete;
  TFormulaAnalyser& operator=(const TFormulaAnalyser&) = delete;

  // Appends a formula; the owner is borrowed and must outlive the analyser.
  void AddFormula(d_Object* owner, TOID targetId, TOID expressionId);
  // Appends the formula of an object that gives itself its value (a variable's initial value): the
  // object is owner and target at once, borrowed, and not loaded again; so is the expression when
  // given (the tree stored at expressionId, loaded in the target's base; it must outlive the
  // analyser).
  void AddOwnFormula(d_Object* target, TOID expressionId, TExpression* expression = nullptr);
  // Room for count more formulas, so that adding them grows the list once.
  void Reserve(std::size_t count);

  // True when no formula depends on itself, directly or through others. On false, path holds the
  // owners of the cycle found: the owner where the cycle closed, then the owners back along the
  // search path up to the formula where the search began (the cycle's members in reverse order of
  // dependency, then the formulas that led to it). The path is cleared first.
  //
  // Formulas are searched in the order they were added, dependencies in ascending order; a formula
  // whose dependencies were built by an earlier analysis keeps them.
  bool Analyse(std::vector<d_Object*>& path);
  bool LastResult() const { return lastResult_; }

  std::int32_t Count() const { return static_cast<std::int32_t>(formulas_.size()); }
  // Valid until the next formula is added.
  const TFormula& Formula(std::int32_t index) const { return formulas_[static_cast<std::size_t>(index)]; }
  // The number of user functions and procedures whose bodies the last analysis walked.
  std::size_t FunctionsWalked() const { return functionsWalked_; }

 private:
  void BuildDependencies();
  bool FindCycle(std::int32_t start, std::vector<d_Object*>& path);

  // By value: a class check adds one formula per initial value, each a heap block of its own
  // otherwise.
  std::vector<TFormula> formulas_;
  bool lastResult_ = true;
  std::size_t functionsWalked_ = 0;
};

// The variables used by a stored expression or a stored statement list, each once, in the order
// they first appear: plain and indexed references, CASE selectors, and, through the bodies of the
// user functions and procedures called (each body walked once), the variables those use. Procedure-call arguments, EXIT WHEN conditions and SEND arguments
// count too. Qualified names, iteration literals, literals and derivatives give none. The objects
// are loaded by id from the expression's (the list's) base; the caller owns them.
std::vector<Owned<d_Object>> CollectExpressionVars(TExpression* expression);
std::vector<Owned<d_Object>> CollectStatementVars(d_List* statements);

}  // namespace tq
