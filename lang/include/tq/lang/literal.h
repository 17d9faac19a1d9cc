#pragma once
// Literal nodes (a number, boolean, string, character, date or enumeration member as written) and
// matrix literals written element by element in square brackets.
#include <cstdint>
#include <string>
#include <vector>

#include <tq/lang/expression.h>

namespace tq {

class TLiteral : public TExpression {
  TQ_STORED_CLASS(TLiteral)
 public:
  explicit TLiteral(d_Database* db);

  // Sets type and text ("01.01.1900" for an empty date or date-time); unless the type is nullET the
  // value is built at once and cached; TExpError "Неверный литерал \"<text>\"" when it does not read.
  // The ordinal stays.
  virtual void SetLiteral(TExpType type, const std::string& text);
  // The type of an integer constant (decimal or "$" hex): byteET 0..255, shortET -32768..32767, intET
  // to +-2147483646, realET for -2147483648, -2147483647 and 2147483647, nullET otherwise.
  static TExpType ClassifyInteger(const std::string& text);

  TExpType ExpType() const { return type_; }
  const std::string& Text() const { return text_; }
  std::int32_t Ordinal() const { return ordinal_; }
  void SetOrdinal(std::int32_t ordinal) { ordinal_ = ordinal; }
  // The cached value itself (nullptr when the text does not read): parents read a literal child
  // through it without a copy.
  const TtqValue* CachedValue() { return Cached(); }

  ValuePtr Evaluate() override;
  void EvaluateInto(TEvalValue& out) override;
  TExpType GetExpType() override { return type_; }
  bool IsConstant() override { return true; }
  bool Check() override;
  TExpression* CloneStored() override;
  std::uint8_t NodeKind() const override { return nkLiteral; }
  std::string AsText() override;
  void Clear() override;
  void CopyTo(d_Object* target) override;
  void Load() override;
  void Update() override;
  void Insert() override;
  void Delete() override;

 private:
  // The value of the text, or nullptr; builds the cache on first use.
  const TtqValue* Cached();
  std::string Record() const;

  TExpType type_ = nullET;
  std::string text_;
  std::int32_t ordinal_ = -1;
  ValuePtr cached_;
  bool cacheTried_ = false;
  // Made with the cache: the value as a number in place (Real or Int), else Boxed.
  TEvalValue::Kind number_ = TEvalValue::Kind::Boxed;
  std::int32_t int_ = 0;
  double real_ = 0;
};

class TMatrix : public TExpression {
  TQ_STORED_CLASS(TMatrix)
 public:
  explicit TMatrix(d_Database* db);

  // Takes the element nodes row by row (rows[i][j]); releases the old ones and sets the definition's
  // sizes and type (vectorET for one column, else matrixET).
  void SetElements(std::int32_t rows, std::int32_t cols, const std::vector<std::vector<TExpression*>>& elements);
  std::int32_t GetRowCount() const { return rows_; }
  std::int32_t GetColCount() const { return cols_; }
  // The element node, both from 1; nullptr outside.
  TExpression* GetElement(std::int32_t row, std::int32_t col) const;
  void FreeElements();
  // The owned type definition.
  TTypeDef* TypeDef() const { return typeDef_; }

  ValuePtr Evaluate() override;
  TExpType GetExpType() override { return cols_ == 1 ? vectorET : matrixET; }
  TypeDefPtr GetTypeDef() override;
  bool Check() override;
  bool IsConstant() override;
  bool RefersTo(d_Object* object) override;
  void CollectDerivatives(TtqExpList& list) override;
  void CollectVars(TtqExpList& list) override;
  TExpression* Replace(TExpression* a, TExpression* b) override;
  TExpression* CloneStored() override;
  std::uint8_t NodeKind() const override { return nkMatrix; }
  std::string AsText() override;
  void CopyTo(d_Object* target) override;
  void Load() override;
  void Update() override;
  void Insert() override;
  // Deletes the element nodes and the type definition with the record.
  void Delete() override;

 protected:
  ~TMatrix() override;

 private:
  [[noreturn]] static void RaiseElement(std::int32_t i, std::int32_t j, const std::string& message);
  void RequireElements() const;
  std::vector<std::uint8_t> Record() const;

  TTypeDef* typeDef_ = nullptr;
  std::int32_t rows_ = 0, cols_ = 0;
  std::vector<TExpression*> elements_;  // row by row
};

}  // namespace tq
