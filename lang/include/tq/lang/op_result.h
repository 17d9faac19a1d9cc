#pragma once
// The operator node: one arithmetic, comparison or logical operator over one or two operand nodes,
// with the result-type rules the parser, the call node and the conditional share, the evaluation
// rules and the text with the fewest parentheses that keep the parser's reading.
//
// Operator nodes chain without limit (a million-term sum, parentheses nested as deep as the text
// goes), so none of their operations recurses along a chain: evaluation, checks, types, text, copies,
// clones, storing, loading, deleting and release walk operator subtrees over explicit stacks (only the
// other operands, which nest no deeper than the parser allows, recurse). Evaluation recurses up to a
// small bounded depth for speed and continues in its loop below that.
#include <cstdint>
#include <string>

#include <tq/lang/experror.h>
#include <tq/lang/expression.h>

namespace tq {

// Operator codes (stored in the node's record: never change them).
namespace op {
inline constexpr std::uint8_t Mul = 4, Add = 5, Sub = 6, Div = 7, Pow = 8, Less = 9, Equal = 10, Greater = 11,
                              NotEqual = 12, GreaterEq = 13, LessEq = 14, And = 15, Or = 16, Not = 17, Transp = 21,
                              IntDiv = 22, Mod = 23;
// Codes that name no operator: a node carrying one has no result type, no value and the text "?"
// between its operands; the priorities still rank them.
inline constexpr std::uint8_t Unnamed18 = 18, Unnamed19 = 19, Unnamed20 = 20;
// A comparison (codes 9 to 14).
constexpr bool IsComparison(int code) { return code >= Less && code <= LessEq; }
}  // namespace op

// The parser's other element kinds, ranked by OperatorPriority beside the operator codes.
namespace ek {
inline constexpr int None = 0, Operand = 1, LParen = 2, RParen = 3, End = 24;
}  // namespace ek

// The priority of an operator code or parser element kind (a higher number binds tighter): "/",
// div and mod (9) bind tighter than "*" (8), as the parser reads them.
int OperatorPriority(int code);

// The rank of an integer type in results: nullET 0, byteET 1, shortET 2, integerET and intET 3,
// every other type -1 (the word types and int64ET have none).
int IntegerRank(TExpType t);
// nullET when either rank is negative; integerET when a's rank is 0; else the type of higher rank
// (b on equal ranks).
TExpType IntegerResultType(TExpType a, TExpType b);
// nullET unless a is numeric or nullET and b numeric; floatET when both are floatET; else doubleET.
TExpType RealResultType(TExpType a, TExpType b);

// A division by zero in evaluation (integer and real alike): evaluation never gives inf for it.
class EDivByZero : public Exception {
 public:
  EDivByZero() : Exception("Division by zero") {}
};

// One operand as the parser knows it while it builds a tree: its node (nullptr for the missing left
// operand of a unary operator), its type and its type definition (not owned; nullptr for scalars).
struct TOperand {
  TExpression* node = nullptr;
  TExpType type = nullET;
  TTypeDef* def = nullptr;
};

// Node types are computed once per scope: while one is open, the operator nodes keep the type they
// inferred for the current context and answer it again without re-inferring their subtrees. Check
// opens one, so checking a chain of n operators costs O(n). Open one around several checks of trees
// that do not change meanwhile.
class TypeMemoScope {
 public:
  TypeMemoScope();
  ~TypeMemoScope();
  TypeMemoScope(const TypeMemoScope&) = delete;
  TypeMemoScope& operator=(const TypeMemoScope&) = delete;
};

// An inferred result type: the type and, for vectors and matrices, the stored counts of the result's
// definition (> 0 a constant, < 0 minus the id of a stored size expression, 0 open).
struct TOpTypeInfo {
  TExpType type = nullET;
  std::int32_t rows = 0, cols = 0;
};

class TOpResult : public TExpression {
  TQ_STORED_CLASS(TOpResult)
 public:
  explicit TOpResult(d_Database* db);

  // Takes the operands (left nullptr for a unary operator); releases the old ones.
  void SetParts(std::uint8_t code, TExpression* left, TExpression* right);
  std::uint8_t Op() const { return op_; }
  TExpression* Left() const { return left_; }
  TExpression* Right() const { return right_; }

  // The result type of this node's operator over the two operands, as a new definition in this
  // node's base (the type alone for scalars). Raises messages 15 and 16 for matrix sizes that do not
  // fit; the start type (errorET, undefET, nullET) when no rule matches.
  TypeDefPtr InferType(const TOperand& left, const TOperand& right);
  // The same without making a definition: only the type.
  TExpType InferExpType(const TOperand& left, const TOperand& right);

  ValuePtr Evaluate() override;
  void EvaluateInto(TEvalValue& out) override;
  bool RefersTo(d_Object* object) override;
  TExpression* CloneStored() override;
  TExpType GetExpType() override;
  TypeDefPtr GetTypeDef() override;
  // The inferred type, with a definition made for a matrix type only: an operator's definition holds
  // no more than its type and size, and a type check asks every expression's.
  TExpType CheckedType(TypeDefPtr& def) override;
  bool Check() override;
  bool IsConstant() override;
  void CollectDerivatives(TtqExpList& list) override;
  TExpression* Replace(TExpression* a, TExpression* b) override;
  void CollectVars(TtqExpList& list) override;
  std::uint8_t NodeKind() const override { return nkOpResult; }
  std::string AsText() override;
  void Clear() override;
  void CopyTo(d_Object* target) override;
  void Load() override;
  void Update() override;
  void Insert() override;
  void Delete() override;

 protected:
  ~TOpResult() override;

 private:
  // EvaluateInto over an explicit stack (for operator trees nested past the recursion limit).
  void EvaluateLoop(TEvalValue& out);
  // Reads this node's own record (the operand ids into ids); false when there is none.
  bool LoadOwn(TOID ids[2]);
  // The inferred type of this node, from the memo while a TypeMemoScope is open.
  TOpTypeInfo Inferred();
  // Infers from the operands (their memo where present) and keeps the result while a scope is open.
  TOpTypeInfo InferOwn(const void* context);
  TOpTypeInfo Infer(const TOperand& left, const TOperand& right);
  TypeDefPtr MakeDef(const TOpTypeInfo& info);

  std::uint8_t op_ = 0;
  TExpression* left_ = nullptr;
  TExpression* right_ = nullptr;
  // The memo of Inferred.
  TOpTypeInfo memo_;
  std::uint64_t memoEpoch_ = 0;
  const void* memoContext_ = nullptr;
};

}  // namespace tq
