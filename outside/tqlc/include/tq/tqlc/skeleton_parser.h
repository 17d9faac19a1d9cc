#pragma once
// The skeleton parser: reads a whole package text with the project's scanner (the modeling
// language's keyword set, the double quote, comments as tokens) and records its constructs (see
// skeleton.h). Expressions and statement blocks are passed over by balanced brackets up to the
// token the grammar expects after them; a function ends at its external clause's ";" or at the
// first "end" followed by its own name and ";". The first syntax error ends the reading: nothing
// after it can be trusted.
//
// Lenient reading (a text a person chose) takes a text without the package frame as the package
// named after the file, and passes over pragmas of a kind it does not know with a warning; strict
// reading (a text the environment wrote) refuses both.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include <tq/tqlc/skeleton.h>
#include <tq/tqlc/source_text.h>

namespace tq::tqlc {

// A fault in the text at a byte offset.
struct TextFault {
  std::size_t at = 0;
  std::string message;
};

class TextError : public std::runtime_error {
 public:
  TextError(std::size_t at, const std::string& message) : std::runtime_error(message), fault_{at, message} {}
  const TextFault& Fault() const { return fault_; }

 private:
  TextFault fault_;
};

struct SkeletonOptions {
  bool strict = false;
  std::string packageName;  // of a text without the frame (lenient only)
  // Local classes nested deeper than this are refused (message 20).
  int maxNesting = 64;
};

// The modeling language's keyword set must be current (LanguageScope "TQLKW" with '"'). Raises
// TextError; warnings (pragmas passed over) are appended.
PackageText ReadSkeleton(const SourceText& source, const SkeletonOptions& options, std::vector<TextFault>& warnings);

}  // namespace tq::tqlc
