#pragma once
// Stored type definitions: the type of a variable, expression result or formal parameter when the
// value type alone does not say enough (enumeration members, vector and matrix sizes given as
// constants or size expressions, signal parameters). Stored as a binary memo of subtype 6 whose data
// is an array of 32-bit integers: type, name id, then the members or rows and columns.
#include <cstdint>
#include <string>
#include <vector>

#include <tq/base/object.h>
#include <tq/lang/exptype.h>
#include <tq/lang/typeptr.h>

namespace tq {

class d_AMemo;
class TExpression;

// A stored type definition that cannot be read.
class TDefException : public Exception {
 public:
  using Exception::Exception;
};

class TTypeDef : public d_Object {
  TQ_STORED_CLASS(TTypeDef)
 public:
  explicit TTypeDef(d_Database* db);

  // Nothing for nullptr or while an owner is set; else the persistent release.
  static void Release(TTypeDef* def);
  // A new definition of type with the given counts (open sizes by default); the caller owns it.
  static TypeDefPtr Make(d_Database* db, TExpType type, std::int32_t rows = 0, std::int32_t cols = 0);

  TExpType ExpType() const { return type_; }
  void SetExpType(TExpType type) { type_ = type; }
  // The stored counts: > 0 a constant, < 0 minus the id of a stored size expression, 0 open.
  std::int32_t Rows() const { return rows_; }
  std::int32_t Cols() const { return cols_; }
  void SetRows(std::int32_t rows) { rows_ = rows; }
  void SetCols(std::int32_t cols) { cols_ = cols; }
  // Size expressions (owned). Setting one releases the one held before.
  TExpression* RowsExpr() const { return rowsExpr_; }
  TExpression* ColsExpr() const { return colsExpr_; }
  void SetRowsExpr(TExpression* e);
  void SetColsExpr(TExpression* e);
  // Members (owned): TLiteral nodes of an enumeration or TTypeDef parameters of a signal.
  const std::vector<d_Object*>& Members() const { return members_; }
  void AddMember(d_Object* member) { members_.push_back(member); }
  void FreeMembers();
  const std::string& Name() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  d_Object* Owner() const { return owner_; }
  void SetOwner(d_Object* owner) { owner_ = owner; }

  // The value of a size expression (loaded when missing), else the count.
  std::int32_t GetRows();
  std::int32_t GetCols();
  // 0 for a stored size expression; the value of one set in memory; else the count. Nothing loaded.
  std::int32_t GetKnownRows();
  // Loads and evaluates a stored columns expression like GetCols.
  std::int32_t GetKnownCols() { return GetCols(); }
  bool HasRows() const { return rows_ != 0; }
  bool HasCols() const { return cols_ != 0; }
  bool IsSizeOpen() const { return rows_ == 0 || cols_ == 0; }
  std::string GetRowsText();
  std::string GetColsText();
  std::string GetMatrixSizeText();
  std::string GetVectorSizeText();
  // Only for matrixET.
  void SetMatrixSize(std::int32_t rows, std::int32_t cols);

  // A new definition read from a memo of subtype 6 in the memo's base; nullptr when it is none.
  static TTypeDef* CreateFromMemo(d_AMemo* memo);

  void Clear() override;
  void CopyTo(d_Object* target) override;
  void Load() override;
  void Update() override;
  void Insert() override;
  void Delete() override;
  std::uint8_t ObjKind() override { return 15; }
  std::uint8_t ObjClassIndex() override { return 0; }

 protected:
  ~TTypeDef() override;

 private:
  void ReadFrom(d_AMemo& memo);
  void WriteInto(d_AMemo& memo);
  std::int32_t SizeOf(std::int32_t count, TExpression*& expr);
  std::string SizeText(std::int32_t count, TExpression*& expr);

  TExpType type_ = nullET;
  std::int32_t rows_ = 0, cols_ = 0;
  TExpression* rowsExpr_ = nullptr;
  TExpression* colsExpr_ = nullptr;
  std::vector<d_Object*> members_;
  std::string name_;
  d_Object* owner_ = nullptr;
};

}  // namespace tq
