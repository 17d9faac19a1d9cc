#pragma once
// Reference nodes: a plain name (TVarRef), a qualified name a.b (TQuaVar) and an element of a vector
// or matrix variable v[i], v[i, j] (TVarIndexed). A reference never owns what it names; it asks the
// current name context for its type, value, code name and role. The referenced object is fetched
// when the node loads and released with the node; an object set by the caller is only borrowed.
#include <cstdint>
#include <string>

#include <tq/lang/expression.h>

namespace tq {

class TAnyVarRef : public TExpression {
  TQ_STORED_CLASS(TAnyVarRef)
 public:
  explicit TAnyVarRef(d_Database* db) : TExpression(db) {}

  d_Object* Target() const { return target_; }
  TOID TargetOid() const { return targetOid_; }
  std::uint8_t RoleMark() const { return roleMark_; }
  void SetRoleMark(std::uint8_t mark) { roleMark_ = mark; }

  // 4 for a derivative alias; else the context's kind k of the target (0 without a context), 5 when
  // the node stands under a derivative and k is neither 0 nor 2.
  virtual int GetVarKind();
  // Any reference naming the same target (by id when this one has an id, else by object).
  bool IsEqual(d_Object* other) override;
  void CollectVars(TtqExpList& list) override;

 protected:
  ~TAnyVarRef() override;
  // Borrows object as the target and takes its id when it is stored.
  void SetTarget(d_Object* object);
  // Takes over a fetched object (released with the node); the kept id stays.
  void TakeTarget(d_Object* object);
  void DropTarget();
  // Fetches the target stored at id (nullptr when nothing loads) and holds it.
  void FetchTarget(TOID id);
  // The id to write for the target: the object's id when one is held, else the kept id.
  TOID TargetIdToWrite();
  // The text of the target without a context: "var" + id text, or "?" for an unstored target.
  std::string TargetTextWithoutContext() const;

  d_Object* target_ = nullptr;
  TOID targetOid_ = NullOid;
  std::uint8_t roleMark_ = 0;
  bool ownsTarget_ = false;
};

class TQuaVar;

class TVarRef : public TAnyVarRef {
  TQ_STORED_CLASS(TVarRef)
 public:
  explicit TVarRef(d_Database* db) : TAnyVarRef(db) {}
  void SetVar(d_Object* object) { SetTarget(object); }

  ValuePtr Evaluate() override;
  // A number variable's value in place where the context gives it so (GetNumber).
  void EvaluateInto(TEvalValue& out) override;
  TExpType GetExpType() override;
  TypeDefPtr GetTypeDef() override;
  bool RefersTo(d_Object* object) override;
  bool Check() override;
  bool IsConstant() override;
  TExpression* CloneStored() override;
  std::uint8_t NodeKind() const override { return nkVarRef; }
  std::string AsText() override;
  void CopyTo(d_Object* target) override;
  void Load() override;
  void Update() override;
  void Insert() override;
  void Delete() override;

 private:
  TQuaVar* QuaTarget() const;
};

class TQuaVar : public TAnyVarRef {
  TQ_STORED_CLASS(TQuaVar)
 public:
  explicit TQuaVar(d_Database* db) : TAnyVarRef(db) {}
  void SetVars(d_Object* owner, d_Object* member);
  d_Object* Owner() const { return owner_; }
  TOID OwnerOid() const { return ownerOid_; }
  d_Object* Member() const { return target_; }

  ValuePtr Evaluate() override;
  TExpType GetExpType() override;
  TExpType GetOwnerType();
  TypeDefPtr GetTypeDef() override;
  bool RefersTo(d_Object* object) override;
  // True when owner and member are present; a signal owner passes only while StrictCheck is on.
  bool Check() override;
  bool IsConstant() override;
  TExpression* CloneStored() override;
  std::uint8_t NodeKind() const override { return nkQuaVar; }
  std::string AsText() override;
  void CopyTo(d_Object* target) override;
  void Load() override;
  void Update() override;
  void Insert() override;
  void Delete() override;

  static bool GetStrictCheck();

 protected:
  ~TQuaVar() override;

 private:
  friend struct StrictCheckSwitch;
  static void SetStrictCheck(bool on);
  std::uint8_t Record(std::uint8_t* buffer);
  void SetOwner(d_Object* owner, bool owned);

  d_Object* owner_ = nullptr;
  bool ownsOwner_ = false;
  TOID ownerOid_ = NullOid;
};

class TVarIndexed : public TAnyVarRef {
  TQ_STORED_CLASS(TVarIndexed)
 public:
  explicit TVarIndexed(d_Database* db) : TAnyVarRef(db) {}
  // Takes the two index nodes (index2 may be nullptr); the variable is not owned.
  void SetParts(d_Object* variable, TExpression* index1, TExpression* index2);
  TExpression* Index1() const { return index1_; }
  TExpression* Index2() const { return index2_; }

  ValuePtr Evaluate() override;
  TExpType GetExpType() override;
  bool Check() override;
  bool IsConstant() override;
  bool RefersTo(d_Object* object) override;
  TExpression* Replace(TExpression* a, TExpression* b) override;
  TExpression* CloneStored() override;
  std::uint8_t NodeKind() const override { return nkVarIndexed; }
  std::string AsText() override;
  void CopyTo(d_Object* target) override;
  void Load() override;
  void Update() override;
  void Insert() override;
  void Delete() override;

 protected:
  ~TVarIndexed() override;

 private:
  TExpression* index1_ = nullptr;
  TExpression* index2_ = nullptr;
};

}  // namespace tq
