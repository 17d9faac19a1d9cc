#pragma once
// SQLite's own check of a base file that a test leaves behind.
#include <string>

namespace tq::testing {

// "ok" for a sound file, else what the check found ("cannot open" when it does not open).
std::string IntegrityOf(const std::string& path);

}  // namespace tq::testing
