#pragma once
// The iterative literal: a vector or matrix built from an element expression over one or two integer
// ranges, [ for i in 1..n | i*2 ] or [ for i in 1..3, j in 1..2 | i*j ]. Its size follows the upper
// bounds; positions below a lower bound hold 0.
#include <cstdint>
#include <string>

#include <tq/lang/expression.h>
#include <tq/lang/varprocessor.h>

namespace tq {

class TIteration : public TExpression {
  TQ_STORED_CLASS(TIteration)
 public:
  explicit TIteration(d_Database* db);

  // Takes the parts (param2, low2 and high2 nullptr for a vector); releases the old ones.
  void SetParts(TIterParam* param1, TExpression* low1, TExpression* high1, TIterParam* param2, TExpression* low2,
                TExpression* high2, TExpression* body);
  TIterParam* Param1() const { return param1_; }
  TIterParam* Param2() const { return param2_; }
  TExpression* Low1() const { return low1_; }
  TExpression* High1() const { return high1_; }
  TExpression* Low2() const { return low2_; }
  TExpression* High2() const { return high2_; }
  TExpression* Body() const { return body_; }

  ValuePtr Evaluate() override;
  TExpression* CloneStored() override;
  TExpType GetExpType() override;
  TypeDefPtr GetTypeDef() override;
  bool Check() override;
  bool IsConstant() override;
  void CollectDerivatives(TtqExpList& list) override;
  TExpression* Replace(TExpression* a, TExpression* b) override;
  void CollectVars(TtqExpList& list) override;
  std::uint8_t NodeKind() const override { return nkIteration; }
  std::string AsText() override;
  void Clear() override;
  void CopyTo(d_Object* target) override;
  void Load() override;
  void Update() override;
  void Insert() override;
  void Delete() override;

 protected:
  ~TIteration() override;

 private:
  void FreeParts();
  void Record(std::uint8_t* rec) const;

  TIterParam* param1_ = nullptr;
  TIterParam* param2_ = nullptr;
  TExpression* low1_ = nullptr;
  TExpression* high1_ = nullptr;
  TExpression* low2_ = nullptr;
  TExpression* high2_ = nullptr;
  TExpression* body_ = nullptr;
};

// While an iterative literal copies its body, the references to its parameters are turned to the
// copy's own parameters: the copy's parameter for a source parameter (given by object, or by id for
// a reference that holds only the id), or nullptr outside such a copy.
TIterParam* CopiedIterParam(const d_Object* source, TOID sourceId);

}  // namespace tq
