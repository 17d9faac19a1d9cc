// The table of texts keeps what the system has always shown.
#include <tq/lang/texts.h>
#include <tq/testing/kept_texts.h>

namespace tq {
namespace {

TEST(LangTexts, AreTheTextsShownBefore) {
  testing::ExpectTextsKept({
      {langtext::UndefinedIdentifier, "Неопределенный идентификатор: "},
      {langtext::DerivOutsideEquation, "Функция \"deriv\" может быть использована только в уравнении или формуле"},
      {langtext::UndefinedForArgument, " не определена для значения аргумента "},
      {langtext::MatrixTooLarge, "слишком большая матрица ["},
  });
}

}  // namespace
}  // namespace tq
