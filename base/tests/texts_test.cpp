// The table of texts keeps what the system has always shown.
#include <tq/base/texts.h>
#include <tq/testing/kept_texts.h>

namespace tq {
namespace {

TEST(BaseTexts, AreTheTextsShownBefore) {
  testing::ExpectTextsKept({
      {basetext::UnresolvedExternal, "Unresolved external reference"},
      {basetext::LanguageNotInstalled,
       "The expression language is not installed (tq::InstallLanguage() must be called before a base holding "
       "expressions is opened): "},
  });
}

}  // namespace
}  // namespace tq
