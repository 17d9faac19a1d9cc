#pragma once
// The analysis of the equation system of a continuous class: every derivative is replaced by an alias
// variable linked to its variable by auxiliary equations, the unknowns are chosen (the declared list,
// fixed fallback rules, or the person through a chooser), the system must be square, and one unknown
// is assigned to each equation: the lexicographically first structurally regular assignment in the
// order of the equations and of the variables within each. Auxiliary equations that end up solved
// for their alias instead of the state are counted: each means a differentiation.
//
// The analysis runs under the current name context, which the caller pushes (the class's scope);
// every variable kind comes from TAnyVarRef::GetVarKind through it. Nothing is read from or written
// to the base: the nodes the analysis makes are transient.
//
// Ownership: the set takes over the two sides of every equation added (they are rewritten in place:
// derivatives become alias references) and releases them with itself; everything it makes (alias
// variables, their references, the derivative nodes of the auxiliary equations, the references of
// declared unknowns) lives exactly as long as the set. Nodes held by several owners at once are
// shared and counted (d_Object::SetShared, AddRef).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/container/small_vector.hpp>

#include <tq/base/object.h>
#include <tq/base/small_blocks.h>
#include <tq/lang/derivative.h>
#include <tq/lang/expression.h>
#include <tq/lang/varref.h>

namespace tq {

class d_Database;
class IUserPrompts;
class TQuaVar;
namespace eqkey {
class RefIndex;
}

// A name context that knows the ports of the component instances of its class: the analysis asks it
// whether a qualified name stands for an instance's input. Such an input (a.u) is to be determined
// by the enclosing class, so it is a candidate unknown there although the context calls it known.
class IInstanceInputs {
 public:
  virtual ~IInstanceInputs() = default;
  virtual bool IsInstanceInput(TQuaVar* name) = 0;
};

// The kind of a reference as the analysis uses it: TAnyVarRef::GetVarKind, except that a qualified
// reference to an instance input is an ordinary variable (1; 5 under a derivative).
int EquationVarKind(TAnyVarRef* ref);

// Offers the candidates and the preselected unknowns, wants count of them; may move entries between
// the two lists; true when a choice was confirmed (the preselected list then holds it).
using TUnknownsChooser = std::function<bool(TtqExpList& candidates, TtqExpList& chosen, std::int32_t count)>;
// A chooser that asks through the prompts port (which must outlive it).
TUnknownsChooser PromptsChooser(IUserPrompts& prompts);

class TtqEquation {
 public:
  // Takes over both sides.
  TtqEquation(Owned<TExpression> left, Owned<TExpression> right);
  virtual ~TtqEquation();
  TtqEquation(const TtqEquation&) = delete;
  TtqEquation& operator=(const TtqEquation&) = delete;
  // Made and freed by the dozen with every analysis: kept in the thread's small blocks.
  TQ_IN_SMALL_BLOCKS

  TExpression* Left() const { return left_; }
  TExpression* Right() const { return right_; }
  // Index into the set's variables; -1 until the matching assigns one.
  std::int32_t AssignedUnknown() const { return assigned_; }
  // After the square check: the indexes into the set's variables, in incidence order.
  std::vector<std::int32_t> Incidence() const { return {incidence_.begin(), incidence_.end()}; }
  virtual bool IsAuxiliary() const { return false; }

  // left text, " = ", right text, ";".
  std::string GetText() const;

  // The two sides fit as the two sides of one equation: the left accepts the right's type and type
  // definition, or either is the literal 0, or both are numeric, or both are vectors or matrices and
  // one of their definitions has an open size.
  static bool TypesMatch(TExpression* left, TExpression* right);

 protected:
  // Holds both sides as they are (each already counted for this equation).
  struct HeldSides {};
  TtqEquation(HeldSides, TExpression* left, TExpression* right);

 private:
  friend class TtqEquationsSet;
  TExpression* left_ = nullptr;
  TExpression* right_ = nullptr;
  std::int32_t assigned_ = -1;
  // An equation names a few variables: its list is kept in place, not on the heap.
  boost::container::small_vector<std::int32_t, 4> incidence_;
};

// The first derivative of chain member k (the variable for k = 0, else its alias of order k) equals
// the alias of order k + 1.
class TtqAuxEquation : public TtqEquation {
 public:
  // The equation takes over the holds of its sides.
  TtqAuxEquation(Shared<TExpression> left, Shared<TExpression> right)
      : TtqEquation(HeldSides{}, left.release(), right.release()) {}
  bool IsAuxiliary() const override { return true; }
  // Solved for its right-hand alias instead of the differentiated variable: the sides are swapped.
  bool Differentiated() const { return differentiated_; }

 private:
  friend class TtqEquationsSet;
  bool differentiated_ = false;
  // The variable under the derivative of the left side as built (before any swap).
  TAnyVarRef* differentiatedVar_ = nullptr;
};

// One differentiated variable: its reference and, per order 1..k, the first derivative met (or one
// made for a missing order) and the reference to the alias of that order (index 0 stays empty).
// Nearly every chain is of the first order: its lists (index 0 and order 1) are kept in place, not on
// the heap.
struct TDerivN {
  TAnyVarRef* variable = nullptr;
  boost::container::small_vector<TDerivative*, 2> derivatives;
  boost::container::small_vector<TVarRef*, 2> aliases;
  std::int32_t HighestOrder() const { return static_cast<std::int32_t>(derivatives.size()) - 1; }
};

class TtqEquationsSet {
 public:
  // Orders beyond this are refused ("Неверное задание производной"): stored derivatives keep their
  // order in one byte, and each order costs an alias and an equation.
  static constexpr std::int32_t MaxDerivativeOrder = 255;

