#pragma once
// The exceptions of the expression language and its numbered message table.
#include <string>
#include <string_view>

#include <tq/base/exceptions.h>

namespace tq {

// An error in an expression: a Russian message, raised by the nodes, the name contexts and the parser.
class TExpError : public Exception {
 public:
  using Exception::Exception;
};

// An identifier that no context resolves. The message is the text, a zero character, the name and
// "|" (the zero stays inside the message; what() stops at it, so read Message()).
class TunknIdException : public TExpError {
 public:
  TunknIdException(const std::string& text, const std::string& name)
      : TExpError(text + std::string(1, '\0') + name + "|"), name_(name) {}
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
};

// The numbered messages of the language (0..33; 28 and numbers outside have no text: "").
std::string_view ExpMessage(int n);
inline constexpr int ExpMessageCount = 34;

// The message numbers by name (the number is the index in the table).
namespace expmsg {
inline constexpr int Invalid = 0;            // "Неверное выражение"
inline constexpr int BadToken = 1;           // "Недопустимая лексема =>"
inline constexpr int Parentheses = 2;        // "Неверное число скобок"
inline constexpr int IncompatibleTypes = 3;  // "Несовместимые типы"
inline constexpr int UnknownIdent = 4;       // "Неопределенный идентификатор =>"
inline constexpr int BadArgList = 5;  // "Неправильный список действительных параметров"
inline constexpr int TooFewArgs = 6;  // "Число действительных параметров меньше числа формальных"
inline constexpr int TooManyArgs = 7;  // "Слишком много действительных параметров"
inline constexpr int BadArgType = 8;  // "Несовместимый тип действительного параметра"
inline constexpr int BadMatrixLiteral = 9;  // "Неверный матричный литерал"
inline constexpr int MatrixElementsNumeric = 10;  // "Элементы матрицы или вектора должны быть числами"
inline constexpr int MatrixRowLengths = 11;  // "Все строки в матрице должны иметь одинаковое число колонок"
inline constexpr int InvalidIndex = 12;     // "Неверный индекс"
inline constexpr int IndexNotInteger = 13;  // "Индекс должен иметь целый тип"
inline constexpr int IndexRange = 14;  // "Значение индекса выходит за допустимый диапазон"
inline constexpr int MatrixSizesDiffer = 15;  // "Матрицы должны иметь одинаковые размеры"
inline constexpr int MatrixProductSizes = 16;  // "Число столбцов в первой матрице должно быть равно ..."
inline constexpr int InvalidLiteral = 17;    // "Неверный литерал"
inline constexpr int InvalidMatrix = 18;     // "Неверная матрица"
inline constexpr int MatrixBadElement = 19;  // "В матрице неверный элемент"
inline constexpr int BadFunctionCall = 20;   // "Неверное обращение к функции"
inline constexpr int BadCompoundName = 21;   // "Неверный составной идентификатор"
inline constexpr int BadConditional = 22;    // "Неверное условное выражение"
inline constexpr int BadIteration = 23;      // "Неверный итеративный литерал"
inline constexpr int BadIndexRange = 24;     // "Неверное задание диапазона индекса"
inline constexpr int NoConditionalHere = 25;  // "Здесь нельзя использовать условное выражение"
inline constexpr int NoIterationHere = 26;  // "Здесь нельзя использовать итеративный литерал"
inline constexpr int IdentExpected = 27;    // "Должен быть идентификатор"
inline constexpr int IntegerTooLarge = 29;  // "Слишком большое целое число =>"
inline constexpr int BadDerivArgument = 30;  // "Выражение не может быть аргументом производной"
inline constexpr int BadDerivative = 31;  // "Неверное задание производной"
inline constexpr int NotVectorOrMatrix = 32;  // "Индексированная переменная не является вектором или матрицей"
inline constexpr int BooleanExpected = 33;  // "Должно быть выражение типа boolean"
}  // namespace expmsg

}  // namespace tq
