// Bodies of the matrix and string predefined functions, and the table of bodies by code.
#include <algorithm>
#include <cmath>
#include <string>

#include <tq/lang/texts.h>

#include "predef_args.h"

namespace tq {

namespace predef {

// The returned reference points into the matrix that v holds, so it is good only while v keeps
// that matrix. The bodies here use it within the call and put their results in new matrices.
const TMatrixData& MatrixArg(const TValueVariant& v, std::string_view name, std::string_view extra) {
  if (!IsMatrixValue(v)) RaisePdfError(name, pdfmsg::NotMatrix, extra);
  return *std::get<MatrixPtr>(v);
}

// The vector is still a MatrixPtr, so callers read element i as At(i, 1) or walk Data().
const TMatrixData& VectorArg(const TValueVariant& v, std::string_view name, std::string_view extra) {
  if (!IsColumnVectorValue(v)) RaisePdfError(name, pdfmsg::NotVector, extra);
  return *std::get<MatrixPtr>(v);
}

// Negative sizes are clamped to 0 and so give an empty matrix, not an error. Each dimension is
// tested before the product: with both at most 2^27 the product is at most 2^54 and cannot
// overflow 64 bits. For example, 2^27 x 1 passes and 2^27 x 2 is refused, and so is 0 x (2^27 +
// 1), although it would hold no elements.
TMatrixData NewMatrix(std::int64_t rows, std::int64_t cols, std::string_view name) {
  rows = std::max<std::int64_t>(rows, 0);
  cols = std::max<std::int64_t>(cols, 0);
  // 2^27 elements (1 GiB) is far beyond any model's matrix; refuse rather than exhaust memory.
  if (rows > (std::int64_t{1} << 27) || cols > (std::int64_t{1} << 27) || rows * cols > (std::int64_t{1} << 27))
    RaisePdfError(name, pdfmsg::None,
                  langtext::MatrixTooLarge + std::to_string(rows) + "," + std::to_string(cols) + "]");
  // Both sizes are at most 2^27 here, so narrowing to 32 bits loses nothing.
  return TMatrixData(static_cast<std::int32_t>(rows), static_cast<std::int32_t>(cols));
}

}  // namespace predef

using namespace predef;

namespace {

// With one argument the result is a column: ones(3) is 3 x 1.
TValueVariant Filled(ValueArgs a, double value, std::string_view name) {
  TMatrixData m = NewMatrix(Int(a, 0), a.size() > 1 ? Int(a, 1) : 1, name);
  // A fill of 0 is skipped, which relies on a new TMatrixData starting out as zeros; Eye relies on
  // the same for its off-diagonal elements.
  if (value != 0)
    for (std::int32_t j = 1; j <= m.Cols(); ++j)
      for (std::int32_t i = 1; i <= m.Rows(); ++i) m.At(i, j) = value;
  return Share(std::move(m));
}
TValueVariant Zeros(ValueArgs a) { return Filled(a, 0, "zeros"); }
TValueVariant Ones(ValueArgs a) { return Filled(a, 1, "ones"); }

TValueVariant Eye(ValueArgs a) {
  std::int32_t n = Int(a, 0);
  TMatrixData m = NewMatrix(n, n, "eye");
  for (std::int32_t i = 1; i <= m.Rows(); ++i) m.At(i, i) = 1;
  return Share(std::move(m));
}

// The dot product of two columns of equal length: (1, 2, 3) and (4, 5, 6) give 4 + 10 + 18 = 32.
TValueVariant Scalar(ValueArgs a) {
  const TMatrixData& x = VectorArg(Arg(a, 0), "scalar", "->X1");
  const TMatrixData& y = VectorArg(Arg(a, 1), "scalar", "->X2");
  if (x.Rows() != y.Rows()) RaisePdfError("scalar", pdfmsg::SizesDiffer);
  double s = 0;
  for (std::size_t i = 0; i < x.Data().size(); ++i) s += x.Data()[i] * y.Data()[i];
  return s;
}

TValueVariant Inv(ValueArgs a) { return PdfInv(Arg(a, 0)); }
TValueVariant Det(ValueArgs a) { return PdfDet(Arg(a, 0)); }
// The kind is a template parameter so that each norm is a separate function with the plain body
// signature, which FindValueBody can return.
template <int Kind>
TValueVariant Norm(ValueArgs a) {
  return MatrixNorm(Arg(a, 0), Kind);
}
template <int Kind>
TValueVariant VNorm(ValueArgs a) {
  return VectorNorm(Arg(a, 0), Kind);
}

// The index is 1-based and checked before the result is made. The row is copied, so the result
// shares nothing with the argument.
TValueVariant Row(ValueArgs a) {
  const TMatrixData& m = MatrixArg(Arg(a, 0), "row");
  std::int32_t i = Int(a, 1);
  if (i < 1 || i > m.Rows()) RaisePdfError("row", pdfmsg::BadRowIndex);
  TMatrixData r(1, m.Cols());
  for (std::int32_t j = 1; j <= m.Cols(); ++j) r.At(1, j) = m.At(i, j);
  return Share(std::move(r));
}

TValueVariant Column(ValueArgs a) {
  const TMatrixData& m = MatrixArg(Arg(a, 0), "column");
  std::int32_t j = Int(a, 1);
  if (j < 1 || j > m.Cols()) RaisePdfError("column", pdfmsg::BadColumnIndex);
  TMatrixData r(m.Rows(), 1);
  for (std::int32_t i = 1; i <= m.Rows(); ++i) r.At(i, 1) = m.At(i, j);
  return Share(std::move(r));
}

// The starting element must lie inside the matrix, but the requested block may reach past its
// edge; elements with no source keep their initial value. From a 3 x 3 matrix, start (2, 2) and
// size 3 x 3 copy elements (2..3, 2..3) into the top left 2 x 2 of the result and leave its third
// row and column untouched.
TValueVariant Submatrix(ValueArgs a) {
  const TMatrixData& m = MatrixArg(Arg(a, 0), "submatrix");
  std::int32_t i0 = Int(a, 1), j0 = Int(a, 2), rows = Int(a, 3), cols = Int(a, 4);
  if (i0 < 1 || i0 > m.Rows()) RaisePdfError("submatrix", pdfmsg::BadRowIndex);
  if (j0 < 1 || j0 > m.Cols()) RaisePdfError("submatrix", pdfmsg::BadColumnIndex);
  TMatrixData r = NewMatrix(rows, cols, "submatrix");
  for (std::int32_t l = 1; l <= r.Cols(); ++l) {
    // Summed in 64 bits, since a start index plus a large requested size could exceed 32 bits
    // before the bound test stops the loop.
    std::int64_t j = std::int64_t{j0} + l - 1;
    if (j > m.Cols()) break;
    for (std::int32_t k = 1; k <= r.Rows(); ++k) {
      std::int64_t i = std::int64_t{i0} + k - 1;
      if (i > m.Rows()) break;
      r.At(k, l) = m.At(static_cast<std::int32_t>(i), static_cast<std::int32_t>(j));
    }
  }
  return Share(std::move(r));
}

// The double quotes become part of the resulting string value.
TValueVariant ToStringBody(ValueArgs a) { return "\"" + VariantToText(Arg(a, 0)) + "\""; }

// Sizes are checked before the index, so a call wrong in both reports the sizes.
TValueVariant PutRow(ValueArgs a) {
  const TMatrixData& m = MatrixArg(Arg(a, 0), "putrow");
  const TMatrixData& v = MatrixArg(Arg(a, 2), "putrow");
  if (v.Rows() != 1 || v.Cols() != m.Cols()) RaisePdfError("putrow", pdfmsg::SizesDiffer);
  std::int32_t i = Int(a, 1);
  if (i < 1 || i > m.Rows()) RaisePdfError("putrow", pdfmsg::BadRowIndex);
  // The change goes into a copy, because the argument's matrix is shared and other holders must
  // not see it altered.
  TMatrixData r = m;
  for (std::int32_t j = 1; j <= m.Cols(); ++j) r.At(i, j) = v.At(1, j);
  return Share(std::move(r));
}

TValueVariant PutColumn(ValueArgs a) {
  const TMatrixData& m = MatrixArg(Arg(a, 0), "PUTCOLUMN");
  const TMatrixData& v = VectorArg(Arg(a, 2), "PUTCOLUMN");
  if (v.Rows() != m.Rows()) RaisePdfError("PUTCOLUMN", pdfmsg::SizesDiffer);
  std::int32_t j = Int(a, 1);
  if (j < 1 || j > m.Cols()) RaisePdfError("PUTCOLUMN", pdfmsg::BadColumnIndex);
  TMatrixData r = m;
  for (std::int32_t i = 1; i <= m.Rows(); ++i) r.At(i, j) = v.At(i, 1);
  return Share(std::move(r));
}

// Element (i, j) moves to (j, i), so a 2 x 3 matrix becomes 3 x 2 and its element (1, 3) lands at
// (3, 1).
TValueVariant Transp(ValueArgs a) {
  const TMatrixData& m = MatrixArg(Arg(a, 0), "matrix transposing");
  TMatrixData r(m.Cols(), m.Rows());
  for (std::int32_t j = 1; j <= m.Cols(); ++j)
    for (std::int32_t i = 1; i <= m.Rows(); ++i) r.At(j, i) = m.At(i, j);
  return Share(std::move(r));
}

// Adds row by row. Floating-point sums depend on the order, so another traversal could change the
// last digits of the sum, mean and variance.
double SumOf(const TMatrixData& m) {
  double s = 0;
  for (std::int32_t i = 1; i <= m.Rows(); ++i)
    for (std::int32_t j = 1; j <= m.Cols(); ++j) s += m.At(i, j);
  return s;
}

// An empty matrix has no mean (0 / 0) and a 1 x 1 matrix no variance: both give NaN, which ISNAN sees.
TValueVariant Sum(ValueArgs a) { return SumOf(MatrixArg(Arg(a, 0), "sum")); }
TValueVariant Mean(ValueArgs a) {
  const TMatrixData& m = MatrixArg(Arg(a, 0), "mean");
  // The sizes are multiplied as doubles, so the element count cannot overflow an integer.
  return SumOf(m) / (double(m.Rows()) * double(m.Cols()));
}
// The sample variance, with divisor n - 1, in two passes: the mean first, then the squared
// deviations. For 1, 2, 3, 4 the mean is 2.5, the squares add up to 5 and the result is 5 / 3.
TValueVariant Variance(ValueArgs a) {
  const TMatrixData& m = MatrixArg(Arg(a, 0), "variance");
  double n = double(m.Rows()) * double(m.Cols());
  double mean = SumOf(m) / n, s = 0;
  for (double e : m.Data()) s += (e - mean) * (e - mean);
  return s / (n - 1);
}

}  // namespace

double MatrixNorm(const TValueVariant& v, int kind) {
  // Entry 0 is a filler so that kind indexes the table directly. The names serve only the error
  // text; a kind outside 1..5 is still passed on to the library.
  static constexpr std::string_view names[] = {"", "norm1", "normE", "norminf", "normspectr", "norm_m"};
  std::string_view name = kind >= 1 && kind <= 5 ? names[kind] : "norm";
  const TMatrixData& m = MatrixArg(v, name);
  return CurrentMathLib().MatrixNorm(m.Rows(), m.Cols(), m.Data().data(), kind);
}

double VectorNorm(const TValueVariant& v, int kind) {
  static constexpr std::string_view names[] = {"", "vnorm1", "vnorm2", "vnorminf"};
  std::string_view name = kind >= 1 && kind <= 3 ? names[kind] : "vnorm";
  const TMatrixData& m = VectorArg(v, name);
  return CurrentMathLib().VectorNorm(m.Rows(), m.Data().data(), kind);
}

MatrixPtr PdfInv(const TValueVariant& v) {
  const TMatrixData& m = MatrixArg(v, "inv");
  // The library call takes a single dimension, so squareness has to be established first.
  if (m.Rows() != m.Cols()) RaisePdfError("inv", pdfmsg::NotSquare);
  TMatrixData r(m.Rows(), m.Rows());
  int status = msDone;
  // The library writes straight into r's buffer. r is a non-const local at this point and becomes
  // shared and const only on return, after the status has been checked.
  CurrentMathLib().Inverse(m.Rows(), m.Data().data(), const_cast<double*>(r.Data().data()), status);
  if (status == msNotPositiveDefinite) RaisePdfError("inv", pdfmsg::NotPositiveDefinite);
  if (status == msSingular) RaisePdfError("inv", pdfmsg::Singular);
  return std::make_shared<const TMatrixData>(std::move(r));
}

double PdfDet(const TValueVariant& v) {
  const TMatrixData& m = MatrixArg(v, "det");
  if (m.Rows() != m.Cols()) RaisePdfError("det", pdfmsg::NotSquare);
  int status = msDone;
  double d = CurrentMathLib().Determinant(m.Rows(), m.Data().data(), status);
  // A matrix reported as singular raises an error here; it does not yield a determinant of 0.
  if (status == msSingular) RaisePdfError("det", pdfmsg::Singular);
  return d;
}

// Null means that the code has no body over values. InstallMatrixBodies probes every code with
// this function and routes the non-null ones to ValueBodyOf, which looks the body up again on each
// call, so a new case here is enough to install a body. INTEGRAL, ROOT, MINFUN and MAXFUN are set
// separately after that loop, because they need the unevaluated expression.
ValueBody FindValueBody(int code) {
  switch (code) {
    case pdf::ZEROS: return Zeros;
    case pdf::ONES: return Ones;
    case pdf::EYE: return Eye;
    case pdf::SCALAR: return Scalar;
    case pdf::INV: return Inv;
    case pdf::NORM1: return Norm<nkNorm1>;
    case pdf::NORME: return Norm<nkNormE>;
    case pdf::NORMINF: return Norm<nkNormInf>;
    case pdf::NORMSPECTR: return Norm<nkNormSpectr>;
    case pdf::NORM_M: return Norm<nkNormM>;
    case pdf::ROW: return Row;
    case pdf::COLUMN: return Column;
    case pdf::SUBMATRIX: return Submatrix;
    case pdf::VNORM1: return VNorm<vkNorm1>;
    case pdf::VNORM2: return VNorm<vkNorm2>;
    case pdf::VNORMINF: return VNorm<vkNormInf>;
    case pdf::TOSTRING: return ToStringBody;
    case pdf::PUTROW: return PutRow;
    case pdf::PUTCOLUMN: return PutColumn;
    case pdf::INTERPOL: return InterpolBody;
    case pdf::VECTORFROMFILE: return VectorFromFileBody;
    case pdf::MATRIXFROMFILE: return MatrixFromFileBody;
    case pdf::DET: return Det;
    case pdf::TRANSP: return Transp;
    case pdf::MEAN: return Mean;
    case pdf::VARIANCE: return Variance;
    case pdf::SUM: return Sum;
    default: return nullptr;
  }
}

}  // namespace tq
