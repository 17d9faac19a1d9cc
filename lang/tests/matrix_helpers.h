#pragma once
// Matrix values for tests, written row by row as they read.
#include <initializer_list>
#include <memory>
#include <vector>

#include <tq/lang/pdf.h>
#include <tq/lang/value.h>

namespace tq::testing {

inline MatrixPtr Mat(std::int32_t rows, std::int32_t cols, std::initializer_list<double> rowWise) {
  TMatrixData m(rows, cols);
  auto it = rowWise.begin();
  for (std::int32_t i = 1; i <= rows; ++i)
    for (std::int32_t j = 1; j <= cols; ++j) m.At(i, j) = it != rowWise.end() ? *it++ : 0.0;
  return std::make_shared<const TMatrixData>(std::move(m));
}

inline MatrixPtr Col(std::initializer_list<double> v) { return Mat(static_cast<std::int32_t>(v.size()), 1, v); }

// Calls the body of `code` over the given values.
inline TValueVariant Call(int code, std::initializer_list<TValueVariant> values) {
  std::vector<TtqValue> held;
  held.reserve(values.size());
  for (const auto& v : values) held.emplace_back(v);
  std::vector<const TtqValue*> args;
  for (const auto& v : held) args.push_back(&v);
  ValueBody body = FindValueBody(code);
  if (!body) throw std::logic_error("no body");
  return body(args);
}

inline const TMatrixData& M(const TValueVariant& v) { return *std::get<MatrixPtr>(v); }

// The message of the exception `f` raises; "" when it raises none.
template <class F>
std::string ErrorOf(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

}  // namespace tq::testing
