/*
 * Keeps the compiler's message texts in one table and fills in their arguments. A caller passes a
 * message number, which serves directly as the index, and the formatter shared with the other
 * tools puts the arguments in place of "%s".
 */
#include <tq/tqlc/messages.h>

#include <array>

#include <tq/outside/messages.h>

namespace tq::tqlc {

namespace {

// The order must follow msg::Number: an entry put in the middle shifts the text of every later
// number. Entry 0 is empty.
constexpr std::array<std::string_view, 26> kMessages = {
    "",
    "Ожидается %s",
    "Лишний текст после конца пакета",
    "Имя после end (%s) не совпадает с именем %s",
    "Класс %s уже определён",
    "Неизвестный класс: %s",
    "Пакет %s не найден в папках библиотек",
    "Циклическое наследование: %s",
    "Неизвестное состояние: %s",
    "Неизвестный порт: %s",
    "Наследуемый элемент %s не найден",
    "Неверная прагма",
    "Раздел уравнений недопустим в гибридном классе",
    "Карта поведения недопустима в непрерывном классе",
    "Начальный узел карты поведения должен быть единственным",
    "Переход может иметь только одно условие [else]",
    "Модель должна быть экземпляром класса Model",
    "Внутренняя ошибка: %s",
    "Переход может иметь не более одного условия when, одной задержки after и одного сигнала",
    "Эта версия компилятора ещё не переводит %s",
    "Слишком глубокая вложенность локальных классов",
    "В классе %s нет параметра или переменной %s",
    "Несоответствие типов",
    "Не задан текстовый файл (ключ /M)",
    "Не найден шаблон проекта: %s",
    "Нулевой байт в тексте",
};

}  // namespace

std::string Message(msg::Number number, std::initializer_list<std::string_view> args) {
  const auto n = static_cast<std::size_t>(number);
  // A number past the table yields an empty text instead of a read outside it; a negative one
  // becomes huge in the cast and ends the same way.
  return outside::FormatMessage(n < kMessages.size() ? kMessages[n] : std::string_view(), args);
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace tq::tqlc
