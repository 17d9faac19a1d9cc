// The cases of the predefined functions that the model runtime's suite reads too
// (testing/data/pdf_cases.txt): each expression is parsed and evaluated here and must give what its
// line says, and every predefined function has lines.
#include <cctype>
#include <cmath>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <tq/lang/predef.h>

#include "parser_helper.h"

namespace tq::testing {
namespace {

// Each line of the case file becomes one of these, in the form expression | expected | tolerance
// with the last part optional. The test parses and evaluates the expression and hands the value to
// Mismatch, which returns an empty text on agreement. The start of the expected text picks the
// comparison: error with a quoted message, empty with a size such as 0x3, a bracketed matrix, in
// with two bounds, otherwise a boolean, quoted string or number.
struct PdfCase {
  int line = 0;
  std::string expression, expected;
  double tolerance = 1E-14;
};

// Carriage returns go too, so a case file with CRLF line ends reads the same. The early return is
// needed because substr throws when given npos as its start.
std::string Trimmed(std::string s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// The search resumes behind the inserted text, so a replacement containing the sought text is not
// expanded again. The sought text must not be empty.
void ReplaceAll(std::string& s, const std::string& what, const std::string& with) {
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
    s.replace(at, what.size(), with);
}

std::vector<PdfCase> ReadCases() {
  std::ifstream in(TQ_PDF_CASES);
  std::vector<PdfCase> cases;
  std::string text;
  // Blank and comment lines are counted too, so a failure names the line an editor shows.
  for (int n = 1; std::getline(in, text); ++n) {
    text = Trimmed(text);
    if (text.empty() || text[0] == '#') continue;
    PdfCase c;
    c.line = n;
    const auto bar = text.find('|');
    c.expression = Trimmed(text.substr(0, bar));
    std::string rest = bar == std::string::npos ? std::string() : text.substr(bar + 1);
    // A tolerance follows a second bar outside the expected text's quotes.
    const auto lastQuote = rest.rfind('"');
    // With "a|b" | 1E-6 as the rest, the search starts at the closing quote and so passes over the
    // bar inside the text.
    const auto bar2 = rest.find('|', lastQuote == std::string::npos ? 0 : lastQuote);
    if (bar2 != std::string::npos) {
      c.tolerance = std::stod(rest.substr(bar2 + 1));
      rest = rest.substr(0, bar2);
    }
    c.expected = Trimmed(rest);
    // The paths go in after the split, so a bar in a directory name cannot shift the fields.
    ReplaceAll(c.expression, "$DATA", TQ_PDF_TABLES);
    ReplaceAll(c.expected, "$DATA", TQ_PDF_TABLES);
    cases.push_back(c);
  }
  return cases;
}

// What lies between the first and the last double quote.
std::string Quoted(const std::string& s) {
  const auto b = s.find('"'), e = s.rfind('"');
  return b == std::string::npos || e <= b ? std::string() : s.substr(b + 1, e - b - 1);
}

// The whole text must be a number: stod reads only 2 characters of "12abc", so that gives nullopt,
// as does an overflow such as 1E400, which throws.
std::optional<double> Number(const std::string& s) {
  if (s == "nan") return std::nan("");
  if (s == "inf") return INFINITY;
  if (s == "-inf") return -INFINITY;
  try {
    std::size_t used = 0;
    double v = std::stod(s, &used);
    if (used == s.size()) return v;
  } catch (const std::exception&) {}
  return std::nullopt;
}

// Tolerance is absolute up to a magnitude of 1 and relative above: a wanted 2000 at 1E-14 allows
// 2E-11. Infinity needs its own branch, because the scaled tolerance would be infinite too and let
// finite results pass.
bool Near(double got, double want, double tolerance) {
  if (std::isnan(want)) return std::isnan(got);
  if (std::isinf(want)) return got == want;
  return std::fabs(got - want) <= tolerance * std::max(1.0, std::fabs(want));
}

// The rows of "[1,2;3,4]".
std::vector<std::vector<double>> MatrixRows(const std::string& s) {
  std::vector<std::vector<double>> rows;
  std::stringstream body(s.substr(1, s.size() - 2));
  for (std::string row; std::getline(body, row, ';');) {
    rows.emplace_back();
    std::stringstream items(row);
    for (std::string item; std::getline(items, item, ',');) rows.back().push_back(std::stod(item));
  }
  return rows;
}

// "" when the value is what the case expects, else what differs.
std::string Mismatch(const PdfCase& c, const TtqValue& v) {
  const std::string& e = c.expected;
  const TValueVariant value = v.GetVariant();
  std::ostringstream got;
  if (auto* m = std::get_if<MatrixPtr>(&value); m && *m) {
    const TMatrixData& data = **m;
    if (e.starts_with("empty ")) {
      const std::string size = std::to_string(data.Rows()) + "x" + std::to_string(data.Cols());
      return size == e.substr(6) ? "" : "a matrix of " + size;
    }
    if (!e.starts_with("[")) return "a matrix";
    const auto rows = MatrixRows(e);
    // The width is checked only when there are rows, as rows[0] does not exist otherwise. The
    // first row sets the width, so the other rows of a case must be as long.
    if (static_cast<std::size_t>(data.Rows()) != rows.size() ||
        (data.Rows() > 0 && static_cast<std::size_t>(data.Cols()) != rows[0].size()))
      return "a matrix of " + std::to_string(data.Rows()) + "x" + std::to_string(data.Cols());
    for (std::int32_t i = 1; i <= data.Rows(); ++i)
      for (std::int32_t j = 1; j <= data.Cols(); ++j)
        if (!Near(data.At(i, j), rows[i - 1][j - 1], c.tolerance)) {
          got << "element (" << i << "," << j << ") " << data.At(i, j);
          return got.str();
        }
    return "";
  }
  if (auto* b = std::get_if<bool>(&value)) {
    const std::string text = *b ? "true" : "false";
    return text == e ? "" : text;
  }
  // The expected text keeps its quotes, so the string 12 matches "12" but not a bare 12.
  if (auto* s = std::get_if<std::string>(&value)) return "\"" + *s + "\"" == e ? "" : "\"" + *s + "\"";
  const double d = VariantToDouble(value);
  got.precision(17);
  got << d;
  if (e.starts_with("in ")) {
    std::istringstream range(e.substr(3));
    double lo = 0, hi = 0;
    range >> lo >> hi;
    return d >= lo && d <= hi ? "" : got.str();
  }
  auto want = Number(e);
  if (!want) return got.str();
  return Near(d, *want, c.tolerance) ? "" : got.str();
}

// The predefined function a case is about: the first name of its expression.
int FunctionOf(const std::string& expression) {
  std::string name;
  for (char ch : expression) {
    if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_') break;
    name += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  }
  for (int k = 1; k < pdf::Count; ++k)
    if (PredefFunctionNames[k] == name) return k;
  return 0;
}

TEST_F(ParserTest, SharedPredefinedFunctionCases) {
  const std::vector<PdfCase> cases = ReadCases();
  ASSERT_GT(cases.size(), 100u) << "no cases read from " << TQ_PDF_CASES;
  std::set<int> covered;
  for (const PdfCase& c : cases) {
    SCOPED_TRACE("line " + std::to_string(c.line) + ": " + c.expression);
    const int function = FunctionOf(c.expression);
    EXPECT_NE(function, 0) << "the line names no predefined function";
    covered.insert(function);
    Parsed p = Parse(c.expression);
    std::string error;
    ValuePtr v;
    // A parse message and an evaluation exception land in the same variable, so an error case does
    // not say at which stage it fails.
    if (!p.root) {
      error = p.message;
    } else {
      try {
        v = p.root->Evaluate();
      } catch (const std::exception& x) {
        error = x.what();
      }
    }
    if (c.expected.starts_with("error ")) {
      EXPECT_EQ(error, Quoted(c.expected));
      continue;
    }
    // ASSERT leaves the whole test here, so one unexpected error also skips the remaining cases
    // and the coverage check.
    ASSERT_EQ(error, "");
    ASSERT_NE(v, nullptr) << "no value";
    EXPECT_EQ(Mismatch(c, *v), "") << "expected " << c.expected;
  }
  for (int k = 1; k < pdf::Count; ++k) EXPECT_TRUE(covered.count(k)) << PredefFunctionNames[k] << " has no case";
}

}  // namespace
}  // namespace tq::testing
