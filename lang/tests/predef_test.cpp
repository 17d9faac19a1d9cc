// Bodies of the matrix and string predefined functions, LIKE, the value text and the power.
#include <cmath>
#include <limits>
#include <random>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <tq/lang/pdf.h>

#include "matrix_helpers.h"

namespace tq {
namespace {

using testing::Call;
using testing::Col;
using testing::ErrorOf;
using testing::M;
using testing::Mat;

// 2 x 3 with distinct entries: a row/column swap or an index slip shows.
const MatrixPtr B = Mat(2, 3, {1, 2, 3, 4, 5, 6});

// Values are listed row by row: in a 2 x 3 matrix, element (2,1) is rowWise[3]. A wrong type or
// size returns before any element is read, but only from this helper, so the calling test goes on.
// For a matrix without elements the size alone is checked.
void ExpectMatrix(const TValueVariant& v, std::int32_t rows, std::int32_t cols, std::vector<double> rowWise) {
  ASSERT_TRUE(std::holds_alternative<MatrixPtr>(v));
  const TMatrixData& m = M(v);
  ASSERT_EQ(m.Rows(), rows);
  ASSERT_EQ(m.Cols(), cols);
  for (std::int32_t i = 1; i <= rows; ++i)
    for (std::int32_t j = 1; j <= cols; ++j)
      EXPECT_DOUBLE_EQ(m.At(i, j), rowWise[std::size_t((i - 1) * cols + (j - 1))]) << i << "," << j;
}

TEST(PredefTest, MessagesAndRaisePdfError) {
  EXPECT_EQ(PdfMessage(1), "Операнд не является матрицей");
  EXPECT_EQ(PdfMessage(18), "Ошибка при записи в файл");
  EXPECT_EQ(PdfMessage(0), "");
  EXPECT_EQ(PdfMessage(19), "");
  // The message is the name, the text of the code, a blank and the optional detail. Without a
  // detail the blank stays at the end, which is why expected texts in these tests end in one; code
  // 0 gives the detail alone.
  EXPECT_EQ(ErrorOf([] { RaisePdfError("row", 5); }), "row: Неверный индекс строки ");
  EXPECT_EQ(ErrorOf([] { RaisePdfError("Integral", 0, "error 3"); }), "Integral: error 3");
  EXPECT_THROW(RaisePdfError("x", 1), pdfException);
}

TEST(PredefTest, MatrixTests) {
  EXPECT_TRUE(IsMatrixValue(B));
  EXPECT_FALSE(IsColumnVectorValue(B));
  EXPECT_TRUE(IsColumnVectorValue(Col({1, 2})));
  EXPECT_TRUE(IsColumnVectorValue(Mat(0, 1, {})));  // ZEROS(0)
  // Having no elements does not decide by itself: 0 x 1 above is still a column vector, while 0 x
  // 0 is not a matrix.
  EXPECT_FALSE(IsMatrixValue(Mat(0, 0, {})));
  EXPECT_FALSE(IsMatrixValue(TValueVariant(1.0)));
  EXPECT_FALSE(IsMatrixValue(TValueVariant(MatrixPtr())));
}

TEST(PredefTest, BuildingMatrices) {
  ExpectMatrix(Call(pdf::ZEROS, {2, 3}), 2, 3, {0, 0, 0, 0, 0, 0});
  ExpectMatrix(Call(pdf::ONES, {3}), 3, 1, {1, 1, 1});
  ExpectMatrix(Call(pdf::EYE, {2}), 2, 2, {1, 0, 0, 1});
  ExpectMatrix(Call(pdf::ZEROS, {0}), 0, 1, {});
  // A negative size counts as 0 and the other dimension is kept, so the result is 0 x 3 rather
  // than an error.
  ExpectMatrix(Call(pdf::ZEROS, {-2, 3}), 0, 3, {});
  // 1E10 elements are more than a 32-bit count can hold. Only the prefix is compared, so the
  // wording after it may change.
  EXPECT_NE(ErrorOf([] { Call(pdf::ZEROS, {100000, 100000}); }).find("zeros: "), std::string::npos);
  ExpectMatrix(Call(pdf::TRANSP, {B}), 3, 2, {1, 4, 2, 5, 3, 6});
  EXPECT_EQ(ErrorOf([] { Call(pdf::TRANSP, {1.0}); }), "matrix transposing: Операнд не является матрицей ");
}

TEST(PredefTest, RowsColumnsAndSubmatrices) {
  ExpectMatrix(Call(pdf::ROW, {B, 2}), 1, 3, {4, 5, 6});
  ExpectMatrix(Call(pdf::COLUMN, {B, 3}), 2, 1, {3, 6});
  struct Bad {
    int code;
    std::vector<TValueVariant> args;
    std::string message;
  };
  const Bad bad[] = {
      {pdf::ROW, {B, 0}, "row: Неверный индекс строки "},
      {pdf::ROW, {B, 3}, "row: Неверный индекс строки "},
      {pdf::COLUMN, {B, 4}, "column: Неверный индекс столбца "},
      {pdf::COLUMN, {1.0, 1}, "column: Операнд не является матрицей "},
      {pdf::SUBMATRIX, {B, 3, 1, 1, 1}, "submatrix: Неверный индекс строки "},
      {pdf::SUBMATRIX, {B, 1, 0, 1, 1}, "submatrix: Неверный индекс столбца "},
      {pdf::PUTROW, {B, 1, Mat(1, 2, {7, 8})}, "putrow: Операнды имеют различную размерность "},
      {pdf::PUTROW, {B, 1, Col({7, 8, 9})}, "putrow: Операнды имеют различную размерность "},
      {pdf::PUTROW, {B, 3, Mat(1, 3, {7, 8, 9})}, "putrow: Неверный индекс строки "},
      {pdf::PUTROW, {B, 1, 2.0}, "putrow: Операнд не является матрицей "},
      {pdf::PUTCOLUMN, {B, 1, Mat(1, 2, {7, 8})}, "PUTCOLUMN: Операнд не является вектором "},
      {pdf::PUTCOLUMN, {B, 1, Col({7, 8, 9})}, "PUTCOLUMN: Операнды имеют различную размерность "},
      {pdf::PUTCOLUMN, {B, 4, Col({7, 8})}, "PUTCOLUMN: Неверный индекс столбца "},
      {pdf::PUTCOLUMN, {std::string("m"), 1, Col({7, 8})}, "PUTCOLUMN: Операнд не является матрицей "},
      {pdf::SCALAR, {Mat(1, 2, {1, 2}), Col({1, 2})}, "scalar: Операнд не является вектором ->X1"},
      {pdf::SCALAR, {Col({1, 2}), B}, "scalar: Операнд не является вектором ->X2"},
      {pdf::SCALAR, {Col({1, 2}), Col({1, 2, 3})}, "scalar: Операнды имеют различную размерность "},
  };
  for (const Bad& b : bad) {
    // held owns the values and args only points into it, so held must not grow once the pointers
    // are taken.
    std::vector<TtqValue> held(b.args.begin(), b.args.end());
    std::vector<const TtqValue*> args;
    for (auto& v : held) args.push_back(&v);
    EXPECT_EQ(ErrorOf([&] { FindValueBody(b.code)(args); }), b.message) << b.code;
  }
  // SUBMATRIX: zeros where the window leaves the source; r <= 0 an empty matrix.
  MatrixPtr m = Mat(2, 2, {1, 2, 3, 4});
  // The arguments after the matrix are first row, first column, rows and columns. The start must
  // lie inside the source, but the window may run past it: from (2,2) only the 4 is covered and
  // the other three places are 0.
  ExpectMatrix(Call(pdf::SUBMATRIX, {m, 2, 2, 2, 2}), 2, 2, {4, 0, 0, 0});
  ExpectMatrix(Call(pdf::SUBMATRIX, {B, 1, 2, 2, 2}), 2, 2, {2, 3, 5, 6});
  ExpectMatrix(Call(pdf::SUBMATRIX, {B, 1, 1, 0, 2}), 0, 2, {});
  // PUTROW / PUTCOLUMN give a copy; the source stays.
  ExpectMatrix(Call(pdf::PUTROW, {B, 2, Mat(1, 3, {7, 8, 9})}), 2, 3, {1, 2, 3, 7, 8, 9});
  ExpectMatrix(Call(pdf::PUTCOLUMN, {B, 2, Col({7, 8})}), 2, 3, {1, 7, 3, 4, 8, 6});
  // B is shared by the tests of this file, so a body that wrote into its argument would also upset
  // tests that never call it.
  ExpectMatrix(B, 2, 3, {1, 2, 3, 4, 5, 6});
  EXPECT_DOUBLE_EQ(std::get<double>(Call(pdf::SCALAR, {Col({1, 2, 3}), Col({4, 5, 6})})), 32);
}

TEST(PredefTest, Statistics) {
  EXPECT_DOUBLE_EQ(std::get<double>(Call(pdf::SUM, {B})), 21);
  EXPECT_DOUBLE_EQ(std::get<double>(Call(pdf::MEAN, {B})), 3.5);
  // The squared deviations from 3.5 add up to 17.5, and dividing by n - 1 = 5 gives 3.5; dividing
  // by n would give about 2.92. A single element leaves a divisor of 0, hence the NaN below.
  EXPECT_DOUBLE_EQ(std::get<double>(Call(pdf::VARIANCE, {B})), 3.5);
  EXPECT_TRUE(std::isnan(std::get<double>(Call(pdf::VARIANCE, {Mat(1, 1, {5})}))));
  EXPECT_TRUE(std::isnan(std::get<double>(Call(pdf::MEAN, {Mat(0, 1, {})}))));
  EXPECT_EQ(ErrorOf([] { Call(pdf::MEAN, {1}); }), "mean: Операнд не является матрицей ");
  EXPECT_EQ(ErrorOf([] { Call(pdf::VARIANCE, {1}); }), "variance: Операнд не является матрицей ");
  EXPECT_EQ(ErrorOf([] { Call(pdf::SUM, {1}); }), "sum: Операнд не является матрицей ");
}

TEST(PredefTest, StringsAndValueText) {
  EXPECT_EQ(Utf8Length("абв"), 3);
  EXPECT_EQ(Utf8Length(""), 0);
  struct Case {
    TValueVariant v;
    std::string text;
  };
  // Numbers keep eight significant digits, so 1/3 stops at 0.33333333, and the exponent has three
  // digits and no plus sign. Strings lose their outer blanks, and a variant without a value reads
  // as a question mark.
  const Case cases[] = {
      {Mat(2, 2, {1, 0, 0, 1}), "[1,0;0,1]"},
      {Mat(2, 3, {1.5, -2, 3, 4, 5, 6}), "[1.5,-2,3;4,5,6]"},
      {TValueVariant(), "?"},
      {true, "true"},
      {false, "false"},
      {1234.5678, "1234.5678"},
      {1.0 / 3, "0.33333333"},
      {1E20, "1E020"},
      {std::int32_t{-7}, "-7"},
      {std::string("  ab "), "ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(VariantToText(c.v), c.text);
  EXPECT_EQ(std::get<std::string>(Call(pdf::TOSTRING, {Mat(2, 2, {1, 0, 0, 1})})), "\"[1,0;0,1]\"");
}

TEST(PredefTest, LikeMatch) {
  struct Case {
    const char* text;
    const char* pattern;
    bool match;
  };
  // The pattern must cover the whole text, and case matters. "abab" against "%ab" needs a retry,
  // as the first "ab" found is not the last; "a" against "a%a" fails because one letter cannot
  // serve twice. The Cyrillic rows show that an underscore takes a character, not a byte.
  const Case cases[] = {
      {"abc", "a%c", true},  {"abc", "a_c", true},     {"abc", "%", true},      {"abc", "abc", true},
      {"abc", "%c", true},   {"abc", "ab", false},     {"abc", "abc_", false},  {"abab", "%ab", true},
      {"", "", true},        {"a", "", false},         {"", "%", true},         {"abc", "%b%", true},
      {"abc", "%d%", false}, {"aXbYc", "a%b%c", true}, {"acb", "a%b%c", false}, {"ab", "a%%b", true},
      {"aba", "a%ba", true}, {"aa", "a%a", true},      {"a", "a%a", false},     {"ABC", "abc", false},
      {"абв", "а_в", true},  {"абв", "а%", true},      {"абв", "__", false},    {"абвг", "%в_", true},
  };
  for (const Case& c : cases) EXPECT_EQ(LikeMatch(c.text, c.pattern), c.match) << c.text << " LIKE " << c.pattern;
}

// LIKE against the plain dynamic programme over characters, on random texts and patterns over a few
// letters, "_", "%", a two-byte letter and bytes that start no valid sequence (each a character of
// its own).
TEST(PredefTest, LikeMatchAgreesWithATableOverCharacters) {
  auto characters = [](std::string_view t) {
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < t.size();) {
      const auto c = static_cast<unsigned char>(t[i]);
      std::size_t n = c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      // This must precede the loop below, which would otherwise read past the end on a sequence
      // cut short. Setting n to 1 inside that loop also ends it.
      if (c >= 0xF8 || i + n > t.size()) n = 1;
      for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(t[i + k]) & 0xC0) != 0x80) n = 1;
      out.push_back(t.substr(i, n));
      i += n;
    }
    return out;
  };
  auto reference = [&](std::string_view text, std::string_view pattern) {
    const auto t = characters(text), p = characters(pattern);
    // match[i][j]: the first i characters of the text against the first j of the pattern.
    std::vector<std::vector<char>> match(t.size() + 1, std::vector<char>(p.size() + 1, 0));
    match[0][0] = 1;
    // An empty text matches only a pattern prefix made up entirely of percent signs.
    for (std::size_t j = 1; j <= p.size(); ++j) match[0][j] = p[j - 1] == "%" && match[0][j - 1];
    // A percent sign either takes one more character, match[i - 1][j], or nothing, match[i][j -
    // 1]. Both cells are already filled in this order of loops.
    for (std::size_t i = 1; i <= t.size(); ++i)
      for (std::size_t j = 1; j <= p.size(); ++j)
        match[i][j] = p[j - 1] == "%" ? (match[i - 1][j] || match[i][j - 1])
                                      : (match[i - 1][j - 1] && (p[j - 1] == "_" || p[j - 1] == t[i - 1]));
    return match[t.size()][p.size()] != 0;
  };
  // Neighbouring pieces can join: \xC3 followed by \xA9 is one valid two-byte character, while
  // either one elsewhere stands alone.
  const std::vector<std::string> pieces = {"a", "b", "_", "%", "д", "\xC3", "\xA9", "ab"};
  // The fixed seed and plain remainders give the same texts on each run, so a failing pair can be
  // reproduced.
  std::mt19937 rng(1943);
  auto random = [&](std::size_t most) {
    std::string s;
    for (std::size_t n = rng() % (most + 1); n > 0; --n) s += pieces[rng() % pieces.size()];
    return s;
  };
  for (int round = 0; round < 20000; ++round) {
    const std::string text = random(8), pattern = random(6);
    ASSERT_EQ(LikeMatch(text, pattern), reference(text, pattern)) << "\"" << text << "\" LIKE \"" << pattern << "\"";
  }
}

TEST(PredefTest, PowerAndMaxInt) {
  // A base of zero or below gives 0 whatever the exponent, so neither 0 to the power 0 nor -8
  // squared has its usual value.
  EXPECT_EQ(PowerOf(0, 0), 0);
  EXPECT_EQ(PowerOf(0, 5), 0);
  EXPECT_EQ(PowerOf(-8, 2), 0);
  EXPECT_DOUBLE_EQ(PowerOf(2, -1), 0.5);
  EXPECT_NEAR(PowerOf(2, 10), 1024, 1e-9);
  // The true result, 1E1500, is beyond a double and comes back as 1E308. Not every overflow is
  // capped this way: 10 to the power 400 gives infinity.
  EXPECT_EQ(PowerOf(1E-300, -5), 1E308);
  EXPECT_TRUE(std::isinf(PowerOf(10, 400)));
  const std::int32_t ints[] = {3, -5, 9, 2};
  EXPECT_EQ(MaxIntOf(ints), 9);
  // With no elements the result is the start value, one above the smallest 32-bit integer.
  EXPECT_EQ(MaxIntOf({}), -2147483647);
}

TEST(PredefTest, BodiesOnlyForTheirCodes) {
  // An unsuitable code gives a null body instead of an exception, even for 0 and -1, so callers
  // must test the result before calling it.
  for (int code :
       std::initializer_list<int>{0, pdf::ABS, pdf::SQRT, pdf::INTEGRAL, pdf::ROOT, pdf::MINFUN, pdf::MAXFUN,
                                  pdf::DERIV, pdf::SIZE, pdf::LENGTH, pdf::MIN, pdf::MAX, pdf::PI, pdf::NAN_, 69, -1})
    EXPECT_EQ(FindValueBody(code), nullptr) << code;
  for (int code : std::initializer_list<int>{pdf::INV, pdf::NORM1, pdf::VNORM2, pdf::TOSTRING, pdf::INTERPOL,
                                             pdf::MATRIXFROMFILE, pdf::SUM})
    EXPECT_NE(FindValueBody(code), nullptr) << code;
}

}  // namespace
}  // namespace tq
