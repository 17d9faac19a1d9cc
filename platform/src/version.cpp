/*
 * Forms the version as text, built once on first use, and as numbers: BuildCode joins the decimal
 * parts, and VersionCode packs that result with a product code into 16 bits.
 */
#include <tq/platform/version.h>

#include <charconv>

namespace tq {

namespace {

std::string ComponentText(int value) { return std::to_string(value).substr(0, 4); }

}  // namespace

const std::string& VersionText() {
  static const std::string text =
      std::to_string(VersionMajor) + "." + std::to_string(VersionMinor) + "." + std::to_string(VersionBuild);
  return text;
}

const std::string& ShortVersionText() {
  static const std::string text = std::to_string(VersionMajor) + "." + std::to_string(VersionMinor);
  return text;
}

// Versions 3, 1, 5 join to "3" "1" "05", so 3105. Four characters a part can still exceed 32 bits;
// such a number, or a minus sign inside the text, gives 0.
std::int32_t BuildCode(int major, int minor, int build) {
  std::string buildText = ComponentText(build);
  if (buildText.size() == 1) buildText = "0" + buildText;
  const std::string joined = ComponentText(major) + ComponentText(minor) + buildText;
  std::int32_t code = 0;
  const auto [end, ec] = std::from_chars(joined.data(), joined.data() + joined.size(), code);
  if (ec != std::errc() || end != joined.data() + joined.size()) return 0;
  return code;
}

std::uint16_t VersionCode(std::int32_t buildCode, std::int32_t productCode) {
  // Build code 3105 with product 1 gives 4096 + 3105 = 7201.
  const std::uint32_t code =
      (static_cast<std::uint32_t>(productCode) << 12) | (static_cast<std::uint32_t>(buildCode) & 0xFFFu);
  return static_cast<std::uint16_t>(code & 0xFFFFu);
}

std::int32_t GetBuildCode() { return BuildCode(VersionMajor, VersionMinor, VersionBuild); }
std::int32_t GetProductCode() { return ProductCode; }
std::uint16_t GetVersionCode() { return VersionCode(GetBuildCode()); }

}  // namespace tq
