// VECTORFROMFILE and MATRIXFROMFILE: numbers from text tables, one row a line, values separated by
// blanks, an optional header line of column names.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <tq/base/text_encoding.h>

#include "decimal_real.h"
#include "predef_args.h"

namespace tq {

using namespace predef;

namespace {

// The file's text as UTF-8; nothing when it cannot be opened. A file longer than the limit (a device
// such as /dev/zero never ends) is refused under function's name before it is all read.
std::optional<std::string> ReadText(const std::string& file, std::string_view function) {
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  std::vector<char> chunk(1 << 16);
  while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
    const auto n = static_cast<std::size_t>(in.gcount());
    if (text.size() + n > MaxTableFileBytes) RaisePdfError(function, pdfmsg::BadTableElement, file);
    text.append(chunk.data(), n);
  }
  if (in.bad()) return std::nullopt;
  return DecodeTextFile(text);
}

// The lines of a text one by one, without their line ends (a text of n line feeds has n + 1 lines).
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}
  bool Next(std::string_view& line) {
    if (start_ > text_.size()) return false;
    std::size_t end = text_.find('\n', start_);
    if (end == std::string_view::npos) end = text_.size();
    line = text_.substr(start_, end - start_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    start_ = end + 1;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t start_ = 0;
};

bool BlankLine(std::string_view line) {
  for (char c : line)
    if (static_cast<unsigned char>(c) > ' ') return false;
  return true;
}

// The values of a line: runs of characters between blanks; tabs, blanks and line ends before a value
// are skipped, a tab after its start belongs to it.
std::vector<std::string_view> Values(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r' || line[i] == '\n')) ++i;
    if (i >= line.size()) break;
    std::size_t b = i;
    while (i < line.size() && line[i] != ' ') ++i;
    out.push_back(line.substr(b, i - b));
  }
  return out;
}

// A real with "." as decimal separator and an optional exponent; tabs around it are allowed.
std::optional<double> ToReal(std::string_view t) {
  while (!t.empty() && t.front() == '\t') t.remove_prefix(1);
  while (!t.empty() && t.back() == '\t') t.remove_suffix(1);
  return ReadDecimalReal(t);
}

std::string Position(const std::string& file, std::size_t row, std::size_t col) {
  return file + " [" + std::to_string(row) + "," + std::to_string(col) + "]";
}

}  // namespace

MatrixPtr MatrixFromFile(const std::string& file) {
  auto text = ReadText(file, "MatrixFromFile");
  if (!text) RaisePdfError("MatrixFromFile", pdfmsg::FileNotFound, file);
  // The values of all rows one after another, and where each row starts.
  std::vector<double> values;
  std::vector<std::size_t> starts;
  std::size_t width = 0;
  bool first = true;
  Lines lines(*text);
  for (std::string_view line; lines.Next(line);) {
    if (BlankLine(line)) continue;
    const std::size_t start = values.size();
    bool header = false;
    auto items = Values(line);
    for (std::size_t k = 0; k < items.size(); ++k) {
      auto v = ToReal(items[k]);
      if (!v) {
        if (first) {
          header = true;
          break;
        }
        RaisePdfError("MatrixFromFile", pdfmsg::BadTableElement, Position(file, starts.size() + 1, k + 1));
      }
      values.push_back(*v);
    }
    first = false;
    if (header) {
      values.resize(start);
      continue;
    }
    width = std::max(width, values.size() - start);
    starts.push_back(start);
    // The matrix is as wide as its longest row: one long row among many short ones is a huge matrix.
    if (static_cast<std::uint64_t>(starts.size()) * width > MaxTableElements)
      RaisePdfError("MatrixFromFile", pdfmsg::BadTableElement, Position(file, starts.size(), width));
  }
  TMatrixData m =
      NewMatrix(static_cast<std::int64_t>(starts.size()), static_cast<std::int64_t>(width), "MatrixFromFile");
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : values.size();
    for (std::size_t j = starts[i]; j < end; ++j)
      m.At(static_cast<std::int32_t>(i + 1), static_cast<std::int32_t>(j - starts[i] + 1)) = values[j];
  }
  return std::make_shared<const TMatrixData>(std::move(m));
}

MatrixPtr VectorFromFile(const std::string& file, const TValueVariant& column) {
  auto text = ReadText(file, "VectorFromFile");
  if (!text) RaisePdfError("VectorFromFile", pdfmsg::FileNotFound, file);
  std::size_t col = 0;
  bool named = std::holds_alternative<std::string>(column);
  if (!named) {
    // Without a column the first one is read.
    std::int32_t c = std::holds_alternative<std::monostate>(column) ? 1 : VariantToInt32(column);
    if (c < 1) RaisePdfError("VectorFromFile", pdfmsg::ColumnNotFound, std::to_string(c));
    col = static_cast<std::size_t>(c);
  }
  std::vector<double> out;
  bool first = true;
  Lines lines(*text);
  for (std::string_view line; lines.Next(line);) {
    if (BlankLine(line)) continue;
    auto values = Values(line);
    if (first) {
      first = false;
      if (named) {
        const std::string& name = std::get<std::string>(column);
        for (std::size_t k = 0; k < values.size() && col == 0; ++k)
          if (values[k] == name) col = k + 1;
        if (col == 0) RaisePdfError("VectorFromFile", pdfmsg::ColumnNotFound, name);
        continue;
      }
      if (col > values.size() || !ToReal(values[col - 1])) continue;  // a header line
    }
    std::optional<double> v;
    if (col <= values.size()) v = ToReal(values[col - 1]);
    if (!v) RaisePdfError("VectorFromFile", pdfmsg::BadTableElement, Position(file, out.size() + 1, col));
    if (out.size() >= MaxTableElements)
      RaisePdfError("VectorFromFile", pdfmsg::BadTableElement, Position(file, out.size() + 1, col));
    out.push_back(*v);
  }
  if (named && col == 0) RaisePdfError("VectorFromFile", pdfmsg::ColumnNotFound, std::get<std::string>(column));
  TMatrixData m = NewMatrix(static_cast<std::int64_t>(out.size()), 1, "VectorFromFile");
  for (std::size_t i = 0; i < out.size(); ++i) m.At(static_cast<std::int32_t>(i + 1), 1) = out[i];
  return std::make_shared<const TMatrixData>(std::move(m));
}

namespace predef {
TValueVariant VectorFromFileBody(ValueArgs a) {
  return VectorFromFile(VariantToString(Arg(a, 0)), a.size() > 1 ? Arg(a, 1) : TValueVariant{});
}
TValueVariant MatrixFromFileBody(ValueArgs a) { return MatrixFromFile(VariantToString(Arg(a, 0))); }
}  // namespace predef

}  // namespace tq
