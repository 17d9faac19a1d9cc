/*
 * Pins down how a Variant converts, compares and holds arrays. Conversions either give a value or
 * throw VariantConversionError; equality compares numbers across numeric types but never parses
 * text. Arrays check their bounds at construction and on each access, and copied variants share
 * one array.
 */
#include <gtest/gtest.h>
#include <tq/base/variant.h>

namespace tq {
namespace {

TEST(Variant, Conversions) {
  EXPECT_EQ(Variant(std::int32_t{42}).AsString(), "42");
  EXPECT_EQ(Variant(1.5).AsString(), "1.5");
  EXPECT_EQ(Variant("  17 ").AsInt32(), 17);
  EXPECT_EQ(Variant("2.5").AsInt32(), 2);  // half to even
  // With 2.5 giving 2, this rules out both truncation (3) and rounding halves up (3 for 2.5).
  EXPECT_EQ(Variant(3.5).AsInt32(), 4);
  EXPECT_EQ(Variant("1e3").AsDouble(), 1000.0);
  EXPECT_EQ(Variant().AsInt32(), 0);
  EXPECT_EQ(Variant().AsString(), "");
  EXPECT_EQ(Variant::Null().AsString(), "");
  EXPECT_TRUE(Variant("TRUE").AsBool());
  EXPECT_FALSE(Variant("0").AsBool());
  EXPECT_EQ(Variant(std::int64_t{1} << 40).AsInt64(), std::int64_t{1} << 40);
  // Day 37653 counted from 30 December 1899 is 1 February 2003, so the text is day first.
  EXPECT_EQ(Variant(DateTime{37653.0}).AsString(), "01.02.2003");
  EXPECT_EQ(Variant("01.02.2003").AsDateTime().value, 37653.0);
  // An empty string and Null throw here, whereas a default Variant converts to 0. 1 << 40 is a
  // valid integer but exceeds the 32-bit maximum of 2147483647.
  for (const Variant& bad : {Variant("x"), Variant("1.5.3"), Variant(""), Variant::Null(), Variant(1e20),
                             Variant(std::int64_t{1} << 40), Variant(std::numeric_limits<double>::quiet_NaN())})
    EXPECT_THROW(bad.AsInt32(), VariantConversionError) << bad.AsString();
  EXPECT_THROW(Variant("nan").AsDouble(), VariantConversionError);
  EXPECT_THROW(Variant(VariantArray::OfValues({1})).AsString(), VariantConversionError);
  EXPECT_THROW(Variant(1).AsArray(), VariantConversionError);
}

TEST(Variant, Equality) {
  EXPECT_EQ(Variant(std::int32_t{3}), Variant(std::int64_t{3}));
  EXPECT_EQ(Variant(3), Variant(3.0));
  EXPECT_EQ(Variant(DateTime{2.0}), Variant(2.0));
  EXPECT_NE(Variant("3"), Variant(3));
  EXPECT_NE(Variant("a"), Variant("A"));
  EXPECT_EQ(Variant(), Variant());
  EXPECT_NE(Variant(), Variant::Null());
  EXPECT_NE(Variant(true), Variant(1));
  // Elements compare by the same numeric rule, so 1 matches 1.0 inside arrays.
  EXPECT_EQ(Variant(VariantArray::OfValues({1, "a"})), Variant(VariantArray::OfValues({1.0, "a"})));
  EXPECT_NE(Variant(VariantArray::OfValues({1})), Variant(VariantArray::OfValues({1, 2})));
}

TEST(VariantArray, BoundsAreChecked) {
  // Bounds are inclusive low and high pairs: 3 * 2 = 6 elements.
  VariantArray a({{1, 3}, {1, 2}});
  EXPECT_EQ(a.Count(), 6u);
  a.at(3, 2) = 7;
  a.at(1, 1) = -5;
  EXPECT_EQ(a.at(3, 2).AsInt32(), 7);
  EXPECT_EQ(a.Low(1), 1);
  EXPECT_EQ(a.High(2), 2);
  EXPECT_THROW(a.at(0, 1), VariantIndexError);
  EXPECT_THROW(a.at(4, 1), VariantIndexError);
  EXPECT_THROW(a.at(1, 3), VariantIndexError);
  EXPECT_THROW(a.at(1), VariantIndexError);  // wrong number of indexes
  EXPECT_THROW(a.High(3), VariantIndexError);
  EXPECT_THROW(VariantArray({{2, 0}}), VariantIndexError);
  EXPECT_THROW(VariantArray({{0, 1 << 20}, {0, 1 << 20}}), VariantIndexError);
  // A high bound one below the low means empty; {2, 0} above falls further below and throws.
  VariantArray empty({{0, -1}});
  EXPECT_EQ(empty.Count(), 0u);
  EXPECT_THROW(empty.at(0), VariantIndexError);
  // Copies of a variant share the array but it cannot change under them.
  Variant v(std::move(a));
  Variant w = v;
  // Comparing addresses matters, since a deep copy would also have equal values.
  EXPECT_EQ(&v.AsArray(), &w.AsArray());
}

}  // namespace
}  // namespace tq
