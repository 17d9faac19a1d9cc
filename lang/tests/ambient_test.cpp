// The ambient state of the language: every setting is a registered switch that a snapshot puts back,
// however it was changed, so that the test main can reset whatever a test leaves behind.
#include <gtest/gtest.h>

#include <set>

#include <tq/base/switches.h>
#include <tq/lang/expression.h>
#include <tq/lang/floatformat.h>
#include <tq/lang/mathlib.h>
#include <tq/lang/scanner.h>
#include <tq/lang/value.h>
#include <tq/lang/varprocessor.h>

namespace tq {
namespace {

// Checks the registry of switches from three sides: the expected names occur in a snapshot,
// RestoreSwitches undoes changes made through plain setters and pushes, and scope objects undo
// their own changes in nested order. The tests share process-wide state, so each compares with
// values read at its start or leaves its changes to scopes.
TEST(Ambient, EverySettingIsRegistered) {
  std::set<std::string> names;
  for (const SwitchState& s : SnapshotSwitches()) names.insert(s.name);
  for (std::string_view name :
       {KeywordSetSwitch::Name, QuoteCharSwitch::Name, FloatFormatSwitch::Name, ContextStackSwitch::Name,
        DerivAsPrimeSwitch::Name, MathLibSwitch::Name, ShareOnCopySwitch::Name, LoadCheckSwitch::Name,
        StrictCheckSwitch::Name, AliasTextSwitch::Name})
    EXPECT_EQ(names.count(std::string(name)), 1u) << name;
}

TEST(Ambient, SnapshotPutsBackWhateverWasLeftChanged) {
  const SwitchSnapshot before = SnapshotSwitches();
  const std::string keywords = TScaner::CurrentKeywordSet();
  // Depths are recorded beside the current values, because an entry left on a stack could have the
  // same value as the one it covers.
  const std::size_t keywordDepth = TScaner::KeywordStackDepth();
  const std::size_t contextDepth = TExpression::ContextStackDepth();
  TVarProcessor* const context = TExpression::CurrentVarProcessor();
  MathLib* const lib = &CurrentMathLib();
  const char quote = TScaner::GetQuoteChar();
  const int format = TtqValue::GetFloatFormat();

  // Changed without scopes, as a leaking test would.
  TVarProcessor client;
  TScaner::LoadKeywords("TQLKW");
  TScaner::LoadKeywords("TQBSQL");
  // Picks whichever quote is not in use, so the restore has a real change to undo; format + 1
  // below serves the same end.
  TScaner::SetQuoteChar(quote == '"' ? '\'' : '"');
  TtqValue::SetFloatFormat(format + 1, 3, 1);
  TExpression::PushVarProcessor(&client);
  // A null context on top of a real one: the restore has to take off two levels, not just replace
  // the top. It also removes the pointer to client before that local is destroyed.
  TExpression::PushVarProcessor(nullptr);
  MathLibSwitch::Set(DefaultMathLib());  // the same library: the text must not differ for nothing
  DerivAsPrimeSwitch::Set(!DerivAsPrimeSwitch::Get());

  RestoreSwitches(before);
  EXPECT_EQ(TScaner::CurrentKeywordSet(), keywords);
  EXPECT_EQ(TScaner::KeywordStackDepth(), keywordDepth);
  EXPECT_EQ(TExpression::ContextStackDepth(), contextDepth);
  EXPECT_EQ(TExpression::CurrentVarProcessor(), context);
  EXPECT_EQ(&CurrentMathLib(), lib);
  EXPECT_EQ(TScaner::GetQuoteChar(), quote);
  EXPECT_EQ(TtqValue::GetFloatFormat(), format);
  const SwitchSnapshot after = SnapshotSwitches();
  // Stops the test on unequal sizes, since the loop indexes both snapshots with the same i.
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].value, before[i].value) << after[i].name;
}

TEST(Ambient, ScopesNestAndTakeTheirArguments) {
  const char quote = TScaner::GetQuoteChar();
  {
    LanguageScope sql("TQBSQL", '\'');
    FloatFormatScope f(ffGeneral, 4, 2);
    EXPECT_EQ(TScaner::CurrentKeywordSet(), "TQBSQL");
    EXPECT_EQ(TtqValue::GetFloatPrecision(), 4);
    {
      LanguageScope model("TQLKW", '"');
      ShareOnCopyScope share;
      EXPECT_EQ(TScaner::GetQuoteChar(), '"');
      EXPECT_TRUE(TExpression::GetShareOnCopy());
    }
    // The inner scopes have ended, so the outer settings must be back, not those from before the
    // test.
    EXPECT_EQ(TScaner::CurrentKeywordSet(), "TQBSQL");
    EXPECT_EQ(TScaner::GetQuoteChar(), '\'');
    EXPECT_FALSE(TExpression::GetShareOnCopy());
  }
  EXPECT_EQ(TScaner::GetQuoteChar(), quote);
}

}  // namespace
}  // namespace tq
