// The table of texts keeps what the system has always shown, byte for byte (a trailing space, an
// old typo or an escape in the wrong place is part of the text).
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <tq/translate/texts.h>

namespace tq {
namespace {

struct Kept {
  std::string_view shown, before;
};

TEST(TranslateTexts, AreTheTextsShownBefore) {
  const Kept kept[] = {
      {translatetext::DifferentiationsEnd, ").\n\rЭто может вызвать трудности у численного метода."},
      {translatetext::ReplaceQuestion, ".\r\nЗаменить "},
      {translatetext::WarningCaption, "Внимание!"},
      {translatetext::UseText, ". Используйте TQL-представление"},
      {translatetext::BadClass, "Некорректный класс"},
  };
  for (const Kept& k : kept) EXPECT_EQ(k.shown, k.before);
}

}  // namespace
}  // namespace tq
