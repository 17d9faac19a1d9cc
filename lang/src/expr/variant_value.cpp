/*
 * Picks the C++ type of the new value from the variant's own type; the requested expression type
 * matters just for 32-bit integers, which it can narrow.
 */
#include "variant_value.h"

#include <tq/lang/value.h>

namespace tq {

ValuePtr ValueOfVariant(const Variant& v, TExpType type) {
  switch (v.Type()) {
    case VariantType::Bool: return std::make_unique<TtqValue>(TValueVariant(v.AsBool()));
    case VariantType::Int32:
      // The cast keeps the low 16 bits, so 70000 read as short becomes 4464.
      if (type == shortET) return std::make_unique<TtqValue>(TValueVariant(static_cast<std::int16_t>(v.AsInt32())));
      if (type == byteET) return std::make_unique<TtqValue>(TValueVariant(static_cast<std::uint8_t>(v.AsInt32())));
      return std::make_unique<TtqValue>(TValueVariant(v.AsInt32()));
    case VariantType::Int64: return std::make_unique<TtqValue>(TValueVariant(v.AsInt64()));
    case VariantType::Double: return std::make_unique<TtqValue>(TValueVariant(v.AsDouble()));
    case VariantType::DateTime: return std::make_unique<TtqValue>(TValueVariant(Date{v.AsDateTime().value}));
    case VariantType::String: return std::make_unique<TtqValue>(TValueVariant(v.AsString()));
    // Types without a case give nullptr, which the caller must test for.
    default: return nullptr;
  }
}

}  // namespace tq
