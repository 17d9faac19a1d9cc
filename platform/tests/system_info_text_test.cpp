// The texts that describe the machine in the trace log's header, from the reports the system gives.
#include <gtest/gtest.h>

#include <tq/platform/system_info_text.h>

namespace tq::testing {
namespace {

constexpr std::uint64_t KB = 1024, MB = 1024 * KB, GB = 1024 * MB;

TEST(FormatByteSize, EachRangeHasItsUnitAndDecimals) {
  struct Case {
    std::uint64_t bytes;
    const char* text;
  };
  const Case cases[] = {
      {0, "0 bytes"},
      {512, "512 bytes"},
      {1023, "1023 bytes"},
      {1024, "1.00 Kb"},
      {5000, "4.88 Kb"},
      {10239, "10.00 Kb"},  // 9.999 Kb still takes two decimals
      {10240, "10.0 Kb"},
      {20480, "20.0 Kb"},
      {999 * KB, "999.0 Kb"},
      {1000 * KB, "2 Mb"},  // 0.98 Mb: small sizes go to the next even number
      {30 * MB, "30 Mb"},
      {31 * MB, "32 Mb"},
      {32 * MB, "32 Mb"},
      {33 * MB, "32 Mb"},             // above 32, to a multiple of 8 from m + 4
      {36 * MB, "40 Mb"},             // round(40) div 8
      {35 * MB + 512 * KB, "40 Mb"},  // round(39.5) is 40, ties to even
      {34 * MB + 512 * KB, "32 Mb"},  // round(38.5) is 38, ties to even
      {256 * MB, "256 Mb"},
      {255 * MB, "256 Mb"},
      {999 * MB, "1000 Mb"},
      {1000 * MB, "1.00 Gb"},  // gigabytes count thousands of megabytes
      {3072 * MB, "3.07 Gb"},
      {10 * GB, "10.2 Gb"},
      {2000 * GB, "2048.0 Gb"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatByteSize(c.bytes), c.text) << c.bytes;
}

TEST(ProcessorText, TheNameWhenItSaysEnoughElseTheVendorClockAndIdentifier) {
  struct Case {
    ProcessorFacts facts;
    const char* text;
  };
  const Case cases[] = {
      {{"  Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz  ", "GenuineIntel", "family 6", "1800"},
       "Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz"},
      {{"12345678", "x", "", ""}, "12345678"},  // 8 characters are enough
      {{"Intel", "GenuineIntel", "Family 6 Model 15", "2400"}, "Intel 2400MHz (family 6 model 15)"},
      {{"1234567", " authenticamd ", "", "0"}, "AMD"},  // 7 are not; a clock of 0 is left out
      {{"", "CyrixInstead", "", ""}, "Cyrix"},
      {{"", "CentaurHauls", "", ""}, "Centaur"},
      {{"", "NexGenDriven", "", ""}, "NexGen"},
      {{"", "UMC UMC UMC ", "", ""}, "UMC"},
      {{"", "xRiseRiseRisex", "", ""}, "Rise"},  // found inside a longer text
      {{"", "HygonGenuine", "family 24", "3000"}, "HygonGenuine 3000MHz (family 24)"},
      {{"Alpha", "", "", "500"}, "Alpha 500MHz"},  // no vendor: the short name
      {{"", "", "", ""}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ProcessorText(c.facts), c.text) << c.facts.nameString << "|" << c.facts.vendor;
}

TEST(ProcessorText, TheFactsComeFromTheFirstProcessorOfCpuInfo) {
  const std::string cpuinfo =
      "processor\t: 0\n"
      "vendor_id\t: GenuineIntel\n"
      "cpu family\t: 6\n"
      "model\t\t: 142\n"
      "model name\t: Intel\n"
      "stepping\t: 10\n"
      "cpu MHz\t\t: 1799.5\n"
      "flags\t\t: fpu vme de: pse\n"
      "\n"
      "processor\t: 1\n"
      "vendor_id\t: AuthenticAMD\n"
      "model name\t: Another processor altogether\n";
  const ProcessorFacts facts = ProcessorFactsFromCpuInfo(cpuinfo);
  EXPECT_EQ(facts.nameString, "Intel");
  EXPECT_EQ(facts.vendor, "GenuineIntel");
  EXPECT_EQ(facts.identifier, "family 6 model 142 stepping 10");
  EXPECT_EQ(facts.mhz, "1800");
  EXPECT_EQ(ProcessorText(facts), "Intel 1800MHz (family 6 model 142 stepping 10)");

  // A processor that tells neither vendor nor clock (as some do), and no text.
  const ProcessorFacts arm =
      ProcessorFactsFromCpuInfo("\n\nprocessor : 0\nBogoMIPS : 50.00\nmodel name : ARMv8 Processor rev 1\n");
  EXPECT_EQ(ProcessorText(arm), "ARMv8 Processor rev 1");
  EXPECT_EQ(ProcessorText(ProcessorFactsFromCpuInfo("")), "");
  EXPECT_EQ(ProcessorFactsFromCpuInfo("cpu MHz : fast\n").mhz, "");
}

TEST(SystemInfoText, ScreenDiskAndRemoteFileSystems) {
  EXPECT_EQ(VideoText(" Acme View ", 1920, 1080, 32, 0), "Acme View: 1920 x 1080 -  True Color (32 bit)");
  EXPECT_EQ(VideoText("", 1024, 768, 24, 0), ": 1024 x 768 -  True Color (24 bit)");
  EXPECT_EQ(VideoText("Old", 800, 600, 16, 0), "Old: 800 x 600 -  High Color (16 bit)");
  EXPECT_EQ(VideoText("Older", 640, 480, 8, 256), "Older: 640 x 480 - 256 colors");
  EXPECT_EQ(DiskText("/", 3072 * MB, 512), "disk (/)    : 3.07 Gb (512 bytes free)");

  for (const char* type : {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "sshfs", "NFS4"})
    EXPECT_TRUE(IsRemoteFileSystem(type)) << type;
  for (const char* type : {"ext4", "btrfs", "tmpfs", "overlay", "fuse", "xfs", ""})
    EXPECT_FALSE(IsRemoteFileSystem(type)) << type;
}

}  // namespace
}  // namespace tq::testing
