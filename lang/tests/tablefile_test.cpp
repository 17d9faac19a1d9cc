// VECTORFROMFILE and MATRIXFROMFILE over files in a temporary folder.
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <gtest/gtest.h>

#include <tq/lang/pdf.h>
#include <tq/testing/temp_dir.h>

#include "matrix_helpers.h"

namespace tq {
namespace {

using testing::ErrorOf;

class TableFileTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& text) { return dir_.Write(name, text); }

  static std::vector<double> RowWise(const MatrixPtr& m, std::int32_t& rows, std::int32_t& cols) {
    rows = m->Rows();
    cols = m->Cols();
    std::vector<double> out;
    for (std::int32_t i = 1; i <= rows; ++i)
      for (std::int32_t j = 1; j <= cols; ++j) out.push_back(m->At(i, j));
    return out;
  }

  tq::testing::TempDir dir_{"tq-table"};
};

TEST_F(TableFileTest, HeaderRowsAndPaddingInEveryLineEnding) {
  // LF, CR LF, UTF-8 with a BOM and a file without a final line end give the same tables.
  const std::string variants[] = {"a b c\n1 2 3\n4 5\n", "a b c\r\n1 2 3\r\n4 5\r\n",
                                  "\xEF\xBB\xBF"
                                  "a b c\r\n1 2 3\r\n\r\n  4 5",
                                  "a b c\n\n   \n1 2 3\n\t4  5\n\n"};
  int n = 0;
  for (const std::string& text : variants) {
    SCOPED_TRACE(n);
    std::string f = Write("t" + std::to_string(n++) + ".txt", text);
    std::int32_t rows = 0, cols = 0;
    EXPECT_EQ(RowWise(MatrixFromFile(f), rows, cols), (std::vector<double>{1, 2, 3, 4, 5, 0}));
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(cols, 3);
    EXPECT_EQ(RowWise(VectorFromFile(f, std::string("b")), rows, cols), (std::vector<double>{2, 5}));
    EXPECT_EQ(cols, 1);
    EXPECT_EQ(RowWise(VectorFromFile(f, std::int32_t{1}), rows, cols), (std::vector<double>{1, 4}));
  }
}

TEST_F(TableFileTest, BadElementsNameTheirPosition) {
  std::string f = Write("bad.txt", "a b c\n1 2 3\nx 5\n");
  EXPECT_EQ(ErrorOf([&] { MatrixFromFile(f); }), "MatrixFromFile: Неверный элемент таблицы " + f + " [2,1]");
  std::string g = Write("bad2.txt", "1 2 3\n4 5 1,5\n");
  EXPECT_EQ(ErrorOf([&] { MatrixFromFile(g); }), "MatrixFromFile: Неверный элемент таблицы " + g + " [2,3]");
  // The vector reader: the row the value would take, and the column.
  EXPECT_EQ(ErrorOf([&] { VectorFromFile(f, std::string("a")); }),
            "VectorFromFile: Неверный элемент таблицы " + f + " [2,1]");
  // A line too short for the column.
  std::string h = Write("short.txt", "1 2\n3\n");
  EXPECT_EQ(ErrorOf([&] { VectorFromFile(h, std::int32_t{2}); }),
            "VectorFromFile: Неверный элемент таблицы " + h + " [2,2]");
}

TEST_F(TableFileTest, ColumnsByNameAndNumber) {
  std::string f = Write("cols.txt", "t x y\n0 1 2\n1 3 4\n");
  std::int32_t rows = 0, cols = 0;
  EXPECT_EQ(RowWise(VectorFromFile(f, std::string("y")), rows, cols), (std::vector<double>{2, 4}));
  EXPECT_EQ(RowWise(VectorFromFile(f, std::int32_t{3}), rows, cols), (std::vector<double>{2, 4}));
  EXPECT_EQ(RowWise(VectorFromFile(f, TValueVariant{}), rows, cols), (std::vector<double>{0, 1}));
  EXPECT_EQ(ErrorOf([&] { VectorFromFile(f, std::string("z")); }), "VectorFromFile: Колонка не найдена z");
  EXPECT_EQ(ErrorOf([&] { VectorFromFile(f, std::string("Y")); }), "VectorFromFile: Колонка не найдена Y");
  EXPECT_EQ(ErrorOf([&] { VectorFromFile(f, std::int32_t{0}); }), "VectorFromFile: Колонка не найдена 0");
  // Without a header the numbered column starts at the first line.
  std::string g = Write("plain.txt", "5 6\n7 8\n");
  EXPECT_EQ(RowWise(VectorFromFile(g, std::int32_t{2}), rows, cols), (std::vector<double>{6, 8}));
  // Cyrillic column names, in UTF-8 and in the Windows code page.
  std::string u = Write("ru8.txt", "время скорость\n0 10\n1 20\n");
  EXPECT_EQ(RowWise(VectorFromFile(u, std::string("скорость")), rows, cols), (std::vector<double>{10, 20}));
  std::string w = Write("ru1251.txt", "\xE2\xF0\xE5\xEC\xFF \xF1\xEA\xEE\xF0\xEE\xF1\xF2\xFC\r\n0 10\r\n1 20\r\n");
  EXPECT_EQ(RowWise(VectorFromFile(w, std::string("скорость")), rows, cols), (std::vector<double>{10, 20}));
}

