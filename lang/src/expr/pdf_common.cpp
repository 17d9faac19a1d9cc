#include <tq/lang/pdf.h>

#include <cmath>
#include <string>
#include <vector>

#include <tq/lang/floatformat.h>

namespace tq {

namespace {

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

// The characters of a UTF-8 text, each as its byte range; a byte that starts no valid sequence is a
// character of its own.
std::vector<std::string_view> Characters(std::string_view t) {
  std::vector<std::string_view> out;
  out.reserve(t.size());
  std::size_t i = 0;
  while (i < t.size()) {
    auto c = static_cast<unsigned char>(t[i]);
    std::size_t n = c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (c >= 0xF8 || i + n > t.size()) n = 1;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(t[i + k]) & 0xC0) != 0x80) {
        n = 1;
        break;
      }
    out.push_back(t.substr(i, n));
    i += n;
  }
  return out;
}

using Chars = std::vector<std::string_view>;

bool SegmentAt(const Chars& text, std::size_t at, const Chars& seg) {
  if (at + seg.size() > text.size()) return false;
  for (std::size_t k = 0; k < seg.size(); ++k)
    if (seg[k] != "_" && seg[k] != text[at + k]) return false;
  return true;
}

// The first position from `from` at which seg fits wholly before `limit`, or npos.
std::size_t LikeFindSegment(const Chars& text, std::size_t from, std::size_t limit, const Chars& seg) {
  for (std::size_t at = from; at + seg.size() <= limit; ++at)
    if (SegmentAt(text, at, seg)) return at;
  return std::string_view::npos;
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

std::string& Folder() {
  static std::string folder;
  return folder;
}

}  // namespace

std::string_view PdfMessage(int n) { return n >= 1 && n <= PdfMessageCount ? kPdfMessages[n - 1] : ""; }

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

bool IsMatrixValue(const TValueVariant& v) {
  auto* m = std::get_if<MatrixPtr>(&v);
  return m && *m && !((*m)->Rows() == 0 && (*m)->Cols() == 0);
}

bool IsColumnVectorValue(const TValueVariant& v) {
  return IsMatrixValue(v) && std::get<MatrixPtr>(v)->Cols() == 1;
}

double PowerOf(double base, double exponent) {
  if (!(base >= 1E-323)) return 0;  // zero, negative, tiny (and NaN)
  double p = std::exp(std::fabs(exponent) * std::log(base));
  if (exponent >= 0) return p;
  return std::fabs(p) < 1E-323 ? 1E308 : 1 / p;
}

bool LikeMatch(std::string_view text, std::string_view pattern) {
  Chars t = Characters(text);
  std::vector<Chars> segs(1);
  std::size_t total = 0;
  for (std::string_view c : Characters(pattern)) {
    if (c == "%") {
      segs.emplace_back();
    } else {
      segs.back().push_back(c);
      ++total;
    }
  }
  if (t.size() < total) return false;
  if (segs.size() == 1) return t.size() == segs[0].size() && SegmentAt(t, 0, segs[0]);
  const Chars& first = segs.front();
  const Chars& last = segs.back();
  if (first.size() + last.size() > t.size()) return false;
  if (!SegmentAt(t, 0, first)) return false;
  std::size_t lastAt = t.size() - last.size();
  if (!SegmentAt(t, lastAt, last)) return false;
  std::size_t pos = first.size();
  for (std::size_t k = 1; k + 1 < segs.size(); ++k) {
    if (segs[k].empty()) continue;
    std::size_t at = LikeFindSegment(t, pos, lastAt, segs[k]);
    if (at == std::string_view::npos) return false;
    pos = at + segs[k].size();
  }
  return true;
}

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

std::int32_t MaxIntOf(std::span<const std::int32_t> values) {
  std::int32_t r = -2147483647;
  for (std::int32_t v : values)
    if (v > r) r = v;
  return r;
}

std::int32_t Utf8Length(std::string_view text) { return static_cast<std::int32_t>(Characters(text).size()); }

void SetMathLibFolder(std::string folder) { Folder() = std::move(folder); }
const std::string& MathLibFolder() { return Folder(); }

}  // namespace tq
