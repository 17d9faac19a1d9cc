// The table of texts keeps what the system has always shown, byte for byte (a trailing space, an
// old typo or an escape in the wrong place is part of the text).
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <tq/project/texts.h>

namespace tq {
namespace {

struct Kept {
  std::string_view shown, before;
};

TEST(ProjectTexts, AreTheTextsShownBefore) {
  const Kept kept[] = {
      {projecttext::SuchNameTaken, "Такое имя уже используется: "},
      {projecttext::ErrorCaption, "Ошибка"},
      {projecttext::InitialCycle, "Начальные присваивания содержат цикл: "},
      {projecttext::BadClassGiven, "Неправильное указание класса"},
  };
  for (const Kept& k : kept) EXPECT_EQ(k.shown, k.before);
}

}  // namespace
}  // namespace tq
