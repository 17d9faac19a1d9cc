#pragma once
// Run-time values of the expression language: scalars in a tagged variant, references to stored
// objects, enumeration values and matrices of reals, with their texts and the matrix arithmetic of
// the operators. Values belong to whoever receives them.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <tq/base/exceptions.h>
#include <tq/base/oid.h>
#include <tq/base/variant.h>
#include <tq/lang/ambient.h>
#include <tq/lang/exptype.h>

namespace tq {

class d_Object;

// A date-time: days since 30.12.1899, the time of day as fraction. Its own type, so a date is never
// taken for a double.
struct Date {
  double days = 0;
  bool operator==(const Date&) const = default;
};

// A matrix of doubles with index ranges from 1, stored column by column (first index fastest). A
// vector is a matrix of one column.
class TMatrixData {
 public:
  TMatrixData() = default;
  TMatrixData(std::int32_t rows, std::int32_t cols);  // zeros; a negative count raises
  std::int32_t Rows() const { return rows_; }
  std::int32_t Cols() const { return cols_; }
  // Element (i, j), 1-based; an index outside raises.
  double At(std::int32_t i, std::int32_t j) const { return data_[Index(i, j)]; }
  double& At(std::int32_t i, std::int32_t j) { return data_[Index(i, j)]; }
  const std::vector<double>& Data() const { return data_; }
  bool operator==(const TMatrixData&) const = default;

 private:
  std::size_t Index(std::int32_t i, std::int32_t j) const;
  std::int32_t rows_ = 0, cols_ = 0;
  std::vector<double> data_;
};

// Matrices are shared between values and never changed once shared: a change makes a new one.
using MatrixPtr = std::shared_ptr<const TMatrixData>;

using TValueVariant =
    std::variant<std::monostate, std::int16_t, std::int32_t, std::int8_t, std::uint16_t, std::uint32_t, std::int64_t,
                 float, double, Date, bool, std::uint8_t, std::string, MatrixPtr>;

// The conversion error of the platform: a value that cannot be converted to the type asked for.
using EConvertError = ConvertError;

class TtqValue {
 public:
  TtqValue() = default;
  explicit TtqValue(TValueVariant value) : value_(std::move(value)) {}
  virtual ~TtqValue() = default;

  static std::unique_ptr<TtqValue> Create(TValueVariant value);
  // Stands for an object (not owned) and holds no value.
  static std::unique_ptr<TtqValue> CreateObj(d_Object* object);

  virtual std::string ToString() const;
  virtual TExpType ValType() const;
  virtual bool IsCompatible(const TtqValue& other) const;
  virtual int DataSize() const;
  virtual void PutVariant(const TValueVariant& value);
  virtual TValueVariant GetVariant() const { return value_; }
  virtual std::unique_ptr<TtqValue> Clone() const { return std::make_unique<TtqValue>(*this); }

  const TValueVariant& Value() const { return value_; }
  bool IsEmpty() const { return std::holds_alternative<std::monostate>(value_); }
  d_Object* Object() const { return object_; }

  // A value from literal text, or nothing: reals ("." separator, exponent allowed) give nothing when
  // the text is no number; integers raise EConvertError when malformed; Booleans are true for "TRUE"
  // in any case; enumerations and strings hold the text; a char the first character; dates the date
  // read from "dd.mm.yyyy" (EConvertError when it is none); every other type nothing.
  static std::unique_ptr<TtqValue> FromText(std::string_view text, TExpType type);

  // The class-wide format of reals in ToString (default general format 2 = fixed, 8 significant
  // digits, 3 decimals). Change it through FloatFormatScope.
  static void SetFloatFormat(int format, int precision, int digits);
  static int GetFloatFormat();
  static int GetFloatPrecision();
  static int GetFloatDigits();
  // A real in the class-wide format.
  static std::string FloatText(double v);

 protected:
  TValueVariant value_;
  d_Object* object_ = nullptr;
};

// A reference to a stored object: the value is its identifier.
class TtqDRefValue : public TtqValue {
 public:
  explicit TtqDRefValue(TOID id) : TtqValue(TValueVariant(std::uint32_t{id})) {}
  TOID Oid() const;
  std::string ToString() const override;
  TExpType ValType() const override { return integerET; }
  std::unique_ptr<TtqValue> Clone() const override { return std::make_unique<TtqDRefValue>(*this); }
};

// An enumeration value: the literal's ordinal and its name.
class TtqEnumValue : public TtqValue {
 public:
  TtqEnumValue(std::int32_t ordinal, std::string name) : TtqValue(TValueVariant(ordinal)), name_(std::move(name)) {}
  const std::string& Name() const { return name_; }
  std::int32_t Ordinal() const;
  std::string ToString() const override { return name_; }
  TExpType ValType() const override { return enumET; }
  std::unique_ptr<TtqValue> Clone() const override { return std::make_unique<TtqEnumValue>(*this); }

 private:
  std::string name_;
};

class TtqMatrixValue : public TtqValue {
 public:
  TtqMatrixValue();  // 0 x 0
  // An empty variant makes a 0 x 0 matrix; a matrix is taken over; anything else raises EConvertError.
  explicit TtqMatrixValue(const TValueVariant& value);
  explicit TtqMatrixValue(TMatrixData data);

  std::int32_t Rows() const { return matrix_->Rows(); }
  std::int32_t Cols() const { return matrix_->Cols(); }
  const TMatrixData& Matrix() const { return *matrix_; }
  const MatrixPtr& Shared() const { return matrix_; }

  // "[" rows separated by "; ", elements by "," in the general format with 15 digits "]".
  std::string ToString() const override;
  TExpType ValType() const override { return matrixET; }
  bool IsCompatible(const TtqValue& other) const override;
  void PutVariant(const TValueVariant& value) override;
  TValueVariant GetVariant() const override { return matrix_; }
  std::unique_ptr<TtqValue> Clone() const override { return std::make_unique<TtqMatrixValue>(*this); }

  // Each gives a new value, or nothing when the sizes do not fit.
  static std::unique_ptr<TtqMatrixValue> Add(const TtqMatrixValue& a, const TtqMatrixValue& b);
  // Without a, the negation of b.
  static std::unique_ptr<TtqMatrixValue> Subtract(const TtqMatrixValue* a, const TtqMatrixValue& b);
  static std::unique_ptr<TtqMatrixValue> Multiply(const TtqMatrixValue& a, const TtqMatrixValue& b);
  // Every element times s (converted to a real; EConvertError when it is none).
  static std::unique_ptr<TtqMatrixValue> Scale(const TtqMatrixValue& a, const TtqValue& s);
  static std::unique_ptr<TtqMatrixValue> Transpose(const TtqMatrixValue& a);
  // Same sizes, at least one row, every pair of elements equal.
  static bool Equal(const TtqMatrixValue& a, const TtqMatrixValue& b);

 private:
  MatrixPtr matrix_;
};

// Conversions by the variant rules of the system: numbers from text with "." only, empty -> 0 / "" /
// false, a real to an integer rounds half to even and must fit 32 bits, "TRUE"/"FALSE" in any case.
// EConvertError when the value does not convert.
double VariantToDouble(const TValueVariant& v);
std::int32_t VariantToInt32(const TValueVariant& v);
bool VariantToBool(const TValueVariant& v);
std::string VariantToString(const TValueVariant& v);  // reals in the class-wide format

}  // namespace tq
