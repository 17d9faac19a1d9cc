#pragma once
// The stored type of a model variable, an expression result or a formal parameter when the value
// type alone does not say enough: the literals of an enumeration, the sizes of a vector or matrix
// (constants or size expressions), the parameter types of a signal. Stored as a binary memo of
// subtype 6 whose data is an array of 32-bit little-endian integers:
//   0        the value type
//   1        the id of a stored long string holding the name, or the null id
//   2..1+n   enumerations and signals: the ids of the n members in list order
//   2, 3     vectors and matrices: rows and columns (> 0 a count, < 0 minus the id of a stored size
//            expression, 0 open)
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <tq/base/exceptions.h>
#include <tq/base/kinds.h>
#include <tq/base/object.h>
#include <tq/lang/exptype.h>
#include <tq/lang/value.h>

namespace tq {

class d_AMemo;

// A stored type definition that cannot be read.
class TDefException : public Exception {
 public:
  using Exception::Exception;
};

// The integers of a stored record, decoded; raises TDefException for a record that cannot be one.
struct TTypeDefRecord {
  TExpType type = nullET;
  TOID nameId = NullOid;
  std::vector<TOID> members;        // enumerations and signals
  std::int32_t rows = 0, cols = 0;  // vectors and matrices

  std::vector<std::uint8_t> Encode() const;
  // id names the record in the messages.
  static TTypeDefRecord Decode(const std::uint8_t* data, std::size_t size, TOID id);
};

class TTypeDef : public d_Object {
  TQ_STORED_CLASS(TTypeDef)
 public:
  explicit TTypeDef(d_Database* db) : d_Object(db) {}

  // Nothing for nil or while an owner holds the definition; otherwise the persistent release.
  static void Release(TTypeDef* typeDef);
  // A new definition read from a binary memo of subtype 6 in the memo's base; nothing when the memo
  // is nil, of another subtype, empty or unreadable. The caller releases it.
  static TTypeDef* CreateFromMemo(d_AMemo* memo);

  TExpType GetExpType() const { return type_; }
  void SetExpType(TExpType type) { type_ = type; }
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  d_Object* Owner() const { return owner_; }
  void SetOwner(d_Object* owner) { owner_ = owner; }

  // The stored counts: > 0 a constant, < 0 minus the id of a stored size expression, 0 open.
  std::int32_t Rows() const { return rows_; }
  std::int32_t Cols() const { return cols_; }
  void SetRows(std::int32_t rows) { rows_ = rows; }
  void SetCols(std::int32_t cols) { cols_ = cols; }
  // Size expressions (the definition takes them over); a declaration sets them before the type is
  // stored, with the count 0.
  d_Object* RowsExpr() const { return rowsExpr_; }
  d_Object* ColsExpr() const { return colsExpr_; }
  void SetRowsExpr(d_Object* expression);
  void SetColsExpr(d_Object* expression);

  // The members: literals of an enumeration or parameter types of a signal; the definition takes
  // them over.
  const std::vector<d_Object*>& Members() const { return members_; }
  void AddMember(d_Object* member) { members_.push_back(member); }
  void ClearMembers();

  // The size: a stored expression not loaded yet is loaded; an expression present gives its value
  // (0 when it has none); else the count.
  std::int32_t GetRows();
  std::int32_t GetCols();
  // As GetRows, but 0 for a stored size expression, which is never loaded here.
  std::int32_t GetKnownRows();
  // The columns as GetCols gives them, a stored size expression included: callers test the
  // columns against 1 (vector or matrix) and compare two ends' results with each other.
  std::int32_t GetKnownCols() { return GetCols(); }
  bool HasRows() const { return rows_ != 0; }
  bool HasCols() const { return cols_ != 0; }
  bool IsSizeOpen() const { return rows_ == 0 || cols_ == 0; }
  std::string GetRowsText();
  std::string GetColsText();
  // "[rows,cols]" / "[rows]", or empty when a part is empty.
  std::string GetMatrixSizeText();
  std::string GetVectorSizeText();
  // Both counts, for a matrix only.
  void SetMatrixSize(std::int32_t rows, std::int32_t cols);

  // The persistent protocol.
  void Clear() override;
  void CopyTo(d_Object* target) override;
  void Load() override;
  void Update() override;
  void Insert() override;
  void Delete() override;
  std::uint8_t ObjKind() override { return kinds::BinaryMemo; }
  std::uint8_t ObjClassIndex() override { return 0; }

  // Reading and writing the record of a memo.
  void ReadFrom(d_AMemo& memo);
  void WriteTo(d_AMemo& memo);

 protected:
  ~TTypeDef() override;

 private:
  std::int32_t SizeOf(std::int32_t count, d_Object*& expression);
  std::string SizeText(std::int32_t count, d_Object*& expression);
  void FreeParts() noexcept;

  TExpType type_ = nullET;
  std::int32_t rows_ = 0, cols_ = 0;
  d_Object* rowsExpr_ = nullptr;
  d_Object* colsExpr_ = nullptr;
  std::vector<d_Object*> members_;
  std::string name_;
  d_Object* owner_ = nullptr;
};

}  // namespace tq
