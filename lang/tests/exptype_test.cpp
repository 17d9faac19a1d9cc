/*
 * Pins the stored numbers of the expression types and the makeup of the type sets, both through
 * tables of cases. The first test turns stored integers into types and then into names. The other
 * two probe the sets with Contains: one for chosen members and non-members, one for total size, so
 * an unlisted type slipping into a counted set still shows up.
 */
#include <gtest/gtest.h>

#include <tq/lang/exptype.h>

namespace tq {
namespace {

TEST(ExpType, StoredValuesReadBackToTheSameNames) {
  struct Case {
    int stored;
    TExpType type;
    const char* name;
  } cases[] = {
      {0, nullET, "nullET"},      {4, doubleET, "doubleET"}, {5, integerET, "integerET"}, {14, vectorET, "vectorET"},
      {15, matrixET, "matrixET"}, {21, dateET, "dateET"},    {25, int64ET, "int64ET"},    {28, undefET, "undefET"},
  };
  // The listed pairs fix the numbering itself: inserting a type before dateET, say, would move it
  // off 21 and fail here.
  for (const auto& c : cases) {
    auto t = ExpTypeFromStored(c.stored);
    // Stops the test on an empty result, since the next lines dereference t.
    ASSERT_TRUE(t.has_value()) << c.stored;
    EXPECT_EQ(*t, c.type);
    EXPECT_EQ(ExpTypeName(*t), c.name);
  }
  // Each number below ExpTypeCount must convert to the type of the same value, gaps included; 29
  // and -1 lie just outside and give no type.
  for (int v = 0; v < ExpTypeCount; ++v) EXPECT_EQ(static_cast<int>(*ExpTypeFromStored(v)), v);
  EXPECT_FALSE(ExpTypeFromStored(29).has_value());
  EXPECT_FALSE(ExpTypeFromStored(-1).has_value());
}

TEST(ExpType, SetMembership) {
  struct Case {
    const char* set;
    TExpTypes types;
    TExpType type;
    bool member;
  } cases[] = {
      {"Ordinal", OrdinalTypes, booleanET, true},
      {"Numeric", NumericTypes, booleanET, false},
      {"Ordinal", OrdinalTypes, enumET, true},
      {"Numeric", NumericTypes, enumET, false},
      {"String", StringTypes, charET, true},
      {"Ordinal", OrdinalTypes, charET, false},
      {"Matrix", MatrixTypes, vectorET, true},
      {"Array", ArrayTypes, vectorET, true},
      {"Numeric", NumericTypes, vectorET, false},
      {"Integer", IntegerTypes, wordET, true},
      {"Integer", IntegerTypes, realET, false},
      {"IntegerOrNull", IntegerOrNullTypes, nullET, true},
      {"Real", RealTypes, floatET, true},
      {"Real", RealTypes, integerET, false},
      {"Scalar", ScalarTypes, operET, true},
      {"Scalar", ScalarTypes, dateET, false},
      {"Compound", CompoundTypes, signalET, true},
      {"Compound", CompoundTypes, enumET, false},
      {"Collection", CollectionTypes, setET, true},
      {"DRef", DRefTypes, drefET, true},
      {"Object", ObjectTypes, objET, true},
      {"RealOrMatrix", RealOrMatrixTypes, integerET, false},
      {"NumericOrMatrix", NumericOrMatrixTypes, int64ET, true},
      {"Value", ValueTypes, realET, true},
      {"Value", ValueTypes, datetimeET, true},
      {"Value", ValueTypes, operET, false},
      {"Value", ValueTypes, errorET, false},
      {"Value", ValueTypes, undefET, false},
      {"Value", ValueTypes, nullET, false},
  };
  // The set text is just a label for the failure message; the check itself uses types.
  for (const auto& c : cases) EXPECT_EQ(c.types.Contains(c.type), c.member) << c.set << " " << ExpTypeName(c.type);
}

TEST(ExpType, SetSizes) {
  // Counts by asking about each type in turn, so a set bit at or above ExpTypeCount would not be
  // counted.
  auto count = [](TExpTypes s) {
    int n = 0;
    for (int v = 0; v < ExpTypeCount; ++v) n += s.Contains(static_cast<TExpType>(v));
    return n;
  };
  EXPECT_EQ(count(NumericTypes), 10);
  EXPECT_EQ(count(IntegerTypes), 7);
  EXPECT_EQ(count(OrdinalTypes), 9);
  EXPECT_EQ(count(ScalarTypes), 15);
  EXPECT_EQ(count(ValueTypes), 25);
  EXPECT_EQ(count(CompoundTypes), 6);
}

}  // namespace
}  // namespace tq
