// The table of texts keeps what the system has always shown.
#include <tq/project/texts.h>
#include <tq/testing/kept_texts.h>

namespace tq {
namespace {

// Expected texts are spelled out here instead of being taken from the constants, so rewording an
// entry in projecttext has to be matched by a deliberate edit of its row.
TEST(ProjectTexts, AreTheTextsShownBefore) {
  // Edge spaces belong to the expected text: SuchNameTaken ends in one after its colon,
  // AlreadyExists begins with one. TakenNameCaption is Russian while ErrorCaption is English, so
  // the two captions are not interchangeable.
  testing::ExpectTextsKept({
      {projecttext::SuchNameTaken, "Такое имя уже используется: "},
      {projecttext::TakenNameCaption, "Ошибка"},
      {projecttext::ErrorCaption, "Error"},
      {projecttext::IllegalBufferCaption, "Illegal temporary buffer"},
      {projecttext::InitialCycle, "Начальные присваивания содержат цикл: "},
      {projecttext::BadClassGiven, "Неправильное указание класса"},
      {projecttext::NoSuperclass, "Указанного суперкласса не существует"},
      {projecttext::NoParameter, "Параметр отсутствует в определении класса"},
      {projecttext::BadLink, "Неверная связь"},
      {projecttext::AlreadyExists, " уже существует"},
  });
}

// FailureCaption expects the same word as TakenNameCaption in the test above, yet each constant
// has its own row, so changing one alone is still noticed.
TEST(ProjectTexts, AreTheBoxesAndFailuresOfTheImportsShownBefore) {
  // Several rows are fragments with room for a name: ExportQuestion ends in a space and
  // ExportQuestionProject has one on both sides. FunctionHelpContext is an identifier, not wording
  // to translate.
  testing::ExpectTextsKept({
      {projecttext::FailureCaption, "Ошибка"},
      {projecttext::ClassPrefix, "Класс "},
      {projecttext::AttentionCaption, "Внимание !"},
      {projecttext::ImportFailed, " не импортирован: "},
      {projecttext::ProjectPrefix, "Проект "},
      {projecttext::NotWritable, " недоступен для записи"},
      {projecttext::ExportQuestion, "Вы действительно хотите экспортировать компоненту данного проекта "},
      {projecttext::ExportQuestionProject, " в проект "},
      {projecttext::ConfirmCaption, "Подтвердите"},
      {projecttext::ImportLoop, "Класс импортируется внутри самого себя: "},
      {projecttext::ImportTooDeep, "Слишком глубокая вложенность импортируемых классов"},
      {projecttext::NotAProjectBase, "Класс нельзя импортировать в базу, не являющуюся проектом: "},
      {projecttext::BadSignalParam, "Неверный параметр сигнала: "},
      {projecttext::NodeNotCopied, "Состояние перехода не найдено: "},
      {projecttext::PackageImportCaption, "Импорт спецификаций из пакета "},
      {projecttext::FunctionEditorCaption, "Алгоритмическая процедура или функция"},
      {projecttext::FunctionHelpContext, "HELPID_DEFFUN"},
  });
}

}  // namespace
}  // namespace tq
