// Formal parameters made for a declared type.
#include <gtest/gtest.h>

#include <tq/lang/formalparam.h>
#include <tq/lang/typedef.h>

namespace tq {
namespace {

TEST(FormalParam, CreateForTypeTakesTheFamilyOfEveryDeclaredType) {
  // Written out member by member, so a change to NumericTypes or IntegerTypes does not shift the
  // expected masks.
  const TExpTypes numeric{realET, floatET, doubleET, integerET, byteET, shortET, intET, wordET, longwordET, int64ET};
  const TExpTypes integer{integerET, byteET, shortET, intET, wordET, longwordET, int64ET};
  struct Case {
    TExpType declared;
    TExpTypes mask;
  };
  // The families are not symmetric: a parameter declared doubleET takes integerET, but one
  // declared integerET does not take doubleET.
  const Case families[] = {
      {floatET, numeric},
      {doubleET, numeric},
      {integerET, integer},
      {byteET, integer},
      {shortET, integer},
      {booleanET, {booleanET}},
      {enumET, {enumET}},
      {charET, {charET, stringET}},
      {stringET, {charET, stringET}},
      {vectorET, {vectorET, matrixET}},
      {matrixET, {vectorET, matrixET}},
      {listET, {listET, setET}},
      {setET, {listET, setET}},
  };
  for (int t = 0; t < ExpTypeCount; ++t) {
    const auto type = static_cast<TExpType>(t);
    // Starts empty for each type. For example, realET has no row, so its expected mask stays empty
    // although numeric contains it.
    TExpTypes expected;  // every type not in the table has the empty mask
    for (const Case& c : families)
      if (c.declared == type) expected = c.mask;
    auto p = TFormalParam::CreateForType(type);
    ASSERT_NE(p, nullptr);
    // Comparing the bits demands the exact set, so one extra accepted type fails too.
    EXPECT_EQ(p->Mask().Bits(), expected.Bits()) << ExpTypeName(type);
    EXPECT_EQ(typeid(*p), typeid(TFormalParam)) << ExpTypeName(type);
  }
}

TEST(FormalParam, CreateForTypeOwnsTheTypeDefinition) {
  TypeDefPtr def = MakeTypeDef(nullptr, matrixET, 2, 3);
  // Taken before the move, because def gives up its pointer; equality below then shows the
  // parameter holds that same object, not a copy.
  TTypeDef* raw = def.get();
  auto p = TFormalParam::CreateForType(matrixET, std::move(def));
  EXPECT_EQ(p->TypeDef(), raw);
  EXPECT_TRUE(p->Mask().Contains(vectorET));
  EXPECT_FALSE(p->Mask().Contains(doubleET));
}

}  // namespace
}  // namespace tq
