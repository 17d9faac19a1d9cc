/*
 * Turns the tagged variants of the expression language into numbers, Booleans and text, reads
 * values back from text, and does the matrix arithmetic. The VariantTo functions pick a conversion
 * from the alternative held and throw EConvertError where there is none, while TtqValue uses the
 * same alternative for its type, size and display text. Text passes through ParseInt32 and
 * ParseReal, which return nothing on bad input, so that each caller decides between an error and a
 * null result. Real numbers are written through one process-wide format, which SetFloatFormat and
 * FloatFormatSwitch both change. Matrix operations build a new matrix and leave their operands
 * alone.
 */
#include <tq/lang/value.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include <tq/base/dates.h>
#include <tq/base/switches.h>
#include <tq/base/text.h>
#include <tq/lang/floatformat.h>

#include "decimal_real.h"

namespace tq {

namespace {

// The format in force until SetFloatFormat or the switch replaces it: fixed notation with
// precision 8 and 3 digits.
struct FloatFormatState {
  int format = ffFixed;
  int precision = 8;
  int digits = 3;
};
// A static inside the function is built on the first call, so the state exists even when another
// unit asks for it during static initialization.
FloatFormatState& Format() {
  static FloatFormatState f;
  return f;
}

// The constant exists for its initializer, which registers the switch class during static
// initialization.
const bool g_formatRegistered = RegisterClassSwitch<FloatFormatSwitch>();

// Returns a view into the caller's text, which must outlive it. Spaces and tabs are cut; line
// breaks stay and make a number unreadable.
std::string_view TrimBlanks(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

// A decimal number with "." as separator and an optional exponent, blanks around it allowed.
std::optional<double> ParseReal(std::string_view t) { return ReadDecimalReal(TrimBlanks(t)); }

// A 32-bit integer: optional sign, decimal digits or "$" and hexadecimal digits.
std::optional<std::int32_t> ParseInt32(std::string_view t) {
  // The sign comes before the "$": "-$10" is read as -16, while "$-10" is refused.
  t = TrimBlanks(t);
  bool negative = false;
  // The sign is taken off by hand because from_chars accepts no plus sign, and no minus sign for
  // an unsigned target.
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  int base = 10;
  if (!t.empty() && t[0] == '$') {
    base = 16;
    t.remove_prefix(1);
  }
  // A sign or a "$" with nothing after it is no number.
  if (t.empty()) return std::nullopt;
  // Read as unsigned 64 bits, so that a second sign as in "--5" fails and a value just beyond 32
  // bits still arrives whole for the range test below.
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, base);
  // The whole text must be used up: "12a" stops at the "a" and gives nothing.
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  // The negative side reaches one further: "-2147483648" passes and "2147483648" does not.
  // "$FFFFFFFF" is 4294967295 and is refused, not taken as -1.
  if (negative ? v > 2147483648ull : v > 2147483647ull) return std::nullopt;
  // Negated in 64 bits, since 2147483648 has no positive 32-bit form.
  return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v));
}

[[noreturn]] void NotInteger(std::string_view text) {
  throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

// The first whole UTF-8 sequence of a text.
std::string FirstCharacter(std::string_view t) {
  if (t.empty()) return {};
  auto c = static_cast<unsigned char>(t[0]);
  // The lead byte tells the length: 0xC3 starts two bytes, 0xE2 three, 0xF0 four. ASCII and a
  // stray continuation byte count as one.
  std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  // A text cut off in the middle of a sequence yields the bytes it has.
  n = std::min(n, t.size());
  // A byte that is no continuation ends the character early: E2 82 41 gives the first two bytes
  // and leaves the "A" out.
  for (std::size_t i = 1; i < n; ++i)
    if ((static_cast<unsigned char>(t[i]) & 0xC0u) != 0x80u) return std::string(t.substr(0, i));
  return std::string(t.substr(0, n));
}

// NaN is tested first because both range comparisons are false for it, and the cast would then be
// undefined. The range is tested after rounding: 2147483647.4 passes, 2147483647.5 rounds up and
// overflows. Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
std::int32_t RoundToInt32(double v) {
  if (std::isnan(v)) throw EConvertError("Invalid variant type conversion");
  double r = std::nearbyint(v);  // half to even under the default rounding mode
  if (r < -2147483648.0 || r > 2147483647.0) throw EConvertError("Invalid variant operation: overflow");
  return static_cast<std::int32_t>(r);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Matrix data

TMatrixData::TMatrixData(std::int32_t rows, std::int32_t cols) : rows_(rows), cols_(cols) {
  // Tested before the casts below, which would turn a negative size into a huge one. Zero is
  // allowed and gives a matrix without elements.
  if (rows < 0 || cols < 0) throw Exception("Invalid matrix size");
  data_.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), 0.0);
}

