#pragma once
// A text being compiled: its bytes (a leading byte-order mark dropped), the parts of it that later
// passes read again, and where a byte offset lies as line and column (the column counted in
// characters of UTF-8, both 1-based), so that every message names its place in the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tq::tqlc {

// A part of the text: the bytes from begin up to (not including) end.
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool Empty() const { return end <= begin; }
  std::size_t Size() const { return end > begin ? end - begin : 0; }
};

struct Place {
  int line = 1;
  int column = 1;
  bool operator==(const Place&) const = default;
};

class SourceText {
 public:
  explicit SourceText(std::string bytes);

  std::string_view Text() const { return text_; }
  std::size_t Size() const { return text_.size(); }
  std::string Part(Span span) const;
  // An offset beyond the text is placed just after its last character.
  Place PlaceOf(std::size_t offset) const;
  // The offset of a 1-based position reported by a parser that read the part; positions past the
  // part's end are placed at its end.
  std::size_t OffsetIn(Span part, std::int64_t position) const;
  // The part as lines (line ends dropped), as a parser reads a list of lines; and the offset of a
  // 1-based position in those lines joined by CR LF.
  std::vector<std::string> Lines(Span part) const;
  std::size_t OffsetInLines(Span part, std::int64_t position) const;

 private:
  std::string text_;
  std::vector<std::size_t> lineStarts_;
};

}  // namespace tq::tqlc
