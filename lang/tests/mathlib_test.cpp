// The math layer through the functions that use it: norms, inverse, determinant, the numerical
// methods with their error paths, interpolation and its cache.
#include <cmath>
#include <new>

#include <gtest/gtest.h>

#include <tq/lang/mathlib.h>
#include <tq/lang/pdf.h>

#include "matrix_helpers.h"

namespace tq {
namespace {

using testing::Col;
using testing::ErrorOf;
using testing::Mat;

// A = [1,-2; 3,4]: non-symmetric, so a row/column slip shows.
const MatrixPtr A = Mat(2, 2, {1, -2, 3, 4});

TEST(MathLibTest, MatrixNorms) {
  EXPECT_DOUBLE_EQ(MatrixNorm(A, nkNorm1), 6);    // largest column sum
  EXPECT_DOUBLE_EQ(MatrixNorm(A, nkNormInf), 7);  // largest row sum
  EXPECT_NEAR(MatrixNorm(A, nkNormE), std::sqrt(30.0), 1e-12);
  EXPECT_NEAR(MatrixNorm(A, nkNormSpectr), 5.116672736, 1e-8);
  EXPECT_DOUBLE_EQ(MatrixNorm(A, nkNormM), 8);  // 2 x max |a_ij|
  // A 2 x 3 matrix: sqrt(6) x 6 for the M-norm; column and row sums differ.
  MatrixPtr B = Mat(2, 3, {1, 2, 3, 4, 5, -6});
  EXPECT_DOUBLE_EQ(MatrixNorm(B, nkNorm1), 9);
  EXPECT_DOUBLE_EQ(MatrixNorm(B, nkNormInf), 15);
  EXPECT_NEAR(MatrixNorm(B, nkNormM), std::sqrt(6.0) * 6, 1e-12);
  // ZEROS(0) is a 0 x 1 matrix: a matrix, with norm 0 (no reduction over nothing).
  EXPECT_EQ(MatrixNorm(Mat(0, 1, {}), nkNormInf), 0);
  EXPECT_EQ(MatrixNorm(Mat(0, 1, {}), nkNormSpectr), 0);
  EXPECT_EQ(ErrorOf([] { MatrixNorm(TValueVariant(2.0), nkNorm1); }), "norm1: Операнд не является матрицей ");
  EXPECT_EQ(ErrorOf([] { MatrixNorm(TValueVariant(MatrixPtr(std::make_shared<TMatrixData>())), nkNormE); }),
            "normE: Операнд не является матрицей ");
}

TEST(MathLibTest, VectorNorms) {
  MatrixPtr v = Col({3, -4});
  EXPECT_DOUBLE_EQ(VectorNorm(v, vkNorm1), 7);
  EXPECT_DOUBLE_EQ(VectorNorm(v, vkNorm2), 5);
  EXPECT_DOUBLE_EQ(VectorNorm(v, vkNormInf), 4);
  EXPECT_EQ(ErrorOf([] { VectorNorm(Mat(1, 2, {3, -4}), vkNorm1); }), "vnorm1: Операнд не является вектором ");
  EXPECT_EQ(ErrorOf([] { VectorNorm(TValueVariant(std::string("x")), vkNormInf); }),
            "vnorminf: Операнд не является вектором ");
}

TEST(MathLibTest, InverseAndDeterminant) {
  MatrixPtr inv = PdfInv(A);
  const double expected[2][2] = {{0.4, 0.2}, {-0.3, 0.1}};
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j) EXPECT_NEAR(inv->At(i, j), expected[i - 1][j - 1], 1e-12) << i << "," << j;
  EXPECT_NEAR(PdfDet(A), 10, 1e-12);
  EXPECT_NEAR(PdfDet(Mat(3, 3, {2, 0, 1, 1, 3, 2, 1, 1, 2})), 6, 1e-12);
  EXPECT_EQ(PdfDet(Mat(2, 2, {1, 2, 2, 4})), 0);  // singular: determinant 0, no error
  EXPECT_EQ(ErrorOf([] { PdfInv(Mat(2, 3, {1, 2, 3, 4, 5, 6})); }), "inv: Операнд должен быть квадратной матрицей ");
  EXPECT_EQ(ErrorOf([] { PdfInv(Mat(2, 2, {1, 2, 2, 4})); }), "inv: Вырожденная матрица ");
  EXPECT_EQ(ErrorOf([] { PdfInv(TValueVariant(1)); }), "inv: Операнд не является матрицей ");
  EXPECT_EQ(ErrorOf([] { PdfDet(Mat(3, 2, {})); }), "det: Операнд должен быть квадратной матрицей ");
  EXPECT_EQ(ErrorOf([] { PdfDet(TValueVariant()); }), "det: Операнд не является матрицей ");
  // The argument is never changed.
  EXPECT_EQ(A->At(1, 2), -2);
}

TEST(MathLibTest, IntegralRootMinimumMaximum) {
  EXPECT_NEAR(PdfIntegral([](double x) { return x * x; }, 0, 1, 1E-6), 1.0 / 3, 1e-9);
  EXPECT_NEAR(PdfIntegral([](double x) { return x * x; }, 1, 0, 1E-6), -1.0 / 3, 1e-9);  // bounds reversed
  EXPECT_NEAR(PdfIntegral([](double x) { return std::sin(x); }, 0, M_PI, 0), 2, 1e-9);   // eps 0: 1E-6
  EXPECT_NEAR(PdfRoot([](double x) { return x * x - 2; }, 0, 2, 1E-9), std::sqrt(2.0), 1e-8);
  EXPECT_NEAR(PdfRoot([](double x) { return x * x - 2; }, 2, 0, 1E-9), std::sqrt(2.0), 1e-8);
  EXPECT_EQ(PdfRoot([](double x) { return x - 1; }, 1, 3, 1E-9), 1);  // a root on the bound
  EXPECT_EQ(ErrorOf([] { PdfRoot([](double x) { return x * x + 1; }, 0, 2, 1E-9); }), "Root: Корень не найден ");
  EXPECT_NEAR(PdfMinFun([](double x) { return (x - 1) * (x - 1); }, 0, 3, 1E-6), 1, 1e-5);
  EXPECT_NEAR(PdfMaxFun([](double x) { return 4 - (x - 2) * (x - 2); }, 0, 3, 1E-6), 2, 1e-5);
  // MAXFUN's scale belongs to its own call: a MINFUN after it minimises again.
  EXPECT_NEAR(PdfMinFun([](double x) { return (x - 2.5) * (x - 2.5); }, 0, 3, 1E-6), 2.5, 1e-5);
}

TEST(MathLibTest, NestedMethodsKeepTheirOwnState) {
  // The double integral of x*y over the unit square.
  double v = PdfIntegral([](double y) { return PdfIntegral([y](double x) { return x * y; }, 0, 1, 1E-6); }, 0, 1, 1E-6);
  EXPECT_NEAR(v, 0.25, 1e-9);
  // A MAXFUN whose function runs a ROOT: the scale of the outer call does not reach the inner one.
  double m = PdfMaxFun(
      [](double c) {
        double r = PdfRoot([c](double x) { return x - c; }, -10, 10, 1E-10);
        return -(r - 1) * (r - 1);
      },
      0, 3, 1E-6);
  EXPECT_NEAR(m, 1, 1e-5);
}

TEST(MathLibTest, RunningOutOfMemoryIsNoInterruptionOfTheMethod) {
  auto exhausted = [](double) -> double { throw std::bad_alloc(); };
  EXPECT_THROW(PdfIntegral(exhausted, 0, 1, 1E-6), std::bad_alloc);
  EXPECT_THROW(PdfRoot(exhausted, 0, 1, 1E-6), std::bad_alloc);
  EXPECT_THROW(PdfMinFun(exhausted, 0, 1, 1E-6), std::bad_alloc);
  EXPECT_THROW(PdfMaxFun(exhausted, 0, 1, 1E-6), std::bad_alloc);
}

TEST(MathLibTest, FailingFunctionStopsTheMethod) {
  int calls = 0;
  auto failing = [&calls](double x) -> double {
    ++calls;
    if (x > 0.5) throw pdfException("Функция sqrt не определена для значения аргумента -1");
    return x - 0.7;
  };
  EXPECT_EQ(ErrorOf([&] { PdfIntegral(failing, 0, 1, 1E-6); }),
            "Integral: Прерывание во время вычисления Функция sqrt не определена для значения аргумента -1");
  int afterIntegral = calls;
  EXPECT_LE(afterIntegral, 62);  // stopped within the first rule, not after the adaptive refinement
  EXPECT_EQ(ErrorOf([&] { PdfRoot(failing, 0, 1, 1E-6); }).rfind("Root: Прерывание во время вычисления ", 0), 0u);
  EXPECT_EQ(ErrorOf([&] { PdfMaxFun(failing, 0, 1, 1E-6); }).rfind("MinFun: Прерывание во время вычисления ", 0), 0u);
  // An inner failure reaches the outer method as its cause.
  std::string nested = ErrorOf([] {
    PdfIntegral([](double y) { return PdfIntegral([](double) -> double { throw pdfException("x"); }, 0, 1, 0) + y; }, 0,
                1, 0);
  });
  EXPECT_EQ(nested, "Integral: Прерывание во время вычисления Integral: Прерывание во время вычисления x");
  // No value from the evaluator stops it too.
  MathFunction none = IntegrandOf([](double) { return std::unique_ptr<TtqValue>(); });
  EXPECT_EQ(ErrorOf([&] { PdfIntegral(none, 0, 1, 0); }), "Integral: Прерывание во время вычисления ?");
  MathFunction text = IntegrandOf([](double) { return TtqValue::Create(std::string("abc")); });
  EXPECT_NE(ErrorOf([&] { PdfIntegral(text, 0, 1, 0); }).find("Прерывание во время вычисления"), std::string::npos);
  MathFunction number = IntegrandOf([](double x) { return TtqValue::Create(x); });
  EXPECT_NEAR(PdfIntegral(number, 0, 2, 0), 2, 1e-9);
}

TEST(MathLibTest, InterpolationAndItsErrors) {
  ClearInterpolCache();
  EXPECT_NEAR(PdfInterpol(Col({0, 1, 2}), Col({0, 2, 4}), 1.5), 3, 1e-12);
  // A natural spline through four points: exact at the nodes, between them the cubic.
  MatrixPtr x = Col({0, 1, 2, 3}), y = Col({0, 1, 8, 27});
  for (double at : {0.0, 1.0, 2.0, 3.0}) EXPECT_NEAR(PdfInterpol(x, y, at), at * at * at, 1e-12);
  double mid = PdfInterpol(x, y, 1.5);
  EXPECT_GT(mid, 1);
  EXPECT_LT(mid, 8);
  // Unsorted nodes are sorted with their values.
  EXPECT_NEAR(PdfInterpol(Col({2, 0, 1}), Col({4, 0, 2}), 0.5), 1, 1e-12);
  EXPECT_EQ(ErrorOf([] {
              PdfInterpol(Col({0, 1, 2}), Col({0, 2, 4}), 5);
            }),
            "Interpol: Аргумент за границами области определения табличной функции ");
  EXPECT_EQ(ErrorOf([] {
              PdfInterpol(Col({0, 1, 2}), Col({0, 2, 4}), -0.1);
            }),
            "Interpol: Аргумент за границами области определения табличной функции ");
  EXPECT_EQ(ErrorOf([] {
              PdfInterpol(Col({1, 1, 1, 2}), Col({5, 5, 5, 6}), 1.5);
            }),
            "interpol: Таблица содержит одинаковые строки  {2, 3}");
  EXPECT_EQ(ErrorOf([] {
              PdfInterpol(Col({1, 2}), Col({5, 5, 5}), 1.5);
            }),
            "interpol: Операнды имеют различную размерность ");
  EXPECT_EQ(ErrorOf([] {
              PdfInterpol(Mat(1, 3, {0, 1, 2}), Col({0, 2, 4}), 1);
            }),
            "interpol: Операнд не является вектором ->FX");
  EXPECT_EQ(ErrorOf([] {
              PdfInterpol(Col({0, 1, 2}), Mat(1, 3, {0, 2, 4}), 1);
            }),
            "interpol: Операнд не является вектором ->FY");
  // One point, or one abscissa with two values: errors of the method, inside the range.
  EXPECT_EQ(ErrorOf([] { PdfInterpol(Col({1}), Col({5}), 1); }), "Interpol: error 1");
  EXPECT_EQ(ErrorOf([] { PdfInterpol(Col({1, 2, 1}), Col({5, 6, 7}), 1.5); }), "Interpol: error 2");
  // Empty tables (ZEROS(0)) have no range.
  EXPECT_EQ(ErrorOf([] { PdfInterpol(Mat(0, 1, {}), Mat(0, 1, {}), 0); }),
            "Interpol: Аргумент за границами области определения табличной функции ");
}

TEST(MathLibTest, InterpolationCacheIsKeyedByContentsAndBounded) {
  ClearInterpolCache();
  MatrixPtr x = Col({0, 1, 2}), y = Col({0, 2, 4});
  PdfInterpol(x, y, 0.5);
  PdfInterpol(Col({0, 1, 2}), Col({0, 2, 4}), 0.5);  // new tables, same contents: the same entry
  EXPECT_EQ(InterpolCacheSize(), 1u);
  // Other contents at the same size never get the prepared spline of the first pair.
  EXPECT_NEAR(PdfInterpol(Col({0, 1, 2}), Col({0, 3, 6}), 0.5), 1.5, 1e-12);
  EXPECT_EQ(InterpolCacheSize(), 2u);
  for (int k = 0; k < 40; ++k) PdfInterpol(Col({0, 1, 2 + double(k)}), Col({0, 1, 2}), 0.5);
  EXPECT_EQ(InterpolCacheSize(), InterpolCacheLimit);
  EXPECT_NEAR(PdfInterpol(x, y, 1.5), 3, 1e-12);
  ClearInterpolCache();
}

// A fake layer that reports the statuses ours never produces.
class FakeMathLib : public MathLib {
 public:
  int status = 0, code = 0;
  double MatrixNorm(int, int, const double*, int kind) override { return kind; }
  void Inverse(int, const double*, double*, int& s) override { s = status; }
  double Determinant(int, const double*, int& s) override {
    s = status;
    return 0;
  }
  double VectorNorm(int, const double*, int kind) override { return kind; }
  void Integral(const MathFunction& f, double a, double, double, double& r, int& c) override {
    r = f(a);
    c = code;
  }
  void Root(const MathFunction& f, double a, double b, double e, double& r, int& c) override {
    Integral(f, a, b, e, r, c);
  }
  void Minimum(const MathFunction& f, double a, double b, double e, double& r, int& c) override {
    Integral(f, a, b, e, r, c);
  }
  void Interpolate(int, const double*, const double*, double, TInterpolWork&, bool&, double& r, int& c) override {
    r = 0;
    c = code;
  }
};

TEST(MathLibTest, StatusesOfTheLayerMapToTheirTexts) {
  FakeMathLib fake;
  MathLibScope scope(fake);
  ClearInterpolCache();
  auto id = [](double x) { return x; };
  struct Case {
    int status, code;
    std::function<void()> call;
    std::string message;
  };
  const Case cases[] = {
      {-1, 0, [] { PdfInv(A); }, "inv: Матрица симметричная, но не положительно определенная "},
      {1, 0, [] { PdfInv(A); }, "inv: Вырожденная матрица "},
      {1, 0, [] { PdfDet(A); }, "det: Вырожденная матрица "},
      {0, 3, [&] { PdfIntegral(id, 0, 1, 0); }, "Integral: error 3"},
      {0, 5, [&] { PdfRoot(id, 0, 1, 0); }, "Root: Корень не найден "},
      {0, 2, [&] { PdfMinFun(id, 0, 1, 0); }, "MinFun: error 2"},
      {0, 2, [&] { PdfMaxFun(id, 0, 1, 0); }, "MinFun: error 2"},
      {0, 7,
       [] {
         PdfInterpol(Col({0, 1}), Col({1, 2}), 0.5);
       },
       "Interpol: error 7"},
      {0, 7,
       [] {
         PdfInterpol(Col({0, 1}), Col({1, 2}), 3);
       },
       "Interpol: Аргумент за границами области определения табличной функции "},
  };
  for (const Case& c : cases) {
    fake.status = c.status;
    fake.code = c.code;
    EXPECT_EQ(ErrorOf(c.call), c.message);
  }
  // An exception of the layer itself is an interruption of the method.
  struct Throwing : FakeMathLib {
    void Integral(const MathFunction&, double, double, double, double&, int&) override {
      throw std::runtime_error("boom");
    }
  } throwing;
  MathLibScope inner(throwing);
  EXPECT_EQ(ErrorOf([&] { PdfIntegral(id, 0, 1, 0); }), "Integral: Прерывание во время вычисления boom");
  // MAXFUN hands the layer the negated function.
  fake.code = 0;
  MathLibScope back(fake);
  EXPECT_EQ(PdfMaxFun([](double) { return 2.0; }, 0, 1, 0), -2.0);
  ClearInterpolCache();
}

}  // namespace
}  // namespace tq
