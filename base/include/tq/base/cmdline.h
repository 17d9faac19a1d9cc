#pragma once
// The command line of the environment and the joining of argument texts.
#include <string>
#include <string_view>

#include <tq/base/strings_buffer.h>

namespace tq {

// Splits a command-line text into elements: a double quote toggles the quoted state and is dropped;
// a blank outside quotes ends the current element, which is kept even when empty; a non-empty last
// element is kept at the end.
TStrings SplitCmdLine(std::string_view commandLine);

// The arguments of this process; element 0 is the program. They come from the kernel's record of
// the process (/proc/self/cmdline) unless a caller installed others with SetCmdLineArgs.
TStrings GetCmdLineArgs();
void SetCmdLineArgs(TStrings args);  // main() may hand its argv over; tests install their own

// From element 1 on, the first element that starts with '-' or '/' followed by the name (ASCII
// letters compared without case): "TRUE" when the element is just that, else the rest of the element
// upper-cased; "" when none matches. An empty element is never a switch.
std::string GetCmdSwitch(std::string_view name);
std::string GetCmdSwitch(const TStrings& args, std::string_view name);
// The elements (0 included) that do not start with '-' or '/'.
TStrings GetCmdParams();
TStrings GetCmdParams(const TStrings& args);

// The text in double quotes when it holds a blank, an apostrophe or a semicolon.
std::string QuoteArg(std::string_view text);
// The first text unchanged, then each further one after a blank, through QuoteArg. Only for the log:
// programs are started with their argument vectors.
std::string JoinArgs(const TStrings& texts);

}  // namespace tq
