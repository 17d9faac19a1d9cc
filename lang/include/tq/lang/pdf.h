#pragma once
// Predefined functions of the expression language: their errors, the bodies of the matrix, string,
// numerical and table-file functions over evaluated values, and the helpers the operators and the
// query languages share (power, LIKE, value text).
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tq/base/exceptions.h>
#include <tq/lang/mathlib.h>
#include <tq/lang/predef.h>
#include <tq/lang/value.h>

namespace tq {

class pdfException : public Exception {
 public:
  using Exception::Exception;
};

// The message table of the predefined functions, n = 1..18; "" outside.
std::string_view PdfMessage(int n);
inline constexpr int PdfMessageCount = 18;

// The message numbers by name (0 is no text: the extra text alone).
namespace pdfmsg {
inline constexpr int None = 0;
inline constexpr int NotMatrix = 1;     // "Операнд не является матрицей"
inline constexpr int NotVector = 2;     // "Операнд не является вектором"
inline constexpr int SizesDiffer = 3;   // "Операнды имеют различную размерность"
inline constexpr int ProductSizes = 4;  // "Число столбцов первой матрицы не равно числу строк второй матрицы"
inline constexpr int BadRowIndex = 5;   // "Неверный индекс строки"
inline constexpr int BadColumnIndex = 6;  // "Неверный индекс столбца"
inline constexpr int NoMathLibrary = 7;   // "Не найдена _MATHTQW.DLL"
inline constexpr int NotSquare = 8;  // "Операнд должен быть квадратной матрицей"
inline constexpr int Singular = 9;   // "Вырожденная матрица"
inline constexpr int NotPositiveDefinite = 10;  // "Матрица симметричная, но не положительно определенная"
inline constexpr int Interrupted = 11;  // "Прерывание во время вычисления"
inline constexpr int NoRoot = 12;       // "Корень не найден"
inline constexpr int OutsideTable = 13;  // "Аргумент за границами области определения табличной функции"
inline constexpr int FileNotFound = 14;     // "Файл не найден"
inline constexpr int ColumnNotFound = 15;   // "Колонка не найдена"
inline constexpr int BadTableElement = 16;  // "Неверный элемент таблицы"
inline constexpr int DuplicateRows = 17;    // "Таблица содержит одинаковые строки"
inline constexpr int FileWriteError = 18;   // "Ошибка при записи в файл"
}  // namespace pdfmsg

// Raises pdfException: name, ": ", text n, " ", extra; with n = 0 name, ": ", extra.
[[noreturn]] void RaisePdfError(std::string_view function, int n, std::string_view extra = {});

// Argument tests of the matrix functions: a matrix value that is not 0 x 0; and of one column.
bool IsMatrixValue(const TValueVariant& v);
bool IsColumnVectorValue(const TValueVariant& v);

// The real power of the "**" operator: 0 for a base below 1E-323; a negative exponent gives 1 / p,
// or 1E308 when p is below 1E-323.
double PowerOf(double base, double exponent);

// The LIKE test of the query languages over whole characters: "%" any run, "_" one character, the
// whole text must match; no escape character.
bool LikeMatch(std::string_view text, std::string_view pattern);

// The text TOSTRING puts between double quotes: "?" for no value, matrices "[a,b;c,d]", reals in the
// general format with 8 digits and at least 3 exponent digits, Booleans "true"/"false".
std::string VariantToText(const TValueVariant& v);

// The largest of the integers, starting from -2147483647.
std::int32_t MaxIntOf(std::span<const std::int32_t> values);

// Number of characters (code points) of a UTF-8 text.
std::int32_t Utf8Length(std::string_view text);

// --- Bodies over evaluated arguments -----------------------------------------------------------

// Arguments as evaluated, in order; nullptr for one that gave no value.
using ValueArgs = std::span<const TtqValue* const>;
// A body gives the result's contents (a scalar or a MatrixPtr).
using ValueBody = TValueVariant (*)(ValueArgs args);
// The body of a function that computes on values alone (the matrix functions, TOSTRING, INTERPOL and
// the table files), or nullptr for the others: the scalar functions with SIZE, LENGTH, MIN and MAX,
// the numerical methods (PdfIntegral and friends), DERIV.
ValueBody FindValueBody(int code);

// --- Math layer ---------------------------------------------------------------------------------

// Matrix norms, kind nkNorm1..nkNormM (the matrix test names "norm1", "normE", "norminf",
// "normspectr", "norm_m").
double MatrixNorm(const TValueVariant& m, int kind);
// Vector norms, kind vkNorm1..vkNormInf ("vnorm1", "vnorm2", "vnorminf").
double VectorNorm(const TValueVariant& v, int kind);
MatrixPtr PdfInv(const TValueVariant& m);
double PdfDet(const TValueVariant& m);

// The function of a numerical method at x. It throws to stop the method: the wrappers raise "Integral",
// "Root" or "MinFun" with text 11 and the cause (the thrown message) as extra text.
// The evaluator of the expression hands in such a function; it keeps its own state, so a numerical
// method inside the function of another one works.
double PdfIntegral(const MathFunction& f, double a, double b, double eps);
double PdfRoot(const MathFunction& f, double a, double b, double eps);
double PdfMinFun(const MathFunction& f, double a, double b, double eps);
// MINFUN of -f; its errors name "MinFun".
double PdfMaxFun(const MathFunction& f, double a, double b, double eps);

// A MathFunction over an evaluator that yields a value or nothing: no value, the unassigned value or
// a value that is no number stop the method with that cause.
MathFunction IntegrandOf(std::function<std::unique_ptr<TtqValue>(double)> evaluate);

// The value at x of the natural cubic spline through the table (X, Y); the prepared spline of a pair
// of tables is kept in a small cache keyed by the tables' contents.
double PdfInterpol(const TValueVariant& x, const TValueVariant& y, double at);
// Entries of the interpolation cache now held, and its bound.
std::size_t InterpolCacheSize();
inline constexpr std::size_t InterpolCacheLimit = 16;
void ClearInterpolCache();

// --- Table files ----------------------------------------------------------------------------------

// Table files are read whole into memory: a file longer than MaxTableFileBytes, or a table of more
// than MaxTableElements rows x columns, is refused with text 16 before anything that large is made: the
// extra text names the file, and for the table the row at which it passes the limit and its width then.
inline constexpr std::uint64_t MaxTableFileBytes = 64u << 20;
inline constexpr std::uint64_t MaxTableElements = 1u << 24;

// A column vector read from a text table: column as text names a column of the header line, as an
// integer counts from 1; an empty value reads the first column.
MatrixPtr VectorFromFile(const std::string& file, const TValueVariant& column);
// A matrix read from a text table; a first line that does not read as numbers is a header.
MatrixPtr MatrixFromFile(const std::string& file);

// The main window sets the folder of the outside math library; our layer is linked in, so it is kept
// only for callers.
void SetMathLibFolder(std::string folder);
const std::string& MathLibFolder();

}  // namespace tq
