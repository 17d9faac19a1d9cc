// Table files and LIKE patterns from fuzzer bytes. The first byte chooses how the column is given,
// the next line (up to a line end) is the column name or the LIKE pattern, the rest is the file.
// Reading must give a matrix or a pdfException: never crash, hang or read outside the data.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <tq/lang/pdf.h>
#include <tq/testing/temp_dir.h>

namespace {

// A scratch folder for one input, removed when the input is done (libFuzzer may end the process
// without running destructors).
struct Folder {
  tq::testing::TempDir dir{"tqfuzz-table"};
  std::string file = dir / "t.txt";
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const Folder folder;
  const std::uint8_t mode = data[0];
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::size_t eol = rest.find('\n');
  std::string head = rest.substr(0, eol == std::string::npos ? rest.size() : eol);
  std::string body = eol == std::string::npos ? std::string() : rest.substr(eol + 1);

  // LIKE over the pattern and the text in both roles.
  (void)tq::LikeMatch(body, head);
  (void)tq::LikeMatch(head, body.substr(0, 64));

  { std::ofstream(folder.file, std::ios::binary) << body; }
  try {
    tq::MatrixPtr m = tq::MatrixFromFile(folder.file);
    if (m->Rows() > 0 && m->Cols() > 0) (void)m->At(m->Rows(), m->Cols());
  } catch (const tq::pdfException&) {}
  try {
    tq::TValueVariant column;
    switch (mode % 3) {
      case 0: column = head; break;
      case 1: column = std::int32_t(mode / 3) - 8; break;
      default: break;  // no column
    }
    tq::MatrixPtr v = tq::VectorFromFile(folder.file, column);
    if (v->Cols() != 1) __builtin_trap();
  } catch (const tq::pdfException&) {}
  return 0;
}
