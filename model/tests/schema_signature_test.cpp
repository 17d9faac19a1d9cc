// The class table against the schema signature that project bases carry: per class, the record size
// and one field code per stored field in record order. The rows are written out here as the bases
// hold them, so a field moved, dropped or given another kind in the table shows up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tq/model/schema_table.h>

#include "signature_field_code.h"

namespace tq {
namespace {

struct Row {
  unsigned code;
  std::uint16_t size;
  std::vector<std::uint16_t> fields;
};

// Rows 1 to 42 of the signature (row 43 is the database's root lists, not a class).
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {1, 19, {9, 21, 33, 26, 2, 2, 5}},
      {2, 24, {9, 4, 21, 11, 17}},
      {3, 89, {9, 4, 21, 11, 17, 5, 21, 19, 19, 19, 19, 19, 19, 19, 19, 51, 54, 19, 27, 19, 27, 27}},
      {4, 89, {9, 4, 21, 11, 17, 5, 21, 19, 19, 19, 19, 19, 19, 19, 19, 51, 54, 19, 27, 19, 27, 27}},
      {6, 12, {21, 19, 19}},
      {7, 12, {21, 19, 19}},
      {8, 0, {}},
      {9, 12, {1, 1, 1, 1, 1, 1}},
      {10, 28, {9, 4, 21, 11, 17, 1, 1}},
      {11, 8, {21, 29}},
      {12, 36, {9, 4, 21, 11, 17, 1, 1, 21, 19}},
      {13, 44, {9, 4, 21, 11, 17, 1, 1, 21, 19, 29, 19}},
      {14, 44, {9, 4, 21, 11, 17, 21, 21, 21, 21, 27}},
      {15, 47, {9, 4, 21, 11, 17, 1, 1, 3, 27, 29, 2, 7}},
      {19, 51, {9, 4, 21, 11, 17, 1, 1, 3, 27, 29, 2, 7, 21}},
      {24, 48, {9, 4, 21, 11, 17, 1, 1, 3, 27, 29, 2, 7, 2}},
      {25, 51, {9, 4, 21, 11, 17, 1, 1, 3, 27, 29, 2, 7, 21}},
      {26, 47, {9, 4, 21, 11, 17, 1, 1, 3, 27, 29, 2, 7}},
      {27, 46, {9, 4, 21, 11, 17, 19, 19, 3, 27, 19, 27}},
      {30, 4, {21}},
      {31, 22, {21, 19, 19, 21, 59, 3}},
      {32, 48, {9, 4, 21, 11, 17, 1, 1, 19, 19, 21, 21, 60}},
      {33, 60, {9, 4, 21, 11, 17, 21, 21, 29, 21, 19, 29, 29, 19, 61}},
      {34, 16, {21, 19, 19, 19}},
      {36, 37, {9, 4, 21, 11, 17, 10, 21, 18, 29}},
      {37, 28, {9, 4, 21, 11, 17, 19}},
      {38, 0, {}},
      {39, 4, {1, 1}},
      {40, 16, {1, 1, 1, 1, 1, 1, 1, 1}},
      {41, 12, {27, 1, 1, 1, 1}},
      {42, 8, {21, 29}},
      {43, 10, {21, 19, 3}},
      {44, 47, {9, 4, 21, 11, 17, 1, 1, 3, 27, 29, 2, 7}},
      {45, 20, {27, 29, 29, 29, 19}},
      {46, 8, {29, 19}},
      {47, 8, {19, 19}},
      {48, 12, {21, 19, 19}},
      {49, 8, {19, 19}},
      {50, 4, {29}},
      {51, 4, {29}},
      {52, 8, {21, 19}},
      {53, 4, {9}},
  };
  return rows;
}

TEST(SchemaSignature, EveryRowMatchesTheClassTable) {
  ASSERT_EQ(Rows().size(), 42u);
  for (const Row& row : Rows()) {
    SCOPED_TRACE(std::string(schema::Classes[row.code].name));
    EXPECT_EQ(schema::RecordSizeOf(row.code), row.size);
    const schema::FlatClass& flat = schema::Flat[row.code];
    std::vector<std::uint16_t> mine;
    for (int i = 0; i < flat.count; ++i) mine.push_back(testing::SignatureFieldCode(row.code, flat[i]));
    EXPECT_EQ(mine, row.fields);
  }
}

}  // namespace
}  // namespace tq
