/*
 * Sorts a command line into switches with their values and plain arguments, in one pass from left
 * to right. Letters are stored in upper case and looked up the same way, so callers may ask in
 * either case.
 */
#include <tq/outside/switches.h>

#include <algorithm>

#include <tq/outside/messages.h>

namespace tq::outside {

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A lone "/" or "-" is too short and counts as a plain argument.
bool LooksLikeSwitch(const std::string& arg) { return arg.size() >= 2 && (arg[0] == '/' || arg[0] == '-'); }

}  // namespace

bool ParsedArgs::Has(char letter) const {
  return std::any_of(given_.begin(), given_.end(), [&](const auto& g) { return g.first == Upper(letter); });
}

std::string ParsedArgs::Value(char letter) const {
  for (const auto& [l, v] : given_)
    if (l == Upper(letter)) return v;
  return {};
}

ParsedArgs ParseSwitches(const std::vector<std::string>& args, const std::vector<SwitchSpec>& specs) {
  ParsedArgs out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!LooksLikeSwitch(arg)) {
      out.plain_.push_back(arg);
      continue;
    }
    const char letter = Upper(arg[1]);
    // The spec's letter is compared as it stands, so a lower case letter in the specs would never
    // match.
    auto spec = std::find_if(specs.begin(), specs.end(), [&](const SwitchSpec& s) { return s.letter == letter; });
    if (spec == specs.end()) throw UsageError(Message(msg::UnknownSwitch, arg));
    // Compared by letter, so "/Ma" followed by "/mb" is a repeat.
    if (out.Has(letter)) throw UsageError(Message(msg::RepeatedSwitch, arg));
    std::string value;
    if (spec->takesValue) {
      if (arg.size() > 2) {
        value = StripQuotes(std::string_view(arg).substr(2));
      } else {
        if (i + 1 >= args.size()) throw UsageError(Message(msg::SwitchWithoutValue, arg));
        // The next argument is taken whatever it looks like: "/M" "/abs/x.tql" gives the path, not
        // a second switch. The increment keeps the loop from reading it again.
        value = StripQuotes(args[++i]);
      }
      // Tested after the quotes are dropped, so /M"" counts as having no value.
      if (value.empty()) throw UsageError(Message(msg::SwitchWithoutValue, arg));
    } else if (arg.size() > 2) {
      // A flag takes no text, so "/Hx" is reported whole as unknown.
      throw UsageError(Message(msg::UnknownSwitch, arg));
    }
    out.given_.emplace_back(letter, std::move(value));
  }
  return out;
}

std::string StripQuotes(std::string_view text) {
  // The size test keeps a single quote character from serving as both ends.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return std::string(text);
}

std::string PortablePath(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

}  // namespace tq::outside
