#pragma once
// The switches of an outside program's command line. A switch is '/' or '-' and one letter, compared
// without regard to ASCII case; one that takes a value has it attached ("/Mfile", "/M\"file\"") or
// in the next argument ("/M" "file"); one pair of double quotes around a value is dropped. Anything
// else is a plain argument.
#include <string>
#include <string_view>
#include <vector>

#include <tq/base/exceptions.h>

namespace tq::outside {

// A command line that does not fit the program's switches (exit code 2).
class UsageError : public Exception {
 public:
  using Exception::Exception;
};

struct SwitchSpec {
  char letter;  // upper case
  bool takesValue;
};

class ParsedArgs {
 public:
  bool Has(char letter) const;
  // The value of a switch that takes one; empty when it was not given.
  std::string Value(char letter) const;
  const std::vector<std::string>& Plain() const { return plain_; }

 private:
  friend ParsedArgs ParseSwitches(const std::vector<std::string>&, const std::vector<SwitchSpec>&);
  std::vector<std::pair<char, std::string>> given_;
  std::vector<std::string> plain_;
};

// The arguments after the program's own name. Raises UsageError for a switch the program does not
// know, a switch without its value, a flag with text attached, or one given twice.
ParsedArgs ParseSwitches(const std::vector<std::string>& args, const std::vector<SwitchSpec>& specs);

// The text without one pair of surrounding double quotes.
std::string StripQuotes(std::string_view text);
// A path as given on a command line or in a file written for Windows: '\' becomes '/'.
std::string PortablePath(std::string_view path);

}  // namespace tq::outside