// Indices start at 1 and elements lie column by column: in a matrix of 3 rows, element (2,2) is at
// (2-1)*3 + (2-1) = 4.
std::size_t TMatrixData::Index(std::int32_t i, std::int32_t j) const {
  if (i < 1 || i > rows_ || j < 1 || j > cols_)
    throw Exception("Matrix index [" + std::to_string(i) + "," + std::to_string(j) + "] out of range");
  return static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(rows_) + static_cast<std::size_t>(i - 1);
}

// ---------------------------------------------------------------------------------------------
// Conversions

double VariantToDouble(const TValueVariant& v) {
  // True counts as -1, so bool needs its own branch ahead of the general cast, which would give 1.
  // An empty variant is 0.
  return std::visit(
      [](const auto& x) -> double {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>)
          return 0.0;
        else if constexpr (std::is_same_v<T, bool>)
          return x ? -1.0 : 0.0;
        else if constexpr (std::is_same_v<T, Date>)
          return x.days;
        else if constexpr (std::is_same_v<T, std::string>) {
          if (auto r = ParseReal(x)) return *r;
          throw EConvertError("Could not convert variant of type (String) into type (Double)");
        } else if constexpr (std::is_same_v<T, MatrixPtr>) {
          throw EConvertError("Invalid variant type conversion");
        } else
          return static_cast<double>(x);
      },
      v);
}

// Follows VariantToDouble in taking true as -1 and empty as 0, but fractions are rounded by
// RoundToInt32 and a result outside 32 bits throws.
std::int32_t VariantToInt32(const TValueVariant& v) {
  return std::visit(
      [](const auto& x) -> std::int32_t {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>)
          return 0;
        else if constexpr (std::is_same_v<T, bool>)
          return x ? -1 : 0;
        else if constexpr (std::is_same_v<T, Date>)
          return RoundToInt32(x.days);
        else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>)
          return RoundToInt32(x);
        else if constexpr (std::is_same_v<T, std::string>) {
          // The integer reading comes first because it knows the "$" form. What it refuses is
          // tried as a real number: "2.5" becomes 2, and "3000000000" ends in the overflow error.
          if (auto r = ParseInt32(x)) return *r;
          if (auto d = ParseReal(x)) return RoundToInt32(*d);
          throw EConvertError("Could not convert variant of type (String) into type (Integer)");
        } else if constexpr (std::is_same_v<T, MatrixPtr>) {
          throw EConvertError("Invalid variant type conversion");
        } else {
          // Widened before the comparison, so that an unsigned 4294967295 is reported as overflow
          // and does not wrap to -1.
          auto w = static_cast<std::int64_t>(x);
          if (w < std::numeric_limits<std::int32_t>::min() || w > std::numeric_limits<std::int32_t>::max())
            throw EConvertError("Invalid variant operation: overflow");
          return static_cast<std::int32_t>(w);
        }
      },
      v);
}

// Any number other than 0 is true, also when written as text.
bool VariantToBool(const TValueVariant& v) {
  return std::visit(
      [](const auto& x) -> bool {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>)
          return false;
        else if constexpr (std::is_same_v<T, bool>)
          return x;
        else if constexpr (std::is_same_v<T, Date>)
          return x.days != 0;
        else if constexpr (std::is_same_v<T, std::string>) {
          // The words match in either letter case but with no blanks around them; only the numeric
          // reading below trims.
          if (AsciiEqualNoCase(x, "TRUE")) return true;
          if (AsciiEqualNoCase(x, "FALSE")) return false;
          if (auto d = ParseReal(x)) return *d != 0;
          throw EConvertError("Could not convert variant of type (String) into type (Boolean)");
        } else if constexpr (std::is_same_v<T, MatrixPtr>) {
          throw EConvertError("Invalid variant type conversion");
        } else
          return x != 0;
      },
      v);
}

