/*
 * Words facts about the machine for display: sizes, processor, screen and disks.
 * ProcessorFactsFromCpuInfo gathers from a cpuinfo text the facts that ProcessorText then puts
 * into one line, and DiskText builds on FormatByteSize. Nothing here asks the system itself; the
 * facts arrive as arguments.
 */
#include <tq/platform/system_info_text.h>

#include <charconv>
#include <cmath>
#include <system_error>

#include <tq/base/text.h>

#include "trim.h"

namespace tq {

namespace {

// The number in fixed-point notation with that many decimals, whatever the process's locale.
std::string Fixed(double value, int decimals) {
  char buffer[64];
  // to_chars reports a number too long for the buffer, and the result is then empty.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return ec == std::errc() ? std::string(buffer, end) : std::string();
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
  return AsciiUpper(text).find(AsciiUpper(part)) != std::string::npos;
}

}  // namespace

std::string FormatByteSize(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  const double k = static_cast<double>(bytes) / 1024;
  // A unit gives way at 1000, not 1024. Below 10 there are two decimals, then one: 1536 bytes give
  // 1.50 Kb and 20480 give 20.0 Kb.
  if (k < 1000) return Fixed(k, k < 10 ? 2 : 1) + " Kb";
  const double m = k / 1024;
  if (m < 1000) {
    // Memory sizes come in steps: a little less than a step shows the step. nearbyint rounds halves
    // to even in the default rounding mode.
    const double shown = m > 32 ? 8 * std::floor(std::nearbyint(m + 4) / 8) : 2 * std::floor(std::nearbyint(m + 1) / 2);
    return Fixed(shown, 0) + " Mb";
  }
  // This step divides by 1000, so 8192 Mb show as 8.19 Gb.
  const double g = m / 1000;
  return Fixed(g, g < 10 ? 2 : 1) + " Gb";
}

std::string ProcessorText(const ProcessorFacts& facts) {
  const std::string_view name = TrimBlanks(facts.nameString);
  // A name of more than 7 characters stands alone, without clock or identifier; a shorter one
  // leads to the composed text below.
  if (name.size() > 7) return std::string(name);
  static constexpr std::pair<std::string_view, std::string_view> vendors[] = {
      {"GenuineIntel", "Intel"},  {"AuthenticAMD", "AMD"}, {"CyrixInstead", "Cyrix"}, {"CentaurHauls", "Centaur"},
      {"NexGenDriven", "NexGen"}, {"UMC UMC UMC", "UMC"},  {"RiseRiseRise", "Rise"},
  };
  const std::string_view vendor = TrimBlanks(facts.vendor);
  std::string text;
  if (!vendor.empty()) {
    text = vendor;
    // The first match wins, in any case and anywhere in the text. An unknown vendor keeps its own
    // name.
    for (const auto& [id, shortName] : vendors)
      if (ContainsNoCase(vendor, id)) {
        text = shortName;
        break;
      }
  } else {
    text = name;
  }
  if (!facts.mhz.empty() && facts.mhz != "0") text += " " + facts.mhz + "MHz";
  // The composed text looks like Intel 2400MHz (family 6 model 15), with missing parts left out.
  if (!facts.identifier.empty()) text += " (" + AsciiLower(facts.identifier) + ")";
  return text;
}

ProcessorFacts ProcessorFactsFromCpuInfo(std::string_view cpuinfo) {
  ProcessorFacts facts;
  std::string family, model, stepping;
  while (!cpuinfo.empty()) {
    const std::size_t end = cpuinfo.find('\n');
    const std::string_view line = cpuinfo.substr(0, end);
    // Takes the line and its newline off the text, so the loop ends even if the last line has no
    // newline.
    cpuinfo.remove_prefix(end == std::string_view::npos ? cpuinfo.size() : end + 1);
    const std::string_view content = TrimBlanks(line);
    // Blank lines ahead of the first vendor, name or family are skipped and don't end the block.
    if (content.empty()) {
      // The first processor's block has ended.
      if (!facts.vendor.empty() || !facts.nameString.empty() || !family.empty()) break;
      continue;
    }
    const std::size_t colon = content.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = TrimBlanks(content.substr(0, colon));
    const std::string value(TrimBlanks(content.substr(colon + 1)));
    if (key == "model name") {
      facts.nameString = value;
    } else if (key == "vendor_id") {
      facts.vendor = value;
    } else if (key == "cpu family") {
      family = value;
    } else if (key == "model") {
      model = value;
    } else if (key == "stepping") {
      stepping = value;
    } else if (key == "cpu MHz") {
      double mhz = 0;
      const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), mhz);
      // The bounds keep llround within its range and leave out NaN; 2399.998 becomes 2400.
      // Otherwise mhz stays empty.
      if (ec == std::errc() && mhz >= 0 && mhz < 1e9) facts.mhz = std::to_string(std::llround(mhz));
    }
  }
  // The order is fixed whatever the order in the text, and empty parts leave no gap: family 6
  // stepping 10.
  for (const auto& [label, value] : {std::pair{"family", &family}, {"model", &model}, {"stepping", &stepping}}) {
    if (value->empty()) continue;
    if (!facts.identifier.empty()) facts.identifier += ' ';
    facts.identifier += std::string(label) + " " + *value;
  }
  return facts;
}

std::string VideoText(std::string_view description, int width, int height, int bitsPerPixel, int paletteSize) {
  std::string text =
      std::string(TrimBlanks(description)) + ": " + std::to_string(width) + " x " + std::to_string(height) + " - ";
  // A palette decides before the depth does: 800 by 600 with 256 entries ends in 256 colors,
  // whatever bitsPerPixel says.
  if (paletteSize > 0) return text + std::to_string(paletteSize) + " colors";
  if (bitsPerPixel == 16) return text + " High Color (16 bit)";
  return text + " True Color (" + std::to_string(bitsPerPixel) + " bit)";
}

std::string DiskText(std::string_view root, std::uint64_t total, std::uint64_t free) {
  return "disk (" + std::string(root) + ")    : " + FormatByteSize(total) + " (" + FormatByteSize(free) + " free)";
}

bool IsRemoteFileSystem(std::string_view type) {
  const std::string t = AsciiLower(type);
  // Prefixes also catch variants such as nfs4 and smb3; the suffix catches fuse.sshfs.
  return t.starts_with("nfs") || t.starts_with("cifs") || t.starts_with("smb") || t.ends_with("sshfs");
}

}  // namespace tq
