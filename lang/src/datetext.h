#pragma once
// Date-times of values (days since 30.12.1899, the time of day as fraction) and their fixed texts
// "dd.mm.yyyy" and "dd.mm.yyyy hh:mm:ss".
#include <optional>
#include <string>
#include <string_view>

namespace tq::lang_detail {

// "dd.mm.yyyy" of the day (trunc of the value); nothing outside the years 1..9999 or for NaN.
std::optional<std::string> DateText(double dateTime);

// A date text: empty -> 0; "dd.mm.yyyy" (day and month of one or two digits) or "yyyy-mm-dd", an
// optional time "hh:mm[:ss]" after a blank. Nothing when it is no valid date.
std::optional<double> ParseDateText(std::string_view text);

}  // namespace tq::lang_detail