TEST_F(TableFileTest, MissingFilesAndOddContents) {
  std::string missing = dir_ / "none.txt";
  EXPECT_EQ(ErrorOf([&] { MatrixFromFile(missing); }), "MatrixFromFile: Файл не найден " + missing);
  EXPECT_EQ(ErrorOf([&] { VectorFromFile(missing, std::string("a")); }), "VectorFromFile: Файл не найден " + missing);
  EXPECT_EQ(ErrorOf([&] { MatrixFromFile(dir_.path()); }), "MatrixFromFile: Файл не найден " + dir_.path());
  std::int32_t rows = 0, cols = 0;
  EXPECT_TRUE(RowWise(MatrixFromFile(Write("empty.txt", "")), rows, cols).empty());
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(ErrorOf([&] { VectorFromFile(Write("empty2.txt", ""), std::string("a")); }),
            "VectorFromFile: Колонка не найдена a");
  // Numbers: exponents, signs, "." only; names such as inf or nan are no numbers.
  std::string f = Write("num.txt", "1E3 -2.5 +.5\n");
  EXPECT_EQ(RowWise(MatrixFromFile(f), rows, cols), (std::vector<double>{1000, -2.5, 0.5}));
  std::string g = Write("inf.txt", "1 2\ninf 3\n");
  EXPECT_EQ(ErrorOf([&] { MatrixFromFile(g); }), "MatrixFromFile: Неверный элемент таблицы " + g + " [2,1]");
  // Bytes that are neither valid UTF-8 nor numbers: a header, then a clean error.
  std::string h = Write("bin.txt", std::string("\xFF\xFE\x00\x01 2\n3 4\n", 11));
  EXPECT_EQ(RowWise(MatrixFromFile(h), rows, cols), (std::vector<double>{3, 4}));
}

// Files that would take more memory than any table should: refused with the table-file error before
// the memory is taken.
TEST_F(TableFileTest, HugeFilesAndTablesAreRefused) {
  EXPECT_EQ(ErrorOf([] { MatrixFromFile("/dev/zero"); }), "MatrixFromFile: Неверный элемент таблицы /dev/zero");
  EXPECT_EQ(ErrorOf([] { VectorFromFile("/dev/zero", TValueVariant{}); }),
            "VectorFromFile: Неверный элемент таблицы /dev/zero");
  // 48 KB: 12,000 one-value rows and then one row of 12,000 values would make a 12,001 x 12,000 matrix.
  std::string text;
  for (int i = 0; i < 12000; ++i) text += "1\n";
  for (int i = 0; i < 12000; ++i) text += "2 ";
  std::string f = Write("long_row.txt", text);
  EXPECT_EQ(ErrorOf([&] { MatrixFromFile(f); }), "MatrixFromFile: Неверный элемент таблицы " + f + " [12001,12000]");
  // The column of the same file is small and reads.
  EXPECT_EQ(VectorFromFile(f, TValueVariant{})->Rows(), 12001);
  // A wide table under the limit reads whole.
  std::string wide;
  for (int i = 0; i < 4000; ++i) wide += std::to_string(i) + " ";
  wide += "\n1\n";
  std::int32_t rows = 0, cols = 0;
  std::vector<double> values = RowWise(MatrixFromFile(Write("wide.txt", wide)), rows, cols);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(cols, 4000);
  EXPECT_EQ(values[3999], 3999);
  EXPECT_EQ(values[4000], 1);
  EXPECT_EQ(values[4001], 0);
}

}  // namespace
}  // namespace tq
