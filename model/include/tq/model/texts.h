#pragma once
// The texts the model shows the user (names, declarations, initial values, chart derivatives), one table:
// call sites name them; the texts are data, kept byte for byte as the system shows them.

namespace tq::modeltext {

inline constexpr char Derivative[] = "Производная ";
inline constexpr char NotDefined[] = " не определена";
inline constexpr char InClass[] = " в классе ";
inline constexpr char InState[] = " в состоянии ";
inline constexpr char UsedIdentifier[] = "Идентификатор уже используется: ";
inline constexpr char BadIdentifier[] = "Неверный идентификатор: ";
inline constexpr char BadExpression[] = "Неверное выражение";
inline constexpr char IncompatibleValue[] = "Значение переменной несовместимо с ее типом";
inline constexpr char NotStatic[] = "Должно быть статическое выражение";
inline constexpr char UndefinedAtCreation[] = "Выражение не определено на момент создания объекта";
inline constexpr char BadInitialValue[] = "Неверное начальное значение";
inline constexpr char ConstantNeedsValue[] = "Константа должна иметь значение";
inline constexpr char BadTypeDefinition[] = "Неверное определение типа";
inline constexpr char KeywordMessage[] = " - это ключевое слово";
inline constexpr char DelayArgument[] = "Первым параметром в функции Delay должна быть пееменная";
inline constexpr char CycleMessage[] = "Начальные присваивания содержат цикл";

// Why a project base is refused for its version record (after the version error's message).
inline constexpr char NoVersionRecord[] = "the base has no version record";
inline constexpr char VersionRecordIs[] = "the version record is ";
inline constexpr char BytesLongNot[] = " bytes long, not ";
inline constexpr char VersionRecordDiffers[] = "the version record differs from the schema signature";

}  // namespace tq::modeltext
