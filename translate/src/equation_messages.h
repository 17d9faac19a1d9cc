/*
 * Holds the wording of the equation analysis failures; a count mismatch joins one of the first two
 * texts, ForUnknowns, the variable names and a closing bracket.
 */
#pragma once
// The texts of the equation analysis.
#include <string_view>

namespace tq::eqmsg {

inline constexpr std::string_view Overdetermined = "Переопределенная система уравнений";
inline constexpr std::string_view Underdetermined = "Недоопределенная система уравнений";
inline constexpr std::string_view ForUnknowns = " для неизвестных [";
inline constexpr std::string_view Singular = "Система уравнений структурно вырождена.";
// Begins with a space because it is appended directly to Singular.
inline constexpr std::string_view DeclareHint =
    " Попробуйте явно указть набор искомых переменных с помощью оператора UNKNOWN";

}  // namespace tq::eqmsg