  enum class Matcher { LexFirst, Backtracking };

  explicit TtqEquationsSet(d_Database* db);
  ~TtqEquationsSet();
  TtqEquationsSet(const TtqEquationsSet&) = delete;
  TtqEquationsSet& operator=(const TtqEquationsSet&) = delete;

  // Appends an equation (the set takes over both sides); returns its index.
  std::int32_t AddEquation(Owned<TExpression> left, Owned<TExpression> right);
  // Declares an unknown: a new reference to the object (a variable or another referable node, such as
  // the qualified-name node of a.u). An object already declared adds nothing; false then.
  bool AddUnknown(d_Object* object);
  // Keeps an object alive as long as the set (a declared unknown loaded for the set alone).
  void Keep(Shared<d_Object> object) { kept_.push_back(std::move(object)); }
  // Room for that many more declared unknowns, each also kept (a hint: declaring them then grows
  // nothing).
  void ReserveUnknowns(std::size_t count);
  // Room for that many more equations (a hint: adding them then grows nothing).
  void ReserveEquations(std::size_t count);

  // The whole analysis; false with Message() telling why. Runs once: later calls give the first
  // result again.
  bool Analyse();
  // Offers the variables of the system to the chooser without analysing it; true when a choice was
  // confirmed (it becomes the declared unknowns).
  bool AskUnknowns();

  // One line per equation in the current order: left, " = ", right, ";".
  std::vector<std::string> GetText() const;
  // After a successful analysis: each line of GetText prefixed by its unknown's text and ": ".
  std::vector<std::string> GetSolvedText() const;
  // The objects the declared unknowns refer to, in order (after a successful analysis: the chosen
  // unknowns other than aliases).
  std::vector<d_Object*> GetUnknownObjects() const;
  // For each chain of order k >= 2, its derivatives of orders 1..k-1, chains in order.
  std::vector<TDerivative*> GetIntermediateDerivatives() const;
  // After a successful analysis: the first equation assigned the alias of a derivative equal to this
  // one decides; true unless it is a differentiated auxiliary equation (false when none).
  bool IsDerivativeSolved(TDerivative* derivative) const;

  const std::string& Message() const { return message_; }
  void SetMessage(const std::string& text) { message_ = text; }
  std::int32_t Differentiations() const { return differentiations_; }
  void SetDifferentiations(std::int32_t n) { differentiations_ = n; }
  bool UnknownsDeclared() const { return unknownsDeclared_; }
  void SetUnknownsDeclared(bool on) { unknownsDeclared_ = on; }
  void SetChooser(TUnknownsChooser chooser) { chooser_ = std::move(chooser); }
  // The reference search replaces the fast one (for comparing the two).
  void SetMatcher(Matcher m) { matcher_ = m; }

  const std::vector<std::unique_ptr<TtqEquation>>& Equations() const { return equations_; }
  // The variables: each once, in first-occurrence order; after the choice only aliases and chosen
  // unknowns.
  const TtqExpList& Variables() const { return variables_; }
  // The declared unknowns; after a successful choice the chosen ones.
  const TtqExpList& ExplicitUnknowns() const { return explicit_; }
  const std::vector<TDerivN>& Chains() const { return chains_; }
  d_Database* Database() const { return db_; }

 private:
  void ReplaceDerivatives();
  void CollectVariables();
  bool CheckSquare();
  // The number of unknowns the choice gives; when it prunes the variables, the list before goes to
  // before.
  std::int32_t ChooseUnknowns(TtqExpList& before);
  bool MatchUnknowns();
  std::int32_t CountDifferentiations();
  // Keeps only the entries that were offered, each once.
  static void KeepOffered(TtqExpList& answer, const TtqExpList& a, const TtqExpList& b);

  d_Database* db_;
  std::string message_;
  std::vector<std::unique_ptr<TtqEquation>> equations_;
  TtqExpList variables_;
  std::vector<Owned<TDerivAliasVar>> aliasVars_;
  std::int32_t differentiations_ = 0;
  TUnknownsChooser chooser_;
  TtqExpList explicit_;
  bool unknownsDeclared_ = false;
  std::vector<TDerivN> chains_;
  Matcher matcher_ = Matcher::LexFirst;
  // Every node the set holds a count on (released with the set, after the equations).
  std::vector<Shared<d_Object>> held_;
  // The references made for declared unknowns.
  std::vector<Owned<TVarRef>> unknownRefs_;
  // The identity and kind of each variable, and the index of each identity met (-1 for known
  // variables), kept from the collection for the choice.
  struct Collected;
  std::unique_ptr<Collected> collected_;
  // Where each variable went when the choice pruned them.
  std::vector<std::int32_t> newIndex_;
  // The identities of the declared unknowns while they are being declared (see AddUnknown).
  std::unique_ptr<eqkey::RefIndex> declaredKeys_;
  // The answers of IsDerivativeSolved, made at its first call after the analysis.
  mutable std::unique_ptr<eqkey::RefIndex> solvedDerivatives_;
  int analysed_ = 0;  // 0 not yet, 1 succeeded, -1 failed
  // Released after everything that may refer to them.
  std::vector<Shared<d_Object>> kept_;
};

}  // namespace tq
