// The table of texts keeps what the system has always shown, byte for byte (a trailing space, an
// old typo or an escape in the wrong place is part of the text).
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <tq/model/texts.h>

namespace tq {
namespace {

struct Kept {
  std::string_view shown, before;
};

TEST(ModelTexts, AreTheTextsShownBefore) {
  const Kept kept[] = {
      {modeltext::UsedIdentifier, "Идентификатор уже используется: "},
      {modeltext::DelayArgument, "Первым параметром в функции Delay должна быть пееменная"},
      {modeltext::KeywordMessage, " - это ключевое слово"},
      {modeltext::UndefinedAtCreation, "Выражение не определено на момент создания объекта"},
      {modeltext::NotDefined, " не определена"},
  };
  for (const Kept& k : kept) EXPECT_EQ(k.shown, k.before);
}

}  // namespace
}  // namespace tq
