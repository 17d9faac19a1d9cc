// The table of texts keeps what the system has always shown.
#include <tq/project/texts.h>
#include <tq/testing/kept_texts.h>

namespace tq {
namespace {

TEST(ProjectTexts, AreTheTextsShownBefore) {
  testing::ExpectTextsKept({
      {projecttext::SuchNameTaken, "Такое имя уже используется: "},
      {projecttext::TakenNameCaption, "Ошибка"},
      {projecttext::ErrorCaption, "Error"},
      {projecttext::IllegalBufferCaption, "Illegal temporary buffer"},
      {projecttext::InitialCycle, "Начальные присваивания содержат цикл: "},
      {projecttext::BadClassGiven, "Неправильное указание класса"},
  });
}

}  // namespace
}  // namespace tq
