/*
 * Converts between a list of lines and a zero-terminated byte buffer with CR LF between the lines.
 */
#include <tq/base/exceptions.h>
#include <tq/base/strings_buffer.h>

namespace tq {

std::vector<std::uint8_t> StringsToBuffer(const TStrings& lines) {
  // One byte for the terminator and two per line for CR LF, less the pair after the last line: "a"
  // and "b" take 1 + 3 + 3 - 2 = 5 bytes.
  std::size_t total = 1;
  for (const auto& l : lines) {
    // A zero inside a line would end the text early when read back.
    if (l.find('\0') != std::string::npos) throw Exception("#0 detected");
    total += l.size() + 2;
  }
  if (!lines.empty()) total -= 2;
  std::vector<std::uint8_t> buf;
  buf.reserve(total);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) {
      buf.push_back(13);
      buf.push_back(10);
    }
    buf.insert(buf.end(), lines[i].begin(), lines[i].end());
  }
  buf.push_back(0);
  return buf;
}

void BufferToStrings(const std::uint8_t* buffer, std::size_t length, TStrings& lines) {
  lines.clear();
  if (buffer == nullptr || length == 0) return;
  if (length == 1 && buffer[0] == 0) return;
  std::string line;
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint8_t b = buffer[i];
    if (b == 10) {
      lines.push_back(std::move(line));
      line.clear();
    } else if (b == 13) {
      // CR is dropped wherever it stands, so LF alone also ends a line.
      continue;
    } else if (b == 0) {
      lines.push_back(std::move(line));
      return;
    } else {
      line.push_back(static_cast<char>(b));
    }
  }
}

}  // namespace tq