// The converting form of text: empty gives "", Booleans are capitalized and a matrix throws.
// TtqValue::ToString differs in all three.
std::string VariantToString(const TValueVariant& v) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>)
          return "";
        else if constexpr (std::is_same_v<T, bool>)
          return x ? "True" : "False";
        else if constexpr (std::is_same_v<T, Date>)
          return DateToShortStr(x.days);
        else if constexpr (std::is_same_v<T, std::string>)
          return x;
        else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>)
          return TtqValue::FloatText(x);
        else if constexpr (std::is_same_v<T, MatrixPtr>)
          throw EConvertError("Invalid variant type conversion");
        else
          return std::to_string(x);
      },
      v);
}

// ---------------------------------------------------------------------------------------------
// TtqValue

std::unique_ptr<TtqValue> TtqValue::Create(TValueVariant value) { return std::make_unique<TtqValue>(std::move(value)); }

// Only the pointer is stored; the variant keeps its default.
std::unique_ptr<TtqValue> TtqValue::CreateObj(d_Object* object) {
  auto v = std::make_unique<TtqValue>();
  v->object_ = object;
  return v;
}

// Replaces all three settings at once, for each later FloatText call in the process.
void TtqValue::SetFloatFormat(int format, int precision, int digits) { Format() = {format, precision, digits}; }
int TtqValue::GetFloatFormat() { return Format().format; }
int TtqValue::GetFloatPrecision() { return Format().precision; }
int TtqValue::GetFloatDigits() { return Format().digits; }
std::string TtqValue::FloatText(double v) {
  const auto& f = Format();
  return FormatFloat(v, f.format, f.precision, f.digits);
}

// The display form, which does not throw for a value without text: empty and matrix both show as
// "?". Booleans are in lower case here.
std::string TtqValue::ToString() const {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>)
          return FloatText(x);
        else if constexpr (std::is_same_v<T, bool>)
          return x ? "true" : "false";
        else if constexpr (std::is_same_v<T, std::string>)
          return x;
        else if constexpr (std::is_same_v<T, Date>)
          return DateToShortStr(x.days);
        else if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, MatrixPtr>)
          return "?";
        else
          return std::to_string(x);
      },
      value_);
}

// Only 16-bit signed and 8-bit unsigned integers have types of their own; the other widths all
// report integerET. An empty variant is undefET, and what no branch names, such as a matrix, is
// nullET.
TExpType TtqValue::ValType() const {
  return std::visit(
      [](const auto& x) -> TExpType {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>)
          return undefET;
        else if constexpr (std::is_same_v<T, std::int16_t>)
          return shortET;
        else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::int8_t> ||
                           std::is_same_v<T, std::uint16_t> || std::is_same_v<T, std::uint32_t> ||
                           std::is_same_v<T, std::int64_t>)
          return integerET;
        else if constexpr (std::is_same_v<T, float>)
          return floatET;
        else if constexpr (std::is_same_v<T, double>)
          return doubleET;
        else if constexpr (std::is_same_v<T, Date>)
          return dateET;
        else if constexpr (std::is_same_v<T, bool>)
          return booleanET;
        else if constexpr (std::is_same_v<T, std::uint8_t>)
          return byteET;
        else if constexpr (std::is_same_v<T, std::string>)
          return stringET;
        else
          return nullET;
      },
      value_);
}

// Not symmetric: a real value accepts an integer one, but an integer value does not accept a real
// one.
bool TtqValue::IsCompatible(const TtqValue& other) const {
  TExpType a = ValType(), b = other.ValType();
  return a == b || (IntegerTypes.Contains(a) && IntegerTypes.Contains(b)) ||
         (RealTypes.Contains(a) && IntegerTypes.Contains(b));
}

// These sizes are not sizeof: a Boolean counts 2 bytes, and a text its length plus 5, so "abc"
// gives 8. Alternatives without a branch, such as 64-bit integers, give 0.
int TtqValue::DataSize() const {
  return std::visit(
      [](const auto& x) -> int {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::int16_t> || std::is_same_v<T, bool>)
          return 2;
        else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, float>)
          return 4;
        else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, Date>)
          return 8;
        else if constexpr (std::is_same_v<T, std::uint8_t>)
          return 1;
        else if constexpr (std::is_same_v<T, std::string>)
          return static_cast<int>(x.size()) + 5;
        else
          return 0;
      },
      value_);
}

// The object pointer set by CreateObj is left as it is.
void TtqValue::PutVariant(const TValueVariant& value) { value_ = value; }

