#pragma once
// A column or field read as a Variant, turned into a value of the language.

#include <tq/base/variant.h>
#include <tq/lang/exptype.h>
#include <tq/lang/typeptr.h>

namespace tq {

// The value of v as an expression of the given type: integers keep the width of short and byte
// types; an empty, null or array variant gives no value.
ValuePtr ValueOfVariant(const Variant& v, TExpType type);

}  // namespace tq
