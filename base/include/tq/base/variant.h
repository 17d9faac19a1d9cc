#pragma once
// The tagged value that carries stored values, polyline points, records and matrix values between
// the layers: empty, null, a boolean, 32- and 64-bit integers, a double, a date-time, a text or an
// array of such values. Values are copied; an array is shared and never changed after it is made,
// so a copy of a variant never sees a later change of another.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <tq/base/exceptions.h>

namespace tq {

// A text or value that does not convert to the asked type.
class ConvertError : public Exception {
 public:
  using Exception::Exception;
};
class VariantConversionError : public ConvertError {
 public:
  using ConvertError::ConvertError;
};
// An index outside the bounds of a variant array.
class VariantIndexError : public Exception {
 public:
  using Exception::Exception;
};

struct VariantEmpty {
  bool operator==(const VariantEmpty&) const = default;
};
struct VariantNull {
  bool operator==(const VariantNull&) const = default;
};
// Days since 30.12.1899, the time of day as the fraction (for negative values its absolute value).
struct DateTime {
  double value = 0.0;
  bool operator==(const DateTime&) const = default;
};

class VariantArray;

enum class VariantType { Empty, Null, Bool, Int32, Int64, Double, DateTime, String, Array };

class Variant {
 public:
  using Value = std::variant<VariantEmpty, VariantNull, bool, std::int32_t, std::int64_t, double, DateTime, std::string,
                             std::shared_ptr<const VariantArray>>;

  Variant() = default;
  Variant(VariantNull) : v_(VariantNull{}) {}
  Variant(bool b) : v_(b) {}
  Variant(std::int32_t i) : v_(i) {}
  Variant(std::int64_t i) : v_(i) {}
  Variant(double d) : v_(d) {}
  Variant(DateTime t) : v_(t) {}
  Variant(std::string s) : v_(std::move(s)) {}
  Variant(std::string_view s) : v_(std::string(s)) {}
  Variant(const char* s) : v_(std::string(s)) {}
  Variant(VariantArray a);
  Variant(std::shared_ptr<const VariantArray> a);

  static Variant Null() { return Variant(VariantNull{}); }

  VariantType Type() const { return static_cast<VariantType>(v_.index()); }
  bool IsEmpty() const { return Type() == VariantType::Empty; }
  bool IsNull() const { return Type() == VariantType::Null; }
  bool IsArray() const { return Type() == VariantType::Array; }
  bool IsNumber() const;  // an integer, a double or a date-time
  const Value& Raw() const { return v_; }

  // Conversions in the manner of the original's variant rules; a value that does not convert raises
  // VariantConversionError. Empty converts to 0, "" and false; null converts only to text ("").
  std::string AsString() const;
  std::int32_t AsInt32() const;
  std::int64_t AsInt64() const;
  double AsDouble() const;
  bool AsBool() const;
  DateTime AsDateTime() const;
  // The array; raises VariantConversionError when the variant holds none.
  const VariantArray& AsArray() const;
  std::shared_ptr<const VariantArray> ArrayPtr() const;

  // Numbers compare numerically across the integer, double and date-time types; texts exactly;
  // a text and a number are unequal; arrays element by element with equal bounds.
  friend bool operator==(const Variant& a, const Variant& b);

 private:
  Value v_;
};

// An array of variants of one or more dimensions, each with its own low and high bound (high may be
// low - 1 for an empty dimension). Items are kept row by row, the last index changing fastest.
// Every access is checked against the bounds.
class VariantArray {
 public:
  using Bounds = std::pair<int, int>;  // low, high

  VariantArray() = default;
  explicit VariantArray(std::vector<Bounds> bounds);
  // A one-dimensional array of the values, low bound 0.
  static VariantArray OfValues(std::vector<Variant> values);

  int Dimensions() const { return static_cast<int>(bounds_.size()); }
  // Bounds of a 1-based dimension; raises VariantIndexError for a dimension the array lacks.
  int Low(int dim = 1) const;
  int High(int dim = 1) const;
  std::size_t Count() const { return items_.size(); }
  const std::vector<Bounds>& GetBounds() const { return bounds_; }

  const Variant& at(int i) const;
  Variant& at(int i);
  const Variant& at(int i, int j) const;
  Variant& at(int i, int j);
  const std::vector<Variant>& Items() const { return items_; }

  bool operator==(const VariantArray& other) const;

 private:
  std::size_t Offset(const int* index, int n) const;
  std::vector<Bounds> bounds_;
  std::vector<Variant> items_;
};

}  // namespace tq
