#pragma once
// The round trips through the text: a text compiled, its base written back by the class writers in
// the package frame, and the base's canonical dump.
#include <regex>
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
    std::smatch name;
    std::regex_search(text, name, std::regex("package (\\w+) is"));
    if (!Build(text, strict)) return {};
    return {PackageWritten(name[1]), DumpBase(*db)};
  }
};

// The ids the writer puts into the default names of unnamed states and transitions differ from
// base to base.
inline std::string WithoutIds(const std::string& text) {
  return std::regex_replace(text, std::regex("(_State_|_Switchpoint_|_Tran_)-?[0-9]+"), "$1N");
}

}  // namespace tq::tqlc::testing