// Failure depends on the type: an unreadable real gives null, an unreadable integer throws, and a
// Boolean text other than "TRUE" in some letter case is false. Types not listed give null.
std::unique_ptr<TtqValue> TtqValue::FromText(std::string_view text, TExpType type) {
  switch (type) {
    case realET:
    case floatET:
    case doubleET:
      if (auto d = ParseReal(text)) return Create(*d);
      return nullptr;
    case integerET:
    case byteET:
    case shortET:
    case intET:
      // All four integer types are stored as 32 bits, so ValType of the result is integerET even
      // when byteET or shortET was asked for.
      if (auto i = ParseInt32(text)) return Create(*i);
      // Does not return, so control cannot fall into the Boolean case.
      NotInteger(text);
    case booleanET: return Create(AsciiUpper(text) == "TRUE");
    case enumET:
    case stringET: return Create(std::string(text));
    case charET: return Create(FirstCharacter(text));
    case dateET:
      // "dd.mm.yyyy" or "yyyy-mm-dd"; the empty text is day 0.
      return Create(Date{TrimBlanks(text).empty() ? 0.0 : TextToDate(text)});
    default: return nullptr;
  }
}

// ---------------------------------------------------------------------------------------------
// References and enumerations

TOID TtqDRefValue::Oid() const {
  // The id is held as the unsigned 32-bit alternative; a value of another alternative, even
  // another integer width, reads as NullOid.
  const auto* id = std::get_if<std::uint32_t>(&value_);
  return id ? *id : NullOid;
}
std::string TtqDRefValue::ToString() const { return OidToStr(Oid()); }

// The fallback 0 looks the same as the first literal, since TTypeDef::Insert numbers literals from
// 0.
std::int32_t TtqEnumValue::Ordinal() const {
  const auto* o = std::get_if<std::int32_t>(&value_);
  return o ? *o : 0;
}

// ---------------------------------------------------------------------------------------------
// Matrices

TtqMatrixValue::TtqMatrixValue() : matrix_(std::make_shared<const TMatrixData>()) {}
// Delegating first gives matrix_ an empty matrix, so it is set before PutVariant runs.
TtqMatrixValue::TtqMatrixValue(const TValueVariant& value) : TtqMatrixValue() { PutVariant(value); }
TtqMatrixValue::TtqMatrixValue(TMatrixData data) : matrix_(std::make_shared<const TMatrixData>(std::move(data))) {}

// Keeps matrix_ non-null, which ToString and the operations rely on when they dereference it. The
// data is const and therefore shared with the variant, not copied.
void TtqMatrixValue::PutVariant(const TValueVariant& value) {
  if (std::holds_alternative<std::monostate>(value)) {
    matrix_ = std::make_shared<const TMatrixData>();
  } else if (const auto* m = std::get_if<MatrixPtr>(&value)) {
    // A variant may hold a null matrix pointer; it is taken as the empty matrix.
    matrix_ = *m ? *m : std::make_shared<const TMatrixData>();
  } else {
    // A plain number is not turned into a 1 by 1 matrix. The old matrix stays in place when this
    // throws.
    throw EConvertError("Invalid matrix value");
  }
}

// Rows are parted by "; " and columns by ",", as in "[1,2; 3,4]"; a matrix without rows gives
// "[]".
std::string TtqMatrixValue::ToString() const {
  const TMatrixData& m = *matrix_;
  std::string s = "[";
  for (std::int32_t i = 1; i <= m.Rows(); ++i) {
    if (i > 1) s += "; ";
    for (std::int32_t j = 1; j <= m.Cols(); ++j) {
      if (j > 1) s += ',';
      // A fixed general format with precision 15, independent of the format set for single
      // numbers.
      s += FormatFloat(m.At(i, j), ffGeneral, 15, 0);
    }
  }
  return s + "]";
}

// Here compatible means the same shape; a value that is no matrix never is.
bool TtqMatrixValue::IsCompatible(const TtqValue& other) const {
  const auto* o = dynamic_cast<const TtqMatrixValue*>(&other);
  return o && o->Rows() == Rows() && o->Cols() == Cols();
}

std::unique_ptr<TtqMatrixValue> TtqMatrixValue::Add(const TtqMatrixValue& a, const TtqMatrixValue& b) {
  // Null reports a shape mismatch, in Subtract and Multiply as well, so the caller must test the
  // result.
  if (a.Rows() != b.Rows() || a.Cols() != b.Cols()) return nullptr;
  TMatrixData r(a.Rows(), a.Cols());
  // Columns run in the outer loop to follow the storage order of TMatrixData::Index.
  for (std::int32_t j = 1; j <= r.Cols(); ++j)
    for (std::int32_t i = 1; i <= r.Rows(); ++i) r.At(i, j) = a.Matrix().At(i, j) + b.Matrix().At(i, j);
  return std::make_unique<TtqMatrixValue>(std::move(r));
}

