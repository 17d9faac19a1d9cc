// The table of texts keeps what the system has always shown, byte for byte (a trailing space, an
// old typo or an escape in the wrong place is part of the text).
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <tq/base/texts.h>

namespace tq {
namespace {

struct Kept {
  std::string_view shown, before;
};

TEST(BaseTexts, AreTheTextsShownBefore) {
  const Kept kept[] = {
      {basetext::UnresolvedExternal, "Unresolved external reference"},
      {basetext::LanguageNotInstalled,
       "The expression language is not installed (tq::InstallLanguage() must be called before a base holding "
       "expressions is opened): "},
  };
  for (const Kept& k : kept) EXPECT_EQ(k.shown, k.before);
}

}  // namespace
}  // namespace tq
