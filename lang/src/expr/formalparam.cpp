/*
 * Builds formal parameters whose mask accepts a whole family of types, so a doubleET parameter
 * also admits the integers in NumericTypes.
 */
#include <tq/lang/formalparam.h>

#include <tq/lang/typedef.h>

namespace tq {

TExpTypes TFormalParam::TypeFamily(TExpType type) {
  switch (type) {
    case floatET:
    case doubleET: return NumericTypes;
    case integerET:
    case byteET:
    case shortET: return IntegerTypes;
    case booleanET: return TExpTypes{booleanET};
    case enumET: return TExpTypes{enumET};
    case charET:
    case stringET: return StringTypes;
    case vectorET:
    case matrixET: return MatrixTypes;
    case listET:
    case setET: return CollectionTypes;
    // A type without a family gets an empty mask, which contains no argument type.
    default: return {};
  }
}

std::unique_ptr<TFormalParam> TFormalParam::CreateForType(TExpType type, TypeDefPtr typeDef) {
  // The definition is moved in, so the parameter takes over its ownership.
  return std::make_unique<TFormalParam>(TypeFamily(type), std::move(typeDef));
}

}  // namespace tq
