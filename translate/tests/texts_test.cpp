// The table of texts keeps what the system has always shown.
#include <tq/testing/kept_texts.h>
#include <tq/translate/texts.h>

namespace tq {
namespace {

TEST(TranslateTexts, AreTheTextsShownBefore) {
  testing::ExpectTextsKept({
      {translatetext::DifferentiationsEnd, ").\n\rЭто может вызвать трудности у численного метода."},
      {translatetext::ReplaceQuestion, ".\r\nЗаменить "},
      {translatetext::WarningCaption, "Внимание!"},
      {translatetext::UseText, ". Используйте TQL-представление"},
      {translatetext::BadClass, "Некорректный класс"},
  });
}

}  // namespace
}  // namespace tq
