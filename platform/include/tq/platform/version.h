#pragma once
// The version of the environment, fixed in one place, and what is derived from it: the full and the
// short version text, the build code and the 16-bit version code that the program sends to another
// program asking for it on the command line.
#include <cstdint>
#include <string>

namespace tq {

inline constexpr int VersionMajor = 4;
inline constexpr int VersionMinor = 0;
inline constexpr int VersionBuild = 11;
inline constexpr std::int32_t ProductCode = 15;

// "4.0.11" and "4.0".
const std::string& VersionText();
// The date of this version, as the about box and the trace log's start line give it.
inline constexpr const char* VersionDateText = "29 июня 2006";
const std::string& ShortVersionText();

// The decimal number written by the major, minor and build texts one after the other, each text at
// most 4 characters, the build text given a leading "0" when it has one digit (4, 0, 11 give 4011);
// 0 when the joined text is not a 32-bit number.
std::int32_t BuildCode(int major, int minor, int build);
// The product code in the high 4 bits, the low 12 bits of the build code below them.
std::uint16_t VersionCode(std::int32_t buildCode, std::int32_t productCode = ProductCode);

// The same for this version: 4011, 15 and 65451 (0xFFAB).
std::int32_t GetBuildCode();
std::int32_t GetProductCode();
std::uint16_t GetVersionCode();

}  // namespace tq
