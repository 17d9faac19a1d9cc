#pragma once
// What SQLite itself says of a base file a test or fuzz target was given.
#include <string>

namespace tq::testing {

// "ok" for a sound file, else what SQLite's integrity check found ("cannot open" for a file that
// does not open).
std::string IntegrityOf(const std::string& path);

}  // namespace tq::testing
