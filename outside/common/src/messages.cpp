/*
 * Looks up a shared text by its number and fills its "%s" places from left to right.
 */
#include <tq/outside/messages.h>

#include <array>

namespace tq::outside {

namespace {

// The index is the value in msg::Common, so both must keep the same order; numbers start at 1,
// hence the empty first entry.
constexpr std::array<std::string_view, 9> kCommon = {
    "",
    "Неизвестный ключ: %s",
    "Ключ задан дважды: %s",
    "Не задано значение ключа %s",
    "Лишний аргумент: %s",
    "Не задан %s",
    "Файл не найден: %s",
    "Внутренняя ошибка: %s",
    "Не удаётся записать файл %s",
};

}  // namespace

std::string FormatMessage(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(pattern.size() + 32);
  auto next = args.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && next != args.end()) {
      // The argument goes straight to the output and is not scanned, so a "%s" inside it stays.
      out.append(*next++);
      ++i;
    } else {
      out.push_back(pattern[i]);
    }
  }
  return out;
}

std::string Message(msg::Common number, std::initializer_list<std::string_view> args) {
  const auto n = static_cast<std::size_t>(number);
  return FormatMessage(n < kCommon.size() ? kCommon[n] : std::string_view(), args);
}

}  // namespace tq::outside
