/*
 * Converts a tagged value between numbers, dates, text, booleans and arrays, and implements the
 * bounded array such a value can hold. The conversions switch on Type(), read the matching
 * alternative of v_ and end in NoConversion, which throws, when the held type has no route to the
 * target. Text is parsed by TextToInt64 and TextToDouble, and fractions pass through RoundToInt,
 * so both integer widths share one rounding rule. An array is held through a shared pointer to
 * const. VariantArray keeps its items in one flat vector, and Offset turns checked indexes into a
 * position there.
 */
#include <tq/base/variant.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include <tq/base/dates.h>
#include <tq/base/text.h>

namespace tq {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Being noreturn lets the conversions end with this call and no return statement after it.
[[noreturn]] void NoConversion(const char* to) {
  throw VariantConversionError(std::string("Could not convert variant to ") + to);
}

bool TextToInt64(std::string_view s, std::int64_t& v) {
  s = Trim(s);
  // from_chars takes a minus sign but neither a plus sign nor leading blanks, so both are removed
  // first.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // The end pointer must reach the end of the text, so "12x" fails instead of giving 12.
  return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool TextToDouble(std::string_view s, double& v) {
  s = Trim(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars also reads "inf" and "nan"; the finite test rejects them. On failure v may already
  // have been written, so callers use it only after true.
  return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

// Round half to even, as the original's variant conversions did, with a range check.
template <class Int>
Int RoundToInt(double d, const char* to) {
  if (!std::isfinite(d)) NoConversion(to);
  // nearbyint follows the current rounding mode, by default half to even: 2.5 gives 2 and 3.5
  // gives 4.
  double r = std::nearbyint(d);
  // The upper limit is written as minus the minimum because that power of two is exact as a
  // double, while the int64 maximum is not and would round up to it. For int32, 2147483647.4
  // passes as 2147483647 and 2147483647.5 rounds to 2147483648 and throws.
  if (r < static_cast<double>(std::numeric_limits<Int>::min()) ||
      r >= -static_cast<double>(std::numeric_limits<Int>::min()))
    NoConversion(to);
  return static_cast<Int>(r);
}

std::string DoubleText(double d) {
  char buf[40];
  // Fifteen significant digits hide binary noise, so 0.1 + 0.2 prints as 0.3, but the text need
  // not read back as the identical double.
  std::snprintf(buf, sizeof buf, "%.15g", d);
  return buf;
}

}  // namespace

Variant::Variant(VariantArray a) : v_(std::make_shared<const VariantArray>(std::move(a))) {}
// A null pointer leaves v_ at its default, so no array alternative with a null pointer arises here
// for AsArray to dereference.
Variant::Variant(std::shared_ptr<const VariantArray> a) {
  if (a) v_ = std::move(a);
}

// Bool and Empty are excluded although AsDouble converts them. That keeps AsDateTime from taking a
// Bool, and makes a Bool unequal to an Int32 in operator==.
bool Variant::IsNumber() const {
  switch (Type()) {
    case VariantType::Int32:
    case VariantType::Int64:
    case VariantType::Double:
    case VariantType::DateTime: return true;
    default: return false;
  }
}

std::string Variant::AsString() const {
  switch (Type()) {
    case VariantType::Empty:
    case VariantType::Null: return {};
    case VariantType::Bool: return std::get<bool>(v_) ? "True" : "False";
    case VariantType::Int32: return std::to_string(std::get<std::int32_t>(v_));
    case VariantType::Int64: return std::to_string(std::get<std::int64_t>(v_));
    case VariantType::Double: return DoubleText(std::get<double>(v_));
    case VariantType::DateTime: return DateTimeToText(std::get<DateTime>(v_).value);
    case VariantType::String: return std::get<std::string>(v_);
    case VariantType::Array: break;
  }
  NoConversion("string");
}

// Null and Array have no integer value and throw, while Empty counts as 0.
std::int64_t Variant::AsInt64() const {
  switch (Type()) {
    case VariantType::Empty: return 0;
    case VariantType::Bool: return std::get<bool>(v_) ? -1 : 0;  // the original's true is -1
    case VariantType::Int32: return std::get<std::int32_t>(v_);
    case VariantType::Int64: return std::get<std::int64_t>(v_);
    case VariantType::Double: return RoundToInt<std::int64_t>(std::get<double>(v_), "int64");
    case VariantType::DateTime: return RoundToInt<std::int64_t>(std::get<DateTime>(v_).value, "int64");
    case VariantType::String: {
      std::int64_t i = 0;
      // The integer parse comes first so that large values stay exact: "9007199254740993" would
      // lose its last digit as a double. Text such as "2.5" or "1e3" fails here and goes on to the
      // double parse, giving 2 and 1000.
      if (TextToInt64(std::get<std::string>(v_), i)) return i;
      double d = 0;
      if (TextToDouble(std::get<std::string>(v_), d)) return RoundToInt<std::int64_t>(d, "int64");
      break;
    }
    default: break;
  }
  NoConversion("int64");
}

std::int32_t Variant::AsInt32() const {
  // Doubles and dates are rounded straight to 32 bits; the other types go through AsInt64 and are
  // narrowed below.
  if (Type() == VariantType::Double) return RoundToInt<std::int32_t>(std::get<double>(v_), "integer");
  if (Type() == VariantType::DateTime) return RoundToInt<std::int32_t>(std::get<DateTime>(v_).value, "integer");
  std::int64_t v;
  try {
    v = AsInt64();
  } catch (const VariantConversionError&) {
    // The error is thrown again so that its text names "integer", the type the caller asked for,
    // and not "int64".
    NoConversion("integer");
  }
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    NoConversion("integer");
  return static_cast<std::int32_t>(v);
}

double Variant::AsDouble() const {
  switch (Type()) {
    case VariantType::Empty: return 0.0;
    // True is -1.0 here to agree with AsInt64.
    case VariantType::Bool: return std::get<bool>(v_) ? -1.0 : 0.0;
    case VariantType::Int32: return std::get<std::int32_t>(v_);
    case VariantType::Int64: return static_cast<double>(std::get<std::int64_t>(v_));
    case VariantType::Double: return std::get<double>(v_);
    case VariantType::DateTime: return std::get<DateTime>(v_).value;
    case VariantType::String: {
      double d = 0;
      if (TextToDouble(std::get<std::string>(v_), d)) return d;
      break;
    }
    default: break;
  }
  NoConversion("double");
}

bool Variant::AsBool() const {
  switch (Type()) {
    case VariantType::Empty: return false;
    case VariantType::Bool: return std::get<bool>(v_);
    case VariantType::Int32:
    case VariantType::Int64:
    case VariantType::Double:
    case VariantType::DateTime: return AsDouble() != 0.0;
    case VariantType::String: {
      const std::string& s = std::get<std::string>(v_);
      // Words are compared without regard to case, then numeric text counts by its value: " TRUE "
      // and "-1" are true, "0" is false, and "yes" throws.
      std::string_view t = Trim(s);
      if (AsciiEqualNoCase(t, "true")) return true;
      if (AsciiEqualNoCase(t, "false")) return false;
      double d = 0;
      if (TextToDouble(t, d)) return d != 0.0;
      break;
    }
    default: break;
  }
  NoConversion("boolean");
}

DateTime Variant::AsDateTime() const {
  // Text goes to the date parser alone, never through AsDouble, and a parse failure is turned into
  // the same error type as the other conversions.
  if (Type() == VariantType::String) {
    try {
      return DateTime{TextToDateTime(std::get<std::string>(v_))};
    } catch (const ConvertError&) {
      NoConversion("date");
    }
  }
  if (Type() == VariantType::Empty || IsNumber()) return DateTime{AsDouble()};
  NoConversion("date");
}

// The reference stays valid only while some holder of the shared array lives; use ArrayPtr to keep
// the array beyond this variant.
const VariantArray& Variant::AsArray() const {
  if (!IsArray()) NoConversion("array");
  return *std::get<std::shared_ptr<const VariantArray>>(v_);
}

// Unlike AsArray, this answers a variant that is not an array with null instead of an exception.
std::shared_ptr<const VariantArray> Variant::ArrayPtr() const {
  if (!IsArray()) return nullptr;
  return std::get<std::shared_ptr<const VariantArray>>(v_);
}

bool operator==(const Variant& a, const Variant& b) {
  if (a.IsNumber() && b.IsNumber()) {
    bool ai = a.Type() == VariantType::Int32 || a.Type() == VariantType::Int64;
    bool bi = b.Type() == VariantType::Int32 || b.Type() == VariantType::Int64;
    // Two integers are compared as int64, since neighbours above 2^53 can become the same double.
    // A pair with a Double or DateTime in it is compared as doubles, so Int32 2 equals Double 2.0.
    if (ai && bi) return a.AsInt64() == b.AsInt64();
    return a.AsDouble() == b.AsDouble();
  }
  if (a.Type() != b.Type()) return false;
  // Arrays are compared by content; comparing v_ would compare the shared pointers and find equal
  // copies different.
  if (a.IsArray()) return a.AsArray() == b.AsArray();
  return a.v_ == b.v_;
}

// Both bounds are inclusive: {1, 3} has three items, {0, -1} none, and a high bound further below
// the low one throws.
VariantArray::VariantArray(std::vector<Bounds> bounds) : bounds_(std::move(bounds)) {
  std::size_t count = 1;
  for (const auto& [low, high] : bounds_) {
    // The subtraction is done in long long because the distance between two ints can exceed an
    // int.
    long long n = static_cast<long long>(high) - low + 1;
    if (n < 0) throw VariantIndexError("Invalid bounds of a variant array");
    // Dividing the limit of 2^28 items tests the product before it is formed, so count cannot
    // overflow. With two dimensions of 65536, the second finds 65536 > 4096 and throws. The n > 0
    // test prevents a division by zero.
    if (n > 0 && count > (std::size_t{1} << 28) / static_cast<std::size_t>(n))
      throw VariantIndexError("Variant array too large");
    count *= static_cast<std::size_t>(n);
  }
  // Without dimensions the empty product would leave 1, but such an array has no items.
  if (bounds_.empty()) count = 0;
  items_.resize(count);
}

VariantArray VariantArray::OfValues(std::vector<Variant> values) {
  VariantArray a;
  // The size must be read before values is moved from. An empty vector gives bounds {0, -1}, still
  // one dimension.
  a.bounds_.push_back({0, static_cast<int>(values.size()) - 1});
  a.items_ = std::move(values);
  return a;
}

// Dimensions count from 1 for the caller and from 0 in bounds_.
int VariantArray::Low(int dim) const {
  if (dim < 1 || dim > Dimensions()) throw VariantIndexError("Variant array has no dimension " + std::to_string(dim));
  return bounds_[dim - 1].first;
}
int VariantArray::High(int dim) const {
  if (dim < 1 || dim > Dimensions()) throw VariantIndexError("Variant array has no dimension " + std::to_string(dim));
  return bounds_[dim - 1].second;
}

// Row-major position, with the last index varying fastest. For bounds {0, 1} and {1, 3}, index (1,
// 2) gives 1 after the first step, then 1 * 3 + 1 = 4. The dimension count and each index are
// checked, so the result lies within items_.
std::size_t VariantArray::Offset(const int* index, int n) const {
  if (n != Dimensions()) throw VariantIndexError("Wrong number of indexes for a variant array");
  std::size_t off = 0;
  for (int k = 0; k < n; ++k) {
    auto [low, high] = bounds_[k];
    if (index[k] < low || index[k] > high)
      throw VariantIndexError("Variant array index out of bounds: " + std::to_string(index[k]));
    off = off * static_cast<std::size_t>(static_cast<long long>(high) - low + 1) +
          static_cast<std::size_t>(static_cast<long long>(index[k]) - low);
  }
  return off;
}

const Variant& VariantArray::at(int i) const { return items_[Offset(&i, 1)]; }
Variant& VariantArray::at(int i) { return items_[Offset(&i, 1)]; }
const Variant& VariantArray::at(int i, int j) const {
  int ix[2] = {i, j};
  return items_[Offset(ix, 2)];
}
Variant& VariantArray::at(int i, int j) {
  int ix[2] = {i, j};
  return items_[Offset(ix, 2)];
}

// Bounds count too: the same items under {0, 1} and {1, 2} are different arrays.
bool VariantArray::operator==(const VariantArray& other) const {
  return bounds_ == other.bounds_ && items_ == other.items_;
}

}  // namespace tq
