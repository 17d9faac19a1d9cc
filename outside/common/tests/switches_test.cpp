// The command-line rules every outside program follows: attached or separate values, one pair of
// quotes dropped, letters in either case, '-' for '/', and the usage errors.
#include <gtest/gtest.h>

#include <tq/outside/switches.h>

namespace tq::outside {
namespace {

// M and L take values, H and T are flags; between them they cover both branches of the parser.
const std::vector<SwitchSpec> kTextCompiler = {{'M', true}, {'L', true}, {'H', false}, {'T', false}};

// One command line with the expected values of M and L, empty when not given, and the expected
// presence of H and T.
struct SwitchCase {
  std::vector<std::string> args;
  std::string m, l;
  bool h, t;
};

// The rows cover attached, quoted and separate values, both switch signs and both letter cases. In
// the last one only the outer pair of quotes is dropped, so two remain on each side of the q.
TEST(Switches, EveryFormTheEnvironmentAndPeopleUse) {
  const std::vector<SwitchCase> cases = {
      {{"/M\"/a b/tmp.tql\"", "/L\"/inst/Lib;../pkg\"", "/H", "/T"}, "/a b/tmp.tql", "/inst/Lib;../pkg", true, true},
      {{"/M/p/tmp.tql", "/H"}, "/p/tmp.tql", "", true, false},
      {{"/M", "/abs/x.tql"}, "/abs/x.tql", "", false, false},
      {{"-m", "\"x.tql\"", "-l", "libs"}, "x.tql", "libs", false, false},
      {{"/h", "/t", "/mX"}, "X", "", true, true},
      {{"/M\"\"\"q\"\"\""}, "\"\"q\"\"", "", false, false},
  };
  for (const SwitchCase& c : cases) {
    // Names the row in a failure by its first argument.
    SCOPED_TRACE(c.args.front());
    const ParsedArgs a = ParseSwitches(c.args, kTextCompiler);
    EXPECT_EQ(a.Value('M'), c.m);
    // Asked in lower case here and in upper case above, since lookup must not depend on the case.
    EXPECT_EQ(a.Value('l'), c.l);
    EXPECT_EQ(a.Has('H'), c.h);
    EXPECT_EQ(a.Has('t'), c.t);
    // A value taken from the next argument must not turn up among the plain ones as well.
    EXPECT_TRUE(a.Plain().empty());
  }
}

// H is a flag, so the "x" after it is not taken as its value and stays a plain argument.
TEST(Switches, PlainArgumentsStayInOrder) {
  const ParsedArgs a = ParseSwitches({"model.dpr", "/H", "x"}, kTextCompiler);
  EXPECT_EQ(a.Plain(), (std::vector<std::string>{"model.dpr", "x"}));
  EXPECT_TRUE(a.Has('H'));
  // A lone "-" or "/" is an argument, not a switch.
  EXPECT_EQ(ParseSwitches({"-", "/"}, kTextCompiler).Plain(), (std::vector<std::string>{"-", "/"}));
}

// Each message quotes the argument as typed: the repeat reads "/mb", in lower case, although
// letters are compared in upper case.
TEST(Switches, UsageErrorsNameTheArgument) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"/X"}, "Неизвестный ключ: /X"},           {{"/Hx"}, "Неизвестный ключ: /Hx"},
      {{"/M"}, "Не задано значение ключа /M"},    {{"/M\"\""}, "Не задано значение ключа /M\"\""},
      {{"/Ma", "/mb"}, "Ключ задан дважды: /mb"},
  };
  for (const auto& [args, message] : cases) {
    try {
      ParseSwitches(args, kTextCompiler);
      // Reached only when nothing was thrown; without it a command line wrongly accepted would
      // pass unnoticed.
      ADD_FAILURE() << args.front();
    } catch (const UsageError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

// Quotes go only as a pair: an opening quote alone stays, and so does a text that is one quote
// character. Two quotes with nothing between them give an empty text.
TEST(Switches, QuotesAndBackslashes) {
  EXPECT_EQ(StripQuotes("\"a b\""), "a b");
  EXPECT_EQ(StripQuotes("\"a"), "\"a");
  EXPECT_EQ(StripQuotes("\""), "\"");
  EXPECT_EQ(StripQuotes("\"\""), "");
  // Only the separators change; the leading ".." is kept, as the path is not resolved.
  EXPECT_EQ(PortablePath("..\\pkg\\a.tqb"), "../pkg/a.tqb");
}

}  // namespace
}  // namespace tq::outside
