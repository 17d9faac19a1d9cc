/*
 * Supplies the program's arguments as a list of texts and picks switches and plain parameters out
 * of it. A list stored with SetCmdLineArgs takes precedence; until one is set, each request reads
 * the process's own command line from /proc afresh. The lookups that take no list fetch it first
 * and pass it to the overloads that do. Splitting and joining touch no shared state.
 */
#include <tq/base/cmdline.h>

#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>

#include <tq/base/text.h>

namespace tq {
namespace {

std::mutex g_argsMutex;
std::optional<TStrings> g_args;

TStrings ReadProcCmdLine() {
  TStrings args;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string cur;
  for (char c : all) {
    // A zero byte ends each argument, so an empty argument is kept as an empty text.
    if (c == '\0') {
      args.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) args.push_back(cur);
  return args;
}

bool IsSwitch(const std::string& e) { return !e.empty() && (e[0] == '-' || e[0] == '/'); }

}  // namespace

TStrings SplitCmdLine(std::string_view commandLine) {
  TStrings r;
  std::string cur;
  bool quoted = false;
  for (char c : commandLine) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ' ' && !quoted) {
      // Each unquoted space ends an element, so a leading space or two in a row give an empty one;
      // the quotes themselves are dropped.
      r.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) r.push_back(cur);
  return r;
}

TStrings GetCmdLineArgs() {
  std::scoped_lock lock(g_argsMutex);
  if (g_args) return *g_args;
  return ReadProcCmdLine();
}

void SetCmdLineArgs(TStrings args) {
  std::scoped_lock lock(g_argsMutex);
  g_args = std::move(args);
}

std::string GetCmdSwitch(const TStrings& args, std::string_view name) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& e = args[i];
    if (!IsSwitch(e) || e.size() < 1 + name.size()) continue;
    // Only the start has to match, and the first hit wins: for the name db, -DB gives TRUE and
    // /dbtest gives TEST.
    if (!AsciiEqualNoCase(std::string_view(e).substr(1, name.size()), name)) continue;
    if (e.size() == 1 + name.size()) return "TRUE";
    return AsciiUpper(std::string_view(e).substr(1 + name.size()));
  }
  return {};
}

std::string GetCmdSwitch(std::string_view name) { return GetCmdSwitch(GetCmdLineArgs(), name); }

TStrings GetCmdParams(const TStrings& args) {
  TStrings r;
  for (const auto& e : args)
    if (!IsSwitch(e)) r.push_back(e);
  return r;
}

TStrings GetCmdParams() { return GetCmdParams(GetCmdLineArgs()); }

std::string QuoteArg(std::string_view text) {
  if (text.find_first_of(" ';") == std::string_view::npos) return std::string(text);
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted.push_back('"');
  quoted.append(text);
  quoted.push_back('"');
  return quoted;
}

std::string JoinArgs(const TStrings& texts) {
  std::string r;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i == 0) {
      r = texts[0];
    } else {
      r += ' ';
      r += QuoteArg(texts[i]);
    }
  }
  return r;
}

}  // namespace tq