// Without a first operand this is negation: [1,2] becomes [-1,-2], and no shape test is needed.
std::unique_ptr<TtqMatrixValue> TtqMatrixValue::Subtract(const TtqMatrixValue* a, const TtqMatrixValue& b) {
  if (a && (a->Rows() != b.Rows() || a->Cols() != b.Cols())) return nullptr;
  TMatrixData r(b.Rows(), b.Cols());
  for (std::int32_t j = 1; j <= r.Cols(); ++j)
    for (std::int32_t i = 1; i <= r.Rows(); ++i)
      r.At(i, j) = a ? a->Matrix().At(i, j) - b.Matrix().At(i, j) : -b.Matrix().At(i, j);
  return std::make_unique<TtqMatrixValue>(std::move(r));
}

std::unique_ptr<TtqMatrixValue> TtqMatrixValue::Multiply(const TtqMatrixValue& a, const TtqMatrixValue& b) {
  // Only the inner sizes must agree: 2 by 3 times 3 by 1 gives 2 by 1.
  if (a.Cols() != b.Rows()) return nullptr;
  TMatrixData r(a.Rows(), b.Cols());
  for (std::int32_t i = 1; i <= r.Rows(); ++i)
    for (std::int32_t j = 1; j <= r.Cols(); ++j) {
      double sum = 0.0;
      for (std::int32_t k = 1; k <= a.Cols(); ++k) sum += a.Matrix().At(i, k) * b.Matrix().At(k, j);
      r.At(i, j) = sum;
    }
  return std::make_unique<TtqMatrixValue>(std::move(r));
}

std::unique_ptr<TtqMatrixValue> TtqMatrixValue::Scale(const TtqMatrixValue& a, const TtqValue& s) {
  // Converted once, before the result is built, so a factor that is no number throws early. A
  // Boolean true scales by -1.
  double f = VariantToDouble(s.Value());
  TMatrixData r(a.Rows(), a.Cols());
  for (std::int32_t j = 1; j <= r.Cols(); ++j)
    for (std::int32_t i = 1; i <= r.Rows(); ++i) r.At(i, j) = a.Matrix().At(i, j) * f;
  return std::make_unique<TtqMatrixValue>(std::move(r));
}

std::unique_ptr<TtqMatrixValue> TtqMatrixValue::Transpose(const TtqMatrixValue& a) {
  // The sizes are swapped: element (1,3) of a 2 by 3 matrix lands at (3,1) of a 3 by 2 one.
  TMatrixData r(a.Cols(), a.Rows());
  for (std::int32_t i = 1; i <= a.Rows(); ++i)
    for (std::int32_t j = 1; j <= a.Cols(); ++j) r.At(j, i) = a.Matrix().At(i, j);
  return std::make_unique<TtqMatrixValue>(std::move(r));
}

bool TtqMatrixValue::Equal(const TtqMatrixValue& a, const TtqMatrixValue& b) {
  // Matrices without rows are not equal, not even to each other.
  if (a.Rows() != b.Rows() || a.Cols() != b.Cols() || a.Rows() < 1) return false;
  const auto& x = a.Matrix().Data();
  const auto& y = b.Matrix().Data();
  // With equal shapes both arrays have the same layout, so comparing by position is enough. A NaN
  // element makes the matrices unequal, even a matrix and itself.
  for (std::size_t k = 0; k < x.size(); ++k)
    if (!(x[k] == y[k])) return false;
  return true;
}

// ---------------------------------------------------------------------------------------------

TFloatFormat FloatFormatSwitch::Get() {
  // Reads the same state as the TtqValue getters, so a change made through either side shows in
  // both.
  const auto& f = Format();
  return {f.format, f.precision, f.digits};
}
void FloatFormatSwitch::Set(TFloatFormat f) noexcept { Format() = {f.format, f.precision, f.digits}; }
// Writes format, precision and digits in that order; the default state ends in ",8,3".
std::string FloatFormatSwitch::Text(const TFloatFormat& f) {
  return std::to_string(f.format) + "," + std::to_string(f.precision) + "," + std::to_string(f.digits);
}

}  // namespace tq
