// The table of texts keeps what the system has always shown, byte for byte (a trailing space, an
// old typo or an escape in the wrong place is part of the text).
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <tq/lang/texts.h>

namespace tq {
namespace {

struct Kept {
  std::string_view shown, before;
};

TEST(LangTexts, AreTheTextsShownBefore) {
  const Kept kept[] = {
      {langtext::UndefinedIdentifier, "Неопределенный идентификатор: "},
      {langtext::DerivOutsideEquation, "Функция \"deriv\" может быть использована только в уравнении или формуле"},
      {langtext::UndefinedForArgument, " не определена для значения аргумента "},
      {langtext::MatrixTooLarge, "слишком большая матрица ["},
  };
  for (const Kept& k : kept) EXPECT_EQ(k.shown, k.before);
}

}  // namespace
}  // namespace tq
