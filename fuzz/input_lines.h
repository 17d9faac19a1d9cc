#pragma once
// The input of a text fuzz target as lines: split at every '\n', the piece after the last one
// (empty too) the last line, so n newlines give n + 1 lines.
#include <cstdlib>
#include <string>
#include <string_view>

#include <tq/base/strings_buffer.h>

namespace tq::fuzz {

inline TStrings SplitLines(std::string_view text) {
  TStrings lines;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find('\n', from);
    lines.emplace_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return lines;
    from = at + 1;
  }
}

// A broken property of the run ends it.
inline void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace tq::fuzz
