#pragma once
// The call of a predefined function (by code) or of a user function of the project (by object). The
// node asks the current name context for the result type, the formal parameters, the value and the
// function's name; it owns its argument nodes and stores them in a list of its own.
#include <cstdint>
#include <vector>

#include <tq/lang/expression.h>

namespace tq {

class TFunCall : public TExpression {
  TQ_STORED_CLASS(TFunCall)
 public:
  explicit TFunCall(d_Database* db);

  // Sets the code (0 for a user function), the function (held, not owned; nullptr for a predefined
  // one) and takes over the argument nodes (their references pass to the node); then CheckSizeArgs.
  void SetCall(std::int32_t code, d_Object* function, TArgList args);
  // SIZE only: a vector takes no dimension (message 7); a matrix of known rows and more than one
  // column needs one (message 6).
  void CheckSizeArgs();
  // The algebraic-loop finder asks it before walking the arguments.
  bool CallDerivHook() { return false; }

  std::int32_t FunCode() const { return funCode_; }
  d_Object* Function() const { return function_; }
  TOID FunctionOid() const { return functionOid_; }
  const TArgList& Args() const { return args_; }
  TOID ArgListOid() const { return argListOid_; }

  ValuePtr Evaluate() override;
  // A scalar function of one real argument in place (PredefRealBodyOf), any other call boxed.
  void EvaluateInto(TEvalValue& out) override;
  TExpType GetExpType() override;
  TypeDefPtr GetTypeDef() override;
  bool Check() override;
  bool IsConstant() override;
  bool RefersTo(d_Object* object) override;
  void CollectDerivatives(TtqExpList& list) override;
  void CollectVars(TtqExpList& list) override;
  TExpression* Replace(TExpression* a, TExpression* b) override;
  std::string AsText() override;
  void CopyTo(d_Object* target) override;
  TExpression* CloneStored() override;
  std::uint8_t NodeKind() const override { return nkFunCall; }

  void Load() override;
  void Update() override;
  void Insert() override;
  // Deletes the record with the arguments, their stored list and the independent variable of a
  // numerical method, which all belong to the call.
  void Delete() override;

  // The stored record: code, user function id, argument list id (12 bytes).
  struct Record {
    std::int32_t code = 0;
    TOID function = NullOid;
    TOID argList = NullOid;
  };
  // Fills the record before it is written: stores the arguments that have no id and the argument list
  // (kept when it still holds the arguments in order, else emptied and refilled).
  Record PackRecord();
  // The fixed-record protocol of the base stays visible beside it.
  using TExpression::PackRecord;

 protected:
  ~TFunCall() override;

 private:
  void ReleaseArgs();
  // Holds the function with a reference of its own / takes over the caller's reference.
  void HoldFunction(d_Object* function);
  void AdoptFunction(d_Object* function);
  void UpdateDerivFlag();
  // The stored independent variables the call owns (each once).
  std::vector<d_Object*> IndependentVars() const;
  // Deletes the stored argument list's header and nodes, not its elements.
  void DropStoredList(bool quiet);

  std::int32_t funCode_ = 0;
  d_Object* function_ = nullptr;
  TOID functionOid_ = NullOid;
  TArgList args_;
  TOID argListOid_ = NullOid;
};

}  // namespace tq
