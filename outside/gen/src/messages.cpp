/*
 * Produces the generator's message texts by filling the placeholders of a pattern chosen by
 * message number.
 */
#include <tq/gen/messages.h>

#include <array>

namespace tq::gen {

namespace {

// The position in the table is the message number, so inserting or reordering entries would change
// what existing numbers say. Entry 0 serves numbers outside the table.
constexpr std::array<std::string_view, 16> kTexts = {
    "?",
    "Вход %s не подключён; используется его начальное значение",
    "Переменная %s определяется дважды: %s и %s",
    "Рекурсивная структура модели: %s",
    "Система уравнений класса %s требует дифференцирования (%d); генератор такие системы не поддерживает",
    "Функция %s генератором не поддерживается",
    "Карта поведения класса %s не имеет начального узла",
    "Размер %s не вычисляется при генерации: %s",
    "Переход %s без условия из состояния %s с непрерывной деятельностью никогда не сработает",
    "Сравнение вещественных значений на равенство в %s не порождает событие",
    "Локальный класс %s использован вне своего объемлющего класса",
    "Класс %s не найден",
    "Внутренняя ошибка генератора: %s",
    // Ours beyond the design's table: constructs the first version cannot translate, a system whose
    // analysis fails (the environment's check reports it before a build), initial values that
    // define each other.
    "Конструкция %s генератором не поддерживается: %s",
    "Система уравнений класса %s не решается: %s",
    "Начальные значения определяют друг друга: %s",
};

}  // namespace

// Arguments are texts already, so %d is filled just like %s, strictly in order. Extra arguments
// are ignored, and a placeholder without an argument stays visible in the result. Inserted text is
// not scanned again, so a percent sign inside a name does no harm.
std::string Message(msg::Number n, std::initializer_list<std::string_view> args) {
  const std::string_view pattern = n >= 1 && n < static_cast<int>(kTexts.size()) ? kTexts[n] : kTexts[0];
  std::string out;
  auto next = args.begin();
  for (std::size_t k = 0; k < pattern.size(); ++k) {
    if (pattern[k] == '%' && k + 1 < pattern.size() && (pattern[k + 1] == 's' || pattern[k + 1] == 'd') &&
        next != args.end()) {
      out += *next++;
      ++k;
    } else {
      out += pattern[k];
    }
  }
  return out;
}

bool IsWarning(msg::Number n) { return n == msg::InputNotConnected || n == msg::NeverFires || n == msg::RealEquality; }

}  // namespace tq::gen
