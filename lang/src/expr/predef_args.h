#pragma once
// Reading the evaluated arguments of a predefined function.
#include <tq/lang/pdf.h>

namespace tq::predef {

// Argument k (from 0); the empty value when it is missing or gave no value. A matrix value holds its
// matrix (shared) in the variant.
inline TValueVariant Arg(ValueArgs args, std::size_t k) {
  return k < args.size() && args[k] ? args[k]->GetVariant() : TValueVariant{};
}

inline double Real(ValueArgs args, std::size_t k) { return VariantToDouble(Arg(args, k)); }
inline std::int32_t Int(ValueArgs args, std::size_t k) { return VariantToInt32(Arg(args, k)); }

// The matrix of argument k after IsMatrixValue (text 1 under `name` otherwise).
const TMatrixData& MatrixArg(const TValueVariant& v, std::string_view name, std::string_view extra = {});
// The same after IsColumnVectorValue (text 2).
const TMatrixData& VectorArg(const TValueVariant& v, std::string_view name, std::string_view extra = {});

// A new matrix of the size asked for; a size beyond what memory can hold raises under `name`.
TMatrixData NewMatrix(std::int64_t rows, std::int64_t cols, std::string_view name);

inline TValueVariant Share(TMatrixData m) { return MatrixPtr(std::make_shared<const TMatrixData>(std::move(m))); }

// Bodies kept in other files.
TValueVariant InterpolBody(ValueArgs args);
TValueVariant VectorFromFileBody(ValueArgs args);
TValueVariant MatrixFromFileBody(ValueArgs args);

}  // namespace tq::predef
