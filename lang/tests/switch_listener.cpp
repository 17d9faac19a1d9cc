// Fails any test that leaves a class-wide switch of the language changed (keyword set, quote
// character, float format), and puts the switch back so that later tests do not inherit it.
#include <gtest/gtest.h>

#include <tq/lang/scanner.h>
#include <tq/lang/value.h>

namespace {

// A snapshot of the class-wide switches, taken before and after each test and compared field by
// field. depth is kept beside keywords because loading the current set again could leave the name
// equal and the stack deeper.
struct Switches {
  std::string keywords;
  std::size_t depth = 0;
  char quote = 0;
  int format = 0, precision = 0, digits = 0;

  static Switches Now() {
    Switches s;
    s.keywords = tq::TScaner::CurrentKeywordSet();
    s.depth = tq::TScaner::KeywordStackDepth();
    s.quote = tq::TScaner::GetQuoteChar();
    s.format = tq::TtqValue::GetFloatFormat();
    s.precision = tq::TtqValue::GetFloatPrecision();
    s.digits = tq::TtqValue::GetFloatDigits();
    return s;
  }
};

class SwitchListener : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { before_ = Switches::Now(); }
  // The checks come before anything is put back, so they see what the test left. Keyword loads are
  // undone one at a time: with depth 1 before and 3 after, two restores are made.
  void OnTestEnd(const ::testing::TestInfo&) override {
    Switches after = Switches::Now();
    EXPECT_EQ(after.keywords, before_.keywords) << "keyword set left changed";
    EXPECT_EQ(after.depth, before_.depth) << "keyword loads and restores not balanced";
    EXPECT_EQ(after.quote, before_.quote) << "quote character left changed";
    EXPECT_TRUE(after.format == before_.format && after.precision == before_.precision &&
                after.digits == before_.digits)
        << "float format left changed";
    while (tq::TScaner::KeywordStackDepth() > before_.depth) tq::TScaner::RestoreKeywords();
    tq::TScaner::SetQuoteChar(before_.quote);
    tq::TtqValue::SetFloatFormat(before_.format, before_.precision, before_.digits);
  }
  Switches before_;
};

// Initialising this constant registers the listener before the tests run; the listener list takes
// ownership, so nothing here deletes it.
const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new SwitchListener);
  return true;
}();

}  // namespace
