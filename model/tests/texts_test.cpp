// The table of texts keeps what the system has always shown.
#include <tq/model/texts.h>
#include <tq/testing/kept_texts.h>

namespace tq {
namespace {

TEST(ModelTexts, AreTheTextsShownBefore) {
  testing::ExpectTextsKept({
      {modeltext::UsedIdentifier, "Идентификатор уже используется: "},
      {modeltext::DelayArgument, "Первым параметром в функции Delay должна быть пееменная"},
      {modeltext::KeywordMessage, " - это ключевое слово"},
      {modeltext::UndefinedAtCreation, "Выражение не определено на момент создания объекта"},
      {modeltext::NotDefined, " не определена"},
  });
}

}  // namespace
}  // namespace tq
