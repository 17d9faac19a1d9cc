/*
 * Holds a source text as bytes and converts between byte offsets, spans, lines and places. The
 * constructor records the line starts that PlaceOf searches, so they must match the text as
 * stored. Lines splits a part, and OffsetInLines leads a position counted in such lines back to
 * the text.
 */
#include <tq/tqlc/source_text.h>

#include <algorithm>

namespace tq::tqlc {

SourceText::SourceText(std::string bytes) : text_(std::move(bytes)) {
  // The UTF-8 byte order mark goes first, so offsets count from the byte after it.
  if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0) text_.erase(0, 3);
  lineStarts_.push_back(0);
  for (std::size_t i = 0; i < text_.size(); ++i)
    if (text_[i] == '\n') lineStarts_.push_back(i + 1);
}

std::string SourceText::Part(Span span) const {
  const std::size_t begin = std::min(span.begin, text_.size());
  const std::size_t end = std::min(std::max(span.end, begin), text_.size());
  return text_.substr(begin, end - begin);
}

Place SourceText::PlaceOf(std::size_t offset) const {
  offset = std::min(offset, text_.size());
  const auto next = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
  const std::size_t line = static_cast<std::size_t>(next - lineStarts_.begin());
  const std::size_t start = lineStarts_[line - 1];
  int column = 1;
  // UTF-8 continuation bytes are not counted, so a Cyrillic letter takes one column.
  for (std::size_t i = start; i < offset; ++i)
    if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++column;
  return {static_cast<int>(line), column};
}

std::size_t SourceText::OffsetIn(Span part, std::int64_t position) const {
  if (position < 1) position = 1;
  const std::size_t at = part.begin + static_cast<std::size_t>(position - 1);
  return std::min(at, part.end);
}

std::vector<std::string> SourceText::Lines(Span part) const {
  std::vector<std::string> lines;
  const std::string text = Part(part);
  std::size_t from = 0;
  for (;;) {
    const std::size_t end = text.find('\n', from);
    std::string line = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (end == std::string::npos) return lines;
    from = end + 1;
  }
}

std::size_t SourceText::OffsetInLines(Span part, std::int64_t position) const {
  if (position < 1) position = 1;
  const std::size_t end = std::min(part.end, text_.size());
  // Walk the part as the joined lines count it: a line end (LF, or CR LF) is two bytes there.
  std::int64_t joined = 1;
  for (std::size_t at = std::min(part.begin, end); at < end; ++at) {
    // In "a\r\nb" the letter a is position 1, the line end 2 and 3, and b 4. Positions 2 and 3
    // both lead to the LF, as the CR has no width.
    const bool lineEnd = text_[at] == '\n';
    const bool crBeforeLf = text_[at] == '\r' && at + 1 < end && text_[at + 1] == '\n';
    const std::int64_t width = lineEnd ? 2 : crBeforeLf ? 0 : 1;
    if (joined + width > position) return at;
    joined += width;
  }
  return end;
}

}  // namespace tq::tqlc
