#pragma once
// The time derivative of a variable (x', x'' or d(x)/dt, d2(x)/dt), the transient alias variable the
// equation analysis puts in its place, and the list of nodes compared by node equality.
#include <cstdint>
#include <memory>
#include <string>

#include <tq/lang/expression.h>
#include <tq/lang/varref.h>

namespace tq {

class TDerivative : public TExpression {
  TQ_STORED_CLASS(TDerivative)
 public:
  explicit TDerivative(d_Database* db);

  // Takes the reference node (released with the derivative unless shared) and marks it as standing
  // under a derivative.
  void SetVar(TAnyVarRef* ref, std::int32_t order);
  TAnyVarRef* VarRef() const { return varRef_; }
  TOID VarRefOid() const { return varRefOid_; }
  std::int32_t Order() const { return order_; }
  bool SharedRef() const { return sharedRef_; }
  // The reference is shared with another owner and not released with the derivative.
  void SetSharedRef(bool on) { sharedRef_ = on; }

  ValuePtr Evaluate() override;
  bool RefersTo(d_Object* object) override;
  TExpression* CloneStored() override;
  TExpType GetExpType() override;
  TypeDefPtr GetTypeDef() override;
  // The reference checks and the order is 1 or 2; then the current context decides.
  bool Check() override;
  bool IsConstant() override { return false; }
  void CollectDerivatives(TtqExpList& list) override;
  void CollectVars(TtqExpList& list) override;
  bool IsEqual(d_Object* other) override;
  std::uint8_t NodeKind() const override { return nkDerivative; }
  // x'' with DerivAsPrime on, d2(x)/dt with it off; "?" without a reference.
  std::string AsText() override;
  void Clear() override;
  void CopyTo(d_Object* target) override;
  void Load() override;
  void Update() override;
  void Insert() override;
  void Delete() override;

  // 1 for "d", N for "d" and the digits of N not starting with "0", 0 for anything else.
  static std::int32_t OrderOfName(const std::string& text);
  static bool IsDerivName(const std::string& text) { return OrderOfName(text) > 0; }
  // The alias names of the equation analysis ("__dd_x"); off at start.
  static bool GetAliasText();

 protected:
  ~TDerivative() override;

 private:
  friend struct AliasTextSwitch;
  static void SetAliasText(bool on);
  void DropRef();

  TAnyVarRef* varRef_ = nullptr;
  TOID varRefOid_ = NullOid;
  std::int32_t order_ = 1;
  bool sharedRef_ = false;
};

// A transient variable that stands for a derivative in the equation analysis; never stored.
class TDerivAliasVar : public TExpression {
  TQ_STORED_CLASS(TDerivAliasVar)
 public:
  explicit TDerivAliasVar(d_Database* db) : TExpression(db) {}
  // Not owned.
  void SetDerivative(TDerivative* derivative) { derivative_ = derivative; }
  TDerivative* Derivative() const { return derivative_; }

  ValuePtr Evaluate() override;
  TExpType GetExpType() override;
  TypeDefPtr GetTypeDef() override;
  // "__" + one "d" per order + "_" + the reference's text with AliasText on; else x''.
  std::string AsText() override;
  void Update() override {}
  void Insert() override {}

 private:
  TDerivative* derivative_ = nullptr;
};

// The d-form of a derivative, read by the expression parser. ParseDForm runs with the scanner on a
// name for which IsDerivName holds and gives the derivative, or nullptr when the name is an ordinary
// identifier (the name is then the current token again); it raises TExpError (messages 30 and 31)
// for a malformed d-form.
class TScaner;
TDerivative* ParseDForm(TScaner& scanner, d_Database* db);

// The node lists of the equation analysis, searched by node equality (nil items skipped).
bool ExpListContains(const TtqExpList& list, TExpression* node);
// The index of the first item equal to the node, -1 when none.
int ExpListIndexOf(const TtqExpList& list, TExpression* node);

}  // namespace tq
