#pragma once
// Reading a part of the text again with the project's parsers: a scanner over the part alone, and
// where a parser stopped, mapped back to the text.
#include <cstdint>
#include <exception>
#include <string>

#include <tq/base/exceptions.h>
#include <tq/lang/scanner.h>
#include <tq/tqlc/source_text.h>

namespace tq::tqlc {

// High bytes are letters, keywords keep their spelling; comments are passed over.
inline constexpr std::uint16_t kPartScanner = soCyrillic | soKeywordAsIs;
// As the function compiler reads a function: comments are tokens.
inline constexpr std::uint16_t kFunctionScanner = soCyrillic | soComments;

class PartScanner : public TStringScaner {
 public:
  PartScanner(const SourceText& source, Span part, std::uint16_t options = kPartScanner)
      : PartScanner(source, part, source.Part(part), options) {}
  // The part's text as given (the part with something appended); positions past the part's end are
  // placed at its end.
  PartScanner(const SourceText& source, Span part, const std::string& text, std::uint16_t options = kPartScanner)
      : TStringScaner(options), source_(source), part_(part) {
    SetText(text);
  }
  // The offset in the text of the token at which reading stopped.
  std::size_t StopOffset() const {
    const std::int32_t at = Lexem().kind != lkNone ? Lexem().position : TokenPosition();
    return source_.OffsetIn(part_, at);
  }
  Span Part() const { return part_; }

 private:
  const SourceText& source_;
  Span part_;
};

// True for a failure of the base (a record that cannot be read or written): no fault of the text.
bool IsBaseFailure(const std::exception& e);

}  // namespace tq::tqlc
