#pragma once
// The texts the translation shows the user (functions, equation sections, element texts, the writer), one table:
// call sites name them; the texts are data, kept byte for byte as the system shows them.

namespace tq::translatetext {

inline constexpr char BadClass[] = "Некорректный класс";
inline constexpr char SuperclassMissing[] = "Не найден суперкласс класса ";
inline constexpr char LocalClassLoop[] = "Локальные классы вложены друг в друга по кругу: ";
inline constexpr char WarningCaption[] = "Внимание!";
inline constexpr char LinkPrefix[] = "связь ";
inline constexpr char ChartText[] = "Карта поведения";
inline constexpr char EquationsText[] = "Уравнения";
inline constexpr char Hides[] = "Этот идентификатор скрывает";
inline constexpr char UseText[] = ". Используйте TQL-представление";
inline constexpr char Differentiations[] = "Для решения этой системы уравнений требуется дифференцирование (";
inline constexpr char DifferentiationsEnd[] = ").\n\rЭто может вызвать трудности у численного метода.";
inline constexpr char ChooseUnknowns[] = "Выберите ";
inline constexpr char ChooseUnknownsEnd[] = " искомых переменных";
inline constexpr char SimilarVariable[] = "Существует переменная с похожим именем: ";
inline constexpr char ReplaceQuestion[] = ".\r\nЗаменить ";
inline constexpr char ReplaceWith[] = " на ";
inline constexpr char AddVariable[] = "Добавить новую переменную с именем ";
inline constexpr char BadUnknownKind[] = "Недопустимый вид искомой переменной номер ";
inline constexpr char VariableWord[] = "Переменная ";
inline constexpr char CannotBeUnknown[] = " не может быть искомой";

}  // namespace tq::translatetext
