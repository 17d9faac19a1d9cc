/*
 * Checks the value classes that expressions produce: their texts, types and sizes, reading from
 * text, compatibility, conversions and matrix arithmetic. Most tests are tables of input and
 * expected result run through one loop, so a new case is usually one more row. Number texts depend
 * on a float format shared by all values, which a scope object changes and restores; the tests
 * expecting three decimals rely on the default being in force.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <tq/lang/floatformat.h>
#include <tq/lang/value.h>

namespace tq {
namespace {

// Takes the values row by row, as a matrix is written, and places them through the 1-based At: in
// M(2, 3, {1, 2, 3, 4, 5, 6}) the 4 lands at (2, 1). The list must hold at least rows * cols
// values, since the iterator is not checked against its end.
MatrixPtr M(std::int32_t rows, std::int32_t cols, std::initializer_list<double> byRows) {
  auto m = std::make_shared<TMatrixData>(rows, cols);
  auto it = byRows.begin();
  for (std::int32_t i = 1; i <= rows; ++i)
    for (std::int32_t j = 1; j <= cols; ++j) m->At(i, j) = *it++;
  return m;
}

// The default keeps 8 significant digits, then shows three decimals: 123456.789 is first rounded
// to 123456.79 and so prints as 123456.790. A negative number that rounds to zero loses its sign.
// Dates count days from 30.12.1899 and drop the time toward zero, so -1.5 is day -1, the 29th; a
// date out of range prints as zeros.
TEST(Value, ToStringWithTheDefaultFormat) {
  struct Case {
    TValueVariant value;
    const char* text;
  } cases[] = {
      {1234.5678, "1234.568"},
      {3.14159, "3.142"},
      {2.0, "2.000"},
      {-0.5, "-0.500"},
      {-0.0001, "0.000"},
      {0.0005, "0.001"},
      {123456.789, "123456.790"},
      {12345678.9, "12345679.000"},
      {123456789.0, "1.2345679E8"},  // more integer digits than the precision: scientific
      {1.5e10, "1.5E10"},
      {1.5e20, "1.5E20"},
      {3.14159f, "3.142"},
      {std::int32_t{5}, "5"},
      {std::int16_t{-7}, "-7"},
      {std::int8_t{-8}, "-8"},
      {std::uint8_t{200}, "200"},
      {std::uint32_t{4000000000u}, "4000000000"},
      {std::int64_t{-9000000000}, "-9000000000"},
      {true, "true"},
      {false, "false"},
      {std::string("абв"), "абв"},
      {std::monostate{}, "?"},
      {Date{2.0}, "01.01.1900"},
      {Date{0.0}, "30.12.1899"},
      {Date{37653.75}, "01.02.2003"},
      {Date{-1.5}, "29.12.1899"},
      {Date{1e300}, "00.00.0000"},
      {std::nan(""), "NAN"},
  };
  for (const auto& c : cases) EXPECT_EQ(TtqValue(c.value).ToString(), c.text) << c.text;
}

// Calls the formatter directly, so the shared format plays no part. General form stays plain down
// to 0.00005 and turns to an exponent at 0.000005.
TEST(Value, FloatFormats) {
  struct Case {
    double v;
    // The meaning of digits depends on the format. In fixed, number and currency form it counts
    // decimals; in general and exponent form it is the least number of exponent digits, so 3 gives
    // E-007 and 0 gives E+0. In exponent form the precision counts the mantissa's digits: 3 gives
    // 1.20.
    int format, precision, digits;
    const char* text;
  } cases[] = {
      {0.00005, ffGeneral, 15, 0, "0.00005"},
      {0.000005, ffGeneral, 15, 0, "5E-6"},
      {1e20, ffGeneral, 15, 0, "1E20"},
      {-0.5, ffGeneral, 15, 0, "-0.5"},
      {0.0, ffGeneral, 15, 0, "0"},
      {1.0 / 3, ffGeneral, 15, 0, "0.333333333333333"},
      {123456789012345678.0, ffGeneral, 15, 0, "1.23456789012346E17"},
      {1234.5678, ffGeneral, 8, 3, "1234.5678"},
      {1e-7, ffGeneral, 8, 3, "1E-007"},
      {1234.5678, ffExponent, 8, 3, "1.2345678E+003"},
      {-0.00012, ffExponent, 3, 2, "-1.20E-04"},
      {0.0, ffExponent, 3, 0, "0.00E+0"},
      {1234567.891, ffNumber, 10, 2, "1,234,567.89"},
      {-999.5, ffNumber, 8, 0, "-1,000"},
      {1234.5, ffCurrency, 8, 2, "1,234.50"},
      {1e300, ffFixed, 8, 3, "1E300"},
      {INFINITY, ffFixed, 8, 3, "INF"},
      {-INFINITY, ffGeneral, 8, 3, "-INF"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.v, c.format, c.precision, c.digits), c.text) << c.text;
}

TEST(Value, FloatFormatScopeChangesEveryLaterText) {
  // Made before the scope opens: the format is looked up when the text is asked for, not stored
  // with the value.
  TtqValue v(2.5);
  {
    FloatFormatScope scope(ffGeneral, 15, 0);
    EXPECT_EQ(v.ToString(), "2.5");
    EXPECT_EQ(TtqValue(1.0 / 4).ToString(), "0.25");
    EXPECT_EQ(TtqValue::GetFloatFormat(), ffGeneral);
  }
  EXPECT_EQ(v.ToString(), "2.500");
  try {
    // Leaving by an exception must restore the format too, otherwise every later text in the
    // process would keep one decimal.
    FloatFormatScope scope(ffFixed, 8, 1);
    throw Exception("x");
  } catch (const Exception&) {}
  EXPECT_EQ(TtqValue::GetFloatDigits(), 3);
  EXPECT_EQ(TtqValue::GetFloatPrecision(), 8);
}

// Integer kinds without a type of their own report integerET but a size of 0. A string takes 5
// bytes more than its UTF-8 length: "abc" gives 3 + 5 = 8, and one two-byte Cyrillic letter gives
// 7. A matrix in a plain value has no type; only TtqMatrixValue reports matrixET.
TEST(Value, ValTypeAndDataSize) {
  struct Case {
    TValueVariant value;
    TExpType type;
    int size;
  } cases[] = {
      {std::monostate{}, undefET, 0},
      {std::int16_t{1}, shortET, 2},
      {std::int32_t{1}, integerET, 4},
      {std::int8_t{1}, integerET, 0},
      {std::uint16_t{1}, integerET, 0},
      {std::uint32_t{1}, integerET, 0},
      {std::int64_t{1}, integerET, 0},
      {1.0f, floatET, 4},
      {1.0, doubleET, 8},
      {Date{1}, dateET, 8},
      {true, booleanET, 2},
      {std::uint8_t{1}, byteET, 1},
      {std::string("abc"), stringET, 8},
      {std::string("я"), stringET, 7},
      {M(1, 1, {1}), nullET, 0},
  };
  for (const auto& c : cases) {
    TtqValue v(c.value);
    EXPECT_EQ(v.ValType(), c.type) << ExpTypeName(c.type);
    EXPECT_EQ(v.DataSize(), c.size) << ExpTypeName(c.type);
  }
}

TEST(Value, ReferencesEnumerationsAndObjects) {
  // The id packs two halves, 2 in the high 16 bits and 5 in the low ones, and prints the low half
  // first.
  TtqDRefValue ref((2u << 16) | 5u);
  EXPECT_EQ(ref.ToString(), "(5,2)");
  EXPECT_EQ(ref.ValType(), integerET);
  EXPECT_EQ(ref.Oid(), (2u << 16) | 5u);
  TtqEnumValue green(3, "Green");
  EXPECT_EQ(green.ToString(), "Green");
  EXPECT_EQ(green.ValType(), enumET);
  EXPECT_EQ(green.Ordinal(), 3);
  // The clone must keep the enumeration's name, not just its ordinal.
  auto copy = green.Clone();
  EXPECT_EQ(copy->ToString(), "Green");
  // Serves only as an address to compare. No d_Object stands behind it, so nothing may be called
  // through it.
  auto* object = reinterpret_cast<d_Object*>(&green);
  auto obj = TtqValue::CreateObj(object);
  EXPECT_EQ(obj->Object(), object);
  // The pointer is held apart from the variant, so a value with an object still counts as empty.
  EXPECT_TRUE(obj->IsEmpty());
  TtqValue v;
  v.PutVariant(std::string("x"));
  EXPECT_EQ(std::get<std::string>(v.GetVariant()), "x");
}

// Failure takes two forms: text that is no real number gives a null result, while bad integers and
// dates raise an error. An unknown boolean word such as "yes" is simply false, a byte is kept as a
// 32-bit integer, and a char takes the first whole character, two bytes for a Cyrillic letter.
TEST(Value, FromText) {
  struct Case {
    const char* text;
    TExpType type;
    bool some;
    TValueVariant value;
  } cases[] = {
      {"abc", realET, false, {}},
      {"1.5", realET, true, 1.5},
      {"-2E3", doubleET, true, -2000.0},
      {" 1e-2 ", floatET, true, 0.01},
      {".5", doubleET, true, 0.5},
      {"1,5", realET, false, {}},
      {"inf", realET, false, {}},
      {"1E999", realET, false, {}},
      {"", realET, false, {}},
      {"42", integerET, true, std::int32_t{42}},
      {"-2147483648", intET, true, std::int32_t{-2147483647 - 1}},
      {"$FF", byteET, true, std::int32_t{255}},
      {"true", booleanET, true, true},
      {"TRUE", booleanET, true, true},
      {"yes", booleanET, true, false},
      {"Green", enumET, true, std::string("Green")},
      {"ab", stringET, true, std::string("ab")},
      {"абв", charET, true, std::string("а")},
      {"x", charET, true, std::string("x")},
      {"", charET, true, std::string()},
      {"01.02.2003", dateET, true, Date{37653}},
      {"2003-02-01", dateET, true, Date{37653}},
      {"", dateET, true, Date{0}},
      {"[1]", matrixET, false, {}},
      {"1", nullET, false, {}},
      {"1", undefET, false, {}},
  };
  for (const auto& c : cases) {
    auto v = TtqValue::FromText(c.text, c.type);
    // The assertion stops the test on a mismatch; an expected null passes it and is skipped below.
    ASSERT_EQ(v != nullptr, c.some) << c.text << " " << ExpTypeName(c.type);
    if (v) {
      EXPECT_EQ(v->Value(), c.value) << c.text << " " << ExpTypeName(c.type);
    }
  }
  // The range is that of a signed 32-bit integer, so 2147483648 is one too large and $FFFFFFFF is
  // refused instead of wrapping to -1.
  const char* badIntegers[] = {"x1", "", "1.5", "2147483648", "$FFFFFFFF", "1 2", "$"};
  for (const char* t : badIntegers) EXPECT_THROW(TtqValue::FromText(t, integerET), EConvertError) << t;
  try {
    TtqValue::FromText("x1", integerET);
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'x1' is not a valid integer value");
  }
  // 1900 is divisible by 100 but not by 400 and has no 29 February; 2000 has one.
  const char* badDates[] = {"31.04.2001", "1.2", "29.02.1900", "x", "01.02.2003 25:00"};
  for (const char* t : badDates) EXPECT_THROW(TtqValue::FromText(t, dateET), EConvertError) << t;
  auto leap = TtqValue::FromText("29.02.2000", dateET);
  EXPECT_EQ(leap->ToString(), "29.02.2000");
  auto withTime = TtqValue::FromText("01.02.2003 12:00:00", dateET);
  // Noon is half a day, which adds 0.5 to day 37653.
  EXPECT_DOUBLE_EQ(std::get<Date>(withTime->Value()).days, 37653.5);
}

// The relation has a direction: the left value is the one that must be able to take the right one.
TEST(Value, Compatibility) {
  struct Case {
    TValueVariant a, b;
    bool compatible;
  } cases[] = {
      {1.5, std::int32_t{1}, true},              // an integer fits a real
      {std::int32_t{1}, 1.5, false},             // not the reverse
      {std::int16_t{1}, std::uint8_t{1}, true},  // both integers
      {std::string("a"), std::string("b"), true},
      {std::string("a"), std::int32_t{1}, false},
      {true, std::int32_t{1}, false},
      {Date{1}, 1.0, false},
      {1.0f, std::int64_t{1}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(TtqValue(c.a).IsCompatible(TtqValue(c.b)), c.compatible);
  // A reference reports an integer type and is compatible like one.
  EXPECT_TRUE(TtqDRefValue(5).IsCompatible(TtqValue(std::int32_t{1})));
  EXPECT_FALSE(TtqValue(1.0).IsCompatible(TtqEnumValue(1, "a")));

  // For matrices only the shape counts: m22 and n22 agree although their elements differ.
  TtqMatrixValue m22(M(2, 2, {1, 2, 3, 4})), n22(M(2, 2, {0, 0, 0, 0})), m23(M(2, 3, {1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(m22.IsCompatible(n22));
  EXPECT_FALSE(m22.IsCompatible(m23));
  EXPECT_FALSE(m22.IsCompatible(TtqValue(1.0)));
  EXPECT_FALSE(TtqValue(1.0).IsCompatible(m22));
}

// Elements use 15 significant digits whatever the default format, so a third is not cut to 0.333.
// Commas part the columns and semicolons the rows.
TEST(MatrixValue, Texts) {
  struct Case {
    MatrixPtr m;
    const char* text;
  } cases[] = {
      {M(2, 2, {1, 2, 3, 4}), "[1,2; 3,4]"},   {M(2, 3, {1.5, -2, 3, 4, 5, 6e20}), "[1.5,-2,3; 4,5,6E20]"},
      {M(3, 1, {1, 2, 3}), "[1; 2; 3]"},       {M(1, 1, {1.0 / 3}), "[0.333333333333333]"},
      {std::make_shared<TMatrixData>(), "[]"},
  };
  for (const auto& c : cases) EXPECT_EQ(TtqMatrixValue(c.m).ToString(), c.text);
  // An empty variant makes a matrix without rows, while a number is refused with an error, as the
  // last check shows.
  TtqMatrixValue empty{TValueVariant{}};
  EXPECT_EQ(empty.Rows(), 0);
  EXPECT_EQ(empty.ToString(), "[]");
  EXPECT_EQ(empty.ValType(), matrixET);
  TtqMatrixValue vector(M(3, 1, {1, 2, 3}));
  EXPECT_EQ(vector.ValType(), matrixET);
  EXPECT_THROW(TtqMatrixValue(TValueVariant(1.0)), EConvertError);
}

// Element (i, j) lies at (j - 1) * rows + (i - 1), so (2, 3) is at 2 * 2 + 1 = 5. Checking the
// offset alone would not do: (3, 1) would give 2, a valid place that belongs to (1, 2).
TEST(MatrixValue, StorageIsColumnMajorAndBoundsChecked) {
  auto m = M(2, 3, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(m->Data(), (std::vector<double>{1, 4, 2, 5, 3, 6}));
  EXPECT_EQ(m->At(2, 3), 6);
  EXPECT_THROW(m->At(0, 1), Exception);
  EXPECT_THROW(m->At(3, 1), Exception);
  EXPECT_THROW(m->At(1, 4), Exception);
  EXPECT_THROW(TMatrixData(-1, 2), Exception);
}

// Shapes that do not fit give a null result, not an error. In the first product the rows give 1 -
// 3 = -2 and 4 - 6 = -2. Subtract takes its left side by pointer because null there means
// negation.
TEST(MatrixValue, Operations) {
  TtqMatrixValue a(M(2, 3, {1, 2, 3, 4, 5, 6}));
  TtqMatrixValue b(M(2, 3, {6, 5, 4, 3, 2, 1}));
  TtqMatrixValue c(M(3, 1, {1, 0, -1}));
  struct Case {
    const char* what;
    std::unique_ptr<TtqMatrixValue> result;
    const char* text;  // nullptr: no result
  } cases[] = {
      {"2x3 * 3x1", TtqMatrixValue::Multiply(a, c), "[-2; -2]"},
      {"2x3 * 2x3", TtqMatrixValue::Multiply(a, b), nullptr},
      {"2x3 * 3x2", TtqMatrixValue::Multiply(a, *TtqMatrixValue::Transpose(b)), "[28,10; 73,28]"},
      {"a + b", TtqMatrixValue::Add(a, b), "[7,7,7; 7,7,7]"},
      {"a + c", TtqMatrixValue::Add(a, c), nullptr},
      {"a - b", TtqMatrixValue::Subtract(&a, b), "[-5,-3,-1; 1,3,5]"},
      {"-b", TtqMatrixValue::Subtract(nullptr, b), "[-6,-5,-4; -3,-2,-1]"},
      {"a - c", TtqMatrixValue::Subtract(&a, c), nullptr},
      {"a * 2", TtqMatrixValue::Scale(a, TtqValue(std::int32_t{2})), "[2,4,6; 8,10,12]"},
      {"transp a", TtqMatrixValue::Transpose(a), "[1,4; 2,5; 3,6]"},
  };
  for (auto& c : cases) {
    // A case without a text expects no result and has to leave the loop before the result is read.
    if (!c.text) {
      EXPECT_EQ(c.result, nullptr) << c.what;
      continue;
    }
    ASSERT_NE(c.result, nullptr) << c.what;
    EXPECT_EQ(c.result->ToString(), c.text) << c.what;
  }
  auto product = TtqMatrixValue::Multiply(a, c);
  EXPECT_EQ(product->Rows(), 2);
  EXPECT_EQ(product->Cols(), 1);
  EXPECT_EQ(a.ToString(), "[1,2,3; 4,5,6]");  // operands unchanged
  EXPECT_THROW(TtqMatrixValue::Scale(a, TtqValue(std::string("x"))), EConvertError);
}

// The row matrix holds the same four numbers as the square one, yet differs in shape, so it is
// unequal. Two empty matrices are unequal as well, and a NaN makes a matrix unequal even to
// itself.
TEST(MatrixValue, Equality) {
  TtqMatrixValue a(M(2, 2, {1, 2, 3, 4})), same(M(2, 2, {1, 2, 3, 4})), other(M(2, 2, {1, 2, 3, 5}));
  TtqMatrixValue wide(M(1, 4, {1, 2, 3, 4})), nan(M(1, 1, {std::nan("")}));
  EXPECT_TRUE(TtqMatrixValue::Equal(a, same));
  EXPECT_FALSE(TtqMatrixValue::Equal(a, other));
  EXPECT_FALSE(TtqMatrixValue::Equal(a, wide));
  EXPECT_FALSE(TtqMatrixValue::Equal(TtqMatrixValue(), TtqMatrixValue()));
  EXPECT_FALSE(TtqMatrixValue::Equal(nan, nan));
}

// Halves round to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. True becomes -1, not 1, and
// an empty value counts as 0.0.
TEST(Value, Conversions) {
  EXPECT_EQ(VariantToDouble(std::string("2.5")), 2.5);
  EXPECT_EQ(VariantToDouble(std::monostate{}), 0.0);
  EXPECT_THROW(VariantToDouble(std::string("2,5")), EConvertError);
  struct IntCase {
    TValueVariant v;
    std::int32_t i;
  } ints[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {std::string("7"), 7}, {true, -1}, {std::uint8_t{9}, 9}};
  for (const auto& c : ints) EXPECT_EQ(VariantToInt32(c.v), c.i);
  // 3e9 lies above 2147483647; values that do not fit raise an error and are not cut down.
  EXPECT_THROW(VariantToInt32(3e9), EConvertError);
  EXPECT_THROW(VariantToInt32(std::nan("")), EConvertError);
  EXPECT_THROW(VariantToInt32(std::int64_t{1} << 40), EConvertError);
  EXPECT_TRUE(VariantToBool(std::string("true")));
  EXPECT_FALSE(VariantToBool(std::string("False")));
  // Unlike FromText, which reads an unknown word as false, this conversion refuses it.
  EXPECT_THROW(VariantToBool(std::string("x")), EConvertError);
  EXPECT_EQ(VariantToString(1.5), "1.500");
  EXPECT_EQ(VariantToString(Date{2}), "01.01.1900");
}

}  // namespace
}  // namespace tq
