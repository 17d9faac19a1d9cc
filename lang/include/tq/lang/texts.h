#pragma once
// The texts of the expression language that stand outside its numbered message tables (ExpMessage,
// the predefined functions' and the OQL processor's), one table: call sites name them; the texts are
// data, kept byte for byte as the system shows them.

namespace tq::langtext {

// Before the name that no context resolves.
inline constexpr char UndefinedIdentifier[] = "Неопределенный идентификатор: ";
inline constexpr char DerivOutsideEquation[] =
    "Функция \"deriv\" может быть использована только в уравнении или формуле";
// "Функция " name " не определена для значения аргумента " value.
inline constexpr char FunctionWord[] = "Функция ";
inline constexpr char UndefinedForArgument[] = " не определена для значения аргумента ";
// "слишком большая матрица [" rows "," cols "]".
inline constexpr char MatrixTooLarge[] = "слишком большая матрица [";

}  // namespace tq::langtext
