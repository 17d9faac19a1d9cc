#pragma once
// The round trips through the text: a text compiled, its base written back by the package writer as
// the environment writes it for a rebuild, and the base's canonical dump.
#include <string>
#include <utility>

#include "base_dump.h"
#include "tqlc_fixture.h"

namespace tq::tqlc::testing {

class RoundTripTest : public TqlcTest {
 protected:
  // The package text of a text compiled (strictly or not) and the dump of its base; empty when the
  // text does not compile.
  std::pair<std::string, std::string> Through(const std::string& text, bool strict) {
    const std::size_t from = text.find("package ") + 8;
    const std::string name = text.substr(from, text.find(' ', from) - from);
    if (!Build(text, strict)) return {};
    return {PackageWritten(name), DumpBase(*db)};
  }
};

// The ids the writer puts into the default names of unnamed states and transitions differ from
// base to base.
inline std::string WithoutIds(std::string text) {
  for (const std::string prefix : {"_State_", "_Switchpoint_", "_Tran_"})
    for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
      std::size_t end = at + prefix.size();
      if (end < text.size() && text[end] == '-') ++end;
      while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
      text.replace(at + prefix.size(), end - at - prefix.size(), "N");
    }
  return text;
}

}  // namespace tq::tqlc::testing
