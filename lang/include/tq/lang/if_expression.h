/*
 * Declares a tree node that holds three operand nodes, condition, then and else, and overrides the
 * expression interface for evaluation, typing, copying and storage. SetParts hands the operands
 * over to the node, and the accessors lend them out without passing on a reference.
 */
#pragma once
// The conditional expression (if c then a else b).
#include <cstdint>
#include <string>

#include <tq/lang/expression.h>

namespace tq {

class TIfExpression : public TExpression {
  TQ_STORED_CLASS(TIfExpression)
 public:
  explicit TIfExpression(d_Database* db);

  // Takes the three parts; releases the old ones.
  void SetParts(TExpression* cond, TExpression* thenExp, TExpression* elseExp);
  // The pointer is borrowed: a later SetParts releases the operand, so a caller that keeps it
  // longer needs a reference of its own.
  TExpression* Cond() const { return cond_; }
  TExpression* ThenExp() const { return then_; }
  TExpression* ElseExp() const { return else_; }

  ValuePtr Evaluate() override;
  bool RefersTo(d_Object* object) override;
  TExpression* CloneStored() override;
  TExpType GetExpType() override;
  TypeDefPtr GetTypeDef() override;
  // True when both branches pass.
  bool CheckType(TExpType expected, TTypeDef* expectedDef) override;
  bool Check() override;
  bool IsConstant() override;
  void CollectDerivatives(TtqExpList& list) override;
  TExpression* Replace(TExpression* a, TExpression* b) override;
  void CollectVars(TtqExpList& list) override;
  std::uint8_t NodeKind() const override { return nkIfExpression; }
  std::string AsText() override;
  void Clear() override;
  void CopyTo(d_Object* target) override;
  void Load() override;
  void Update() override;
  void Insert() override;
  void Delete() override;

 protected:
  // Protected, so outside code can neither put a node on the stack nor delete it directly.
  ~TIfExpression() override;

 private:
  // No length is passed, so the caller's buffer must have room for the whole record.
  void Record(std::uint8_t* rec) const;

  // All three operands start as nullptr in a new node, before any parts are set.
  TExpression* cond_ = nullptr;
  TExpression* then_ = nullptr;
  TExpression* else_ = nullptr;
};

}  // namespace tq
