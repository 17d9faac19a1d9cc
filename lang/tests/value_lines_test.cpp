// Renaming inside name=value lines.
#include <gtest/gtest.h>

#include <tq/base/exceptions.h>
#include <tq/lang/scanner.h>
#include <tq/lang/value_lines.h>

namespace tq {
namespace {

struct RenameCase {
  std::string line, oldName, newName, expected;
};

class ValueLines : public ::testing::Test {
 protected:
  LanguageScope language_{"TQLKW", '"'};
};

TEST_F(ValueLines, ReplaceIdentRenamesEveryIdentifierAndKeepsTheRestAsWritten) {
  const std::string longName(300, 'x');
  const RenameCase cases[] = {
      {"a=x+y", "x", "z", "a=z+y"},
      // Blanks, keywords, numbers and the name part stay exactly as written.
      {"x = x * xx + not x + 1.E5 + $FF", "x", "z", "x = z * xx + not z + 1.E5 + $FF"},
      // Parts of qualified names, indexed names and the derivative mark.
      {"v=x.y + y.x", "x", "z", "v=z.y + y.z"},
      {"v=x[1]+x'", "x", "z", "v=z[1]+z'"},
      // Strings and comments are not code.
      {"v=\"x\" + x -- x", "x", "z", "v=\"x\" + z -- x"},
      {"a=b=x", "x", "z", "a=b=z"},
      {"a=Икс+икс", "Икс", "Игрек", "a=Игрек+икс"},
      // Names compare exactly: case and length count, also past the 255 bytes a token keeps.
      {"a=X+xx", "x", "z", "a=X+xx"},
      {"a=" + longName, std::string(255, 'x'), "z", "a=" + longName},
      {"no equals x", "x", "z", "no equals x"},
  };
  for (const auto& c : cases) {
    TStrings lines{c.line};
    ReplaceIdentInValues(lines, c.oldName, c.newName);
    EXPECT_EQ(lines[0], c.expected) << c.line;
  }
}

TEST_F(ValueLines, ReplaceNameTakesQualifiedNamesWhole) {
  const RenameCase cases[] = {
      // A qualified new name: only qualified names equal to the old one change.
      {"a=p.x+x+p.x.z", "p.x", "q.y", "a=q.y+x+p.x.z"},
      {"a=p . x'+p.x", "p.x", "q.y", "a=q.y'+q.y"},
      {"a=x", "x", "q.y", "a=x"},
      // A plain new name: plain identifiers change, qualified names stay whole.
      {"a=p.x+x+x.p", "x", "w", "a=p.x+w+x.p"},
      {"a=x'+x[2]", "x", "w", "a=w'+w[2]"},
      // A range between two names is no qualified name.
      {"a=x..p.x", "x", "w", "a=w..p.x"},
  };
  for (const auto& c : cases) {
    TStrings lines{c.line};
    ReplaceNameInValues(lines, c.oldName, c.newName);
    EXPECT_EQ(lines[0], c.expected) << c.line;
  }
}

TEST_F(ValueLines, MalformedQualifiedNameRaisesAndChangesNoLine) {
  TStrings lines{"a=x+1", "b=p.+x", "c=x"};
  try {
    ReplaceNameInValues(lines, "x", "w");
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Invalid qualified name");
  }
  EXPECT_EQ(lines, (TStrings{"a=x+1", "b=p.+x", "c=x"}));
  // A line that does not hold the old name is not read at all.
  TStrings other{"b=p.+y", "c=x"};
  ReplaceNameInValues(other, "x", "w");
  EXPECT_EQ(other, (TStrings{"b=p.+y", "c=w"}));
}

TEST(ValueLinesQuote, ScansUnderTheModelingQuoteWhateverIsCurrent) {
  // Under the apostrophe an x' would open a string that hides the rest of the value.
  QuoteCharScope sql('\'');
  TStrings lines{"a=x'+x"};
  ReplaceIdentInValues(lines, "x", "z");
  EXPECT_EQ(lines[0], "a=z'+z");
  EXPECT_EQ(TScaner::GetQuoteChar(), '\'');
}

}  // namespace
}  // namespace tq
