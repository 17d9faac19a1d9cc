#pragma once
// The description of the machine that heads a new trace log, gathered from the system: processor,
// memory, operating system, screen, command line, program version, program path and its disk.
// Whatever cannot be found gives an empty or partial text, never an error.
#include <string>

#include <tq/base/strings_buffer.h>

namespace tq {

// The nine header lines, in order:
//   "processor     : " processor, "phys.memory   : " memory, "oper.system   : " system,
//   "video card    : " screen, "command line  : " the command line, an empty line,
//   "tqWendor ver.: " version, "working dir  : " the program file (" (remote)" after it on a file
//   system of another machine), and the disk line of the program's file system.
TStrings GetSystemInfoLines();

// From /proc/cpuinfo, by the rules of ProcessorText.
std::string GetProcessorText();
// The physical memory through FormatByteSize.
std::string GetMemoryText();
// The distribution's name and the kernel's version.
std::string GetOsVersionText();
// The primary screen by VideoText; empty without one.
std::string GetVideoText();
// The version of the program (there is no version resource to read it from).
std::string GetFileVersionText();
// The whole disk line of the file system holding the program: its root, size and free space.
std::string GetDiskText();

}  // namespace tq
