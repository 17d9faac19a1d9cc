#pragma once
// A canonical dump of a project base: every stored fact a package text carries, one line per
// element named by its path (class names, "/" for an element of a structure, "#" for one of a
// chart), ids left out, so that two bases built from texts that agree compare equal line by line.
// What an element refers to is named by the path of the element it refers to.
#include <string>

namespace tq {
class TtqlBase;
}

namespace tq::tqlc::testing {

std::string DumpBase(TtqlBase& db);

}  // namespace tq::tqlc::testing
