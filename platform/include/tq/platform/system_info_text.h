#pragma once
// The texts that describe the machine at the head of the trace log, made from what the system
// reports. They are pure functions of those reports, so that every rule holds on any machine the
// tests run on; the shell gathers the reports.
#include <cstdint>
#include <string>
#include <string_view>

namespace tq {

// A byte count in fixed-point notation ("." as the decimal point, no grouping):
// - below 1024: "<n> bytes";
// - else k = bytes / 1024 below 1000: "<k> Kb", 2 decimals below 10, else 1;
// - else m = k / 1024 below 1000: "<m> Mb" without decimals, m rounded to the size a memory is
//   likely to have: above 32 to 8 * (round(m + 4) div 8), else to 2 * (round(m + 1) div 2), rounding
//   halves to even;
// - else g = m / 1000: "<g> Gb", 2 decimals below 10, else 1.
std::string FormatByteSize(std::uint64_t bytes);

// What the system tells of the first processor; a text it does not tell is empty.
struct ProcessorFacts {
  std::string nameString;  // the processor's own name ("Intel(R) Core(TM) i5 ...")
  std::string vendor;      // the vendor's identifier ("GenuineIntel")
  std::string identifier;  // family, model and stepping
  std::string mhz;         // the clock in MHz as a whole number
};

// The name, trimmed, when it is longer than 7 characters. Otherwise the vendor's name (the
// identifier mapped by containment, ASCII case ignored: "GenuineIntel" gives "Intel",
// "AuthenticAMD" "AMD", "CyrixInstead" "Cyrix", "CentaurHauls" "Centaur", "NexGenDriven" "NexGen",
// "UMC UMC UMC" "UMC", "RiseRiseRise" "Rise", any other as it is; without a vendor, the short name),
// then " <mhz>MHz" unless the clock is missing or "0", then " (<identifier in lower case>)" unless
// that is empty.
std::string ProcessorText(const ProcessorFacts& facts);

// The facts of the first processor of a text laid out as /proc/cpuinfo ("key : value" lines, one
// block per processor): "model name", "vendor_id", the clock "cpu MHz" rounded to whole MHz, and
// "family F model M stepping S" from "cpu family", "model" and "stepping" (the parts that are there).
ProcessorFacts ProcessorFactsFromCpuInfo(std::string_view cpuinfo);

// "<description>: <width> x <height> - " and the colours: "<palette size> colors" for a screen with
// a palette (paletteSize > 0), else " High Color (16 bit)" for 16 bits per pixel and
// " True Color (<bits> bit)" for any other depth. The description is trimmed.
std::string VideoText(std::string_view description, int width, int height, int bitsPerPixel, int paletteSize);

// "disk (<root>)    : <total> (<free> free)", sizes through FormatByteSize.
std::string DiskText(std::string_view root, std::uint64_t total, std::uint64_t free);

// Whether a file system of that type (as the system names it: "nfs4", "cifs", "fuse.sshfs") lies on
// another machine: NFS, SMB/CIFS and SSHFS.
bool IsRemoteFileSystem(std::string_view type);

}  // namespace tq
