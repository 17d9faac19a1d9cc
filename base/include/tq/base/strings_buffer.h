#pragma once
// The record of a text memo: lines joined by CR LF, followed by one zero byte.
#include <cstdint>
#include <string>
#include <vector>

namespace tq {

using TStrings = std::vector<std::string>;

// The lines joined with CR LF between them and a zero byte at the end; the length counts the zero.
// A line holding a zero character raises tq::Exception "#0 detected".
std::vector<std::uint8_t> StringsToBuffer(const TStrings& lines);

// Clears lines, then reads the buffer: LF ends a line, CR is skipped, a zero byte adds the current
// line and ends the reading. Characters after the last LF that no zero byte follows are dropped.
void BufferToStrings(const std::uint8_t* buffer, std::size_t length, TStrings& lines);

}  // namespace tq
