/*
 * Searches and formats string lists, reads record fields by index from a variant array, and splits
 * text into tokens. The parser borrows its buffer, which must outlive the NextToken calls that
 * follow SetText. Each call resumes where the last one stopped.
 */
#include <tq/base/containers.h>

namespace tq {

int TtqStringList::IndexOf(std::string_view text) const {
  for (std::size_t i = 0; i < size(); ++i)
    if ((*this)[i] == text) return static_cast<int>(i);
  return -1;
}

// Items "a" and "b" give ('a','b'); an empty list gives ().
std::string TtqStringList::ToSetText() const {
  std::string r = "(";
  for (std::size_t i = 0; i < size(); ++i) {
    if (i > 0) r += ',';
    r += '\'';
    r += (*this)[i];
    r += '\'';
  }
  r += ')';
  return r;
}

TtqRecord::TtqRecord(std::initializer_list<Variant> values)
    : value_(VariantArray::OfValues(std::vector<Variant>(values))) {}
TtqRecord::TtqRecord(std::vector<Variant> values) : value_(VariantArray::OfValues(std::move(values))) {}

Variant TtqRecord::GetField(int index) const {
  const VariantArray& a = value_.AsArray();
  // An index outside the array's bounds yields a default Variant, not an error.
  if (index < a.Low() || index > a.High()) return Variant();
  return a.at(index);
}

int TtqRecord::FieldCount() const { return static_cast<int>(value_.AsArray().Count()); }

TCharArrayParser::TCharArrayParser(std::string_view delimiters) : delimiters_(delimiters) { delimiters_ += "\t\n\r"; }

void TCharArrayParser::SetText(const char* buffer) {
  buffer_ = buffer;
  pos_ = 0;
  tokenStart_ = 0;
  atEnd_ = buffer_ == nullptr || buffer_[0] == '\0';
}

std::string TCharArrayParser::NextToken() {
  if (atEnd_ || !buffer_) return {};
  while (buffer_[pos_] == ' ' || buffer_[pos_] == '\t' || buffer_[pos_] == '\n' || buffer_[pos_] == '\r') ++pos_;
  // Leading blanks are skipped, but inner spaces stay unless space is a delimiter. With a comma
  // delimiter, "a,,b" gives "a", "", "b", so an empty token need not mean the end.
  tokenStart_ = pos_;
  while (buffer_[pos_] != '\0' && !IsDelimiter(buffer_[pos_])) ++pos_;
  std::string token(buffer_ + tokenStart_, pos_ - tokenStart_);
  if (buffer_[pos_] == '\0')
    atEnd_ = true;
  else
    ++pos_;  // the delimiter that ended the token
  return token;
}

}  // namespace tq
