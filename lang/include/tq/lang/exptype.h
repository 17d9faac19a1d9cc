#pragma once
// The value type of expressions, values, type definitions and formal parameters. The numbers are
// stored in records of the base, so the order never changes.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace tq {

enum TExpType : std::uint8_t {
  nullET = 0,  // no type: not set yet, or the answer "none"
  operET,      // the type of the argument (predefined functions returning their argument's type)
  realET,      // real; real-number literals
  floatET,     // single precision
  doubleET,    // double precision; declared and computed reals
  integerET,   // 32-bit signed; declared integers and integer values
  byteET,      // 8-bit unsigned; also integer literals 0..255
  shortET,     // 16-bit signed; also the other literals of that range
  intET,       // integer literals beyond 16 bits
  booleanET,
  enumET,
  charET,
  stringET,
  arrayET,
  vectorET,  // a matrix of one column
  matrixET,
  listET,
  signalET,
  objET,
  recordET,
  drefET,
  dateET,
  setET,
  wordET,      // 16-bit unsigned
  longwordET,  // 32-bit unsigned
  int64ET,
  datetimeET,
  errorET,  // an expression whose check failed
  undefET,  // an unresolved name, an empty value
};

inline constexpr int ExpTypeCount = 29;

// The type of a stored number, or nothing when the number names no type.
constexpr std::optional<TExpType> ExpTypeFromStored(int value) {
  if (value < 0 || value >= ExpTypeCount) return std::nullopt;
  return static_cast<TExpType>(value);
}

// The name as written in the code ("doubleET"); "?" for a number outside the enumeration.
std::string_view ExpTypeName(TExpType t);

// A set of value types: bit n for value n.
class TExpTypes {
 public:
  constexpr TExpTypes() = default;
  constexpr TExpTypes(std::initializer_list<TExpType> types) {
    for (TExpType t : types) bits_ |= Bit(t);
  }
  constexpr bool Contains(TExpType t) const { return (bits_ & Bit(t)) != 0; }
  constexpr std::uint32_t Bits() const { return bits_; }
  constexpr TExpTypes operator|(TExpTypes o) const { return FromBits(bits_ | o.bits_); }
  constexpr TExpTypes operator&(TExpTypes o) const { return FromBits(bits_ & o.bits_); }
  constexpr bool operator==(const TExpTypes&) const = default;
  static constexpr TExpTypes FromBits(std::uint32_t bits) {
    TExpTypes s;
    s.bits_ = bits;
    return s;
  }

 private:
  static constexpr std::uint32_t Bit(TExpType t) {
    return static_cast<unsigned>(t) < 32 ? (std::uint32_t{1} << static_cast<unsigned>(t)) : 0;
  }
  std::uint32_t bits_ = 0;
};

inline constexpr TExpTypes IntegerTypes{integerET, byteET, shortET, intET, wordET, longwordET, int64ET};
inline constexpr TExpTypes RealTypes{realET, floatET, doubleET};
inline constexpr TExpTypes NumericTypes = RealTypes | IntegerTypes;
inline constexpr TExpTypes IntegerOrNullTypes = IntegerTypes | TExpTypes{nullET};
inline constexpr TExpTypes OrdinalTypes = IntegerTypes | TExpTypes{booleanET, enumET};
inline constexpr TExpTypes StringTypes{charET, stringET};
inline constexpr TExpTypes ScalarTypes = NumericTypes | StringTypes | TExpTypes{operET, booleanET, enumET};
inline constexpr TExpTypes MatrixTypes{vectorET, matrixET};
inline constexpr TExpTypes RealOrMatrixTypes = RealTypes | MatrixTypes;
inline constexpr TExpTypes NumericOrMatrixTypes = NumericTypes | MatrixTypes;
inline constexpr TExpTypes ArrayTypes{arrayET, vectorET, matrixET};
inline constexpr TExpTypes CompoundTypes{arrayET, vectorET, matrixET, listET, signalET, objET};
inline constexpr TExpTypes CollectionTypes{listET, setET};
inline constexpr TExpTypes DRefTypes{drefET};
inline constexpr TExpTypes ObjectTypes{objET};
// Every value type from realET to datetimeET: all but nullET, operET, errorET and undefET.
inline constexpr TExpTypes ValueTypes =
    TExpTypes::FromBits(((std::uint32_t{1} << (datetimeET + 1)) - 1) & ~((std::uint32_t{1} << realET) - 1));

}  // namespace tq
