/*
 * Helpers for predefined functions: numbered error messages and the exception that carries them,
 * tests of matrix values, a power that stays defined at its edges, pattern matching and the text
 * form of values. Matching and length step through UTF-8 by the same character helper, so they
 * agree on what one character is. The math library folder is the only state kept between calls.
 */
#include <tq/lang/pdf.h>

#include <cmath>
#include <string>
#include <vector>

#include <tq/lang/floatformat.h>

namespace tq {

namespace {

// Message n stands at index n - 1, so an entry inserted in the middle renumbers all after it.
constexpr std::string_view kPdfMessages[PdfMessageCount] = {
    "Операнд не является матрицей",
    "Операнд не является вектором",
    "Операнды имеют различную размерность",
    "Число столбцов первой матрицы не равно числу строк второй матрицы",
    "Неверный индекс строки",
    "Неверный индекс столбца",
    "Не найдена _MATHTQW.DLL",
    "Операнд должен быть квадратной матрицей",
    "Вырожденная матрица",
    "Матрица симметричная, но не положительно определенная",
    "Прерывание во время вычисления",
    "Корень не найден",
    "Аргумент за границами области определения табличной функции",
    "Файл не найден",
    "Колонка не найдена",
    "Неверный элемент таблицы",
    "Таблица содержит одинаковые строки",
    "Ошибка при записи в файл",
};

// The length in bytes of the UTF-8 character at t[i]: a byte that starts no valid sequence is a
// character of its own.
std::size_t CharLength(std::string_view t, std::size_t i) {
  const auto c = static_cast<unsigned char>(t[i]);
  // A stray continuation byte (0x80 to 0xBF) gets 1. Bytes from 0xF8 get 3 here, but the next line
  // turns them into 1, as it does a sequence cut off by the end of the text.
  std::size_t n = c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  if (c >= 0xF8 || i + n > t.size()) return 1;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(t[i + k]) & 0xC0) != 0x80) return 1;
  return n;
}

std::string Trim(std::string s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

std::string ScalarText(const TValueVariant& v) {
  if (std::holds_alternative<std::monostate>(v)) return "?";
  if (auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
  if (auto* d = std::get_if<double>(&v)) return FormatFloat(*d, ffGeneral, 8, 3);
  if (auto* f = std::get_if<float>(&v)) return FormatFloat(*f, ffGeneral, 8, 3);
  return VariantToString(v);
}

// A function-local static is built on first use, so a call during another file's static
// initialization finds it ready.
std::string& Folder() {
  static std::string folder;
  return folder;
}

}  // namespace

std::string_view PdfMessage(int n) { return n >= 1 && n <= PdfMessageCount ? kPdfMessages[n - 1] : ""; }

// With n = 0 the text is just the function name and extra. It never returns, so callers need no
// fallback after it.
void RaisePdfError(std::string_view function, int n, std::string_view extra) {
  std::string m(function);
  m += ": ";
  if (n != 0) {
    m += PdfMessage(n);
    m += ' ';
  }
  m += extra;
  throw pdfException(m);
}

// A null pointer and a 0 by 0 matrix both fail; one with a single zero dimension passes.
bool IsMatrixValue(const TValueVariant& v) {
  auto* m = std::get_if<MatrixPtr>(&v);
  return m && *m && !((*m)->Rows() == 0 && (*m)->Cols() == 0);
}

// The first test must stay first: std::get throws when the variant holds something else.
bool IsColumnVectorValue(const TValueVariant& v) { return IsMatrixValue(v) && std::get<MatrixPtr>(v)->Cols() == 1; }

double PowerOf(double base, double exponent) {
  // The exponent is not looked at yet, so 0 to the power 0 and -8 to the power 3 both give 0.
  if (!(base >= 1E-323)) return 0;  // zero, negative, tiny (and NaN)
  double p = std::exp(std::fabs(exponent) * std::log(base));
  if (exponent >= 0) return p;
  // The power was taken with the exponent's absolute value and is inverted here: 2 to -3 gives 1 /
  // 8. Where it underflowed, as for 0.1 to -400, 1E308 stands in for a division by zero.
  return std::fabs(p) < 1E-323 ? 1E308 : 1 / p;
}

bool LikeMatch(std::string_view text, std::string_view pattern) {
  // Character by character, "_" matching any one and "%" any run; on a mismatch the last "%" takes
  // one character more of the text. Nothing is allocated: a query tests every element with it.
  std::size_t t = 0, p = 0;
  // star is the pattern position just after the last "%", resume the text position where the run
  // it covers ends.
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '%') {
      star = ++p;
      resume = t;
      continue;
    }
    if (p < pattern.size()) {
      const std::size_t tn = CharLength(text, t), pn = CharLength(pattern, p);
      if ((pn == 1 && pattern[p] == '_') || text.substr(t, tn) == pattern.substr(p, pn)) {
        t += tn;
        p += pn;
        continue;
      }
    }
    if (star == std::string_view::npos) return false;
    // For "abab" and "%ab" the pattern is used up at t = 2, so the run grows to "a", then to "ab",
    // and the second "ab" matches through the end.
    resume += CharLength(text, resume);
    t = resume;
    p = star;
  }
  while (p < pattern.size() && pattern[p] == '%') ++p;
  return p == pattern.size();
}

// A 2 by 2 matrix reads "[1,2;3,4]", an empty one "[]", and a null one "?", like a missing value.
std::string VariantToText(const TValueVariant& v) {
  if (auto* mp = std::get_if<MatrixPtr>(&v)) {
    if (!*mp) return "?";
    const TMatrixData& m = **mp;
    std::string s = "[";
    for (std::int32_t i = 1; i <= m.Rows(); ++i) {
      if (i > 1) s += ';';
      for (std::int32_t j = 1; j <= m.Cols(); ++j) {
        if (j > 1) s += ',';
        s += FormatFloat(m.At(i, j), ffGeneral, 8, 3);
      }
    }
    return s + "]";
  }
  return Trim(ScalarText(v));
}

// An empty list gives -2147483647.
std::int32_t MaxIntOf(std::span<const std::int32_t> values) {
  std::int32_t r = -2147483647;
  for (std::int32_t v : values)
    if (v > r) r = v;
  return r;
}

std::int32_t Utf8Length(std::string_view text) {
  std::int32_t n = 0;
  for (std::size_t i = 0; i < text.size(); i += CharLength(text, i)) ++n;
  return n;
}

void SetMathLibFolder(std::string folder) { Folder() = std::move(folder); }
// The reference is to the stored string itself, so a later SetMathLibFolder changes what its
// holder sees.
const std::string& MathLibFolder() { return Folder(); }

}  // namespace tq
