/*
 * Converts between date-time values, counted in days from 30.12.1899, and their texts. Both
 * directions go through a day count from 1970-01-01: writing turns that count into day, month and
 * year, and reading checks the parts against the calendar before it counts. Epoch is the offset
 * between the two counts, -25569. Input that does not fit gives an empty optional, not an
 * exception.
 */
#include "datetext.h"

#include <cmath>
#include <cstdio>

namespace tq::lang_detail {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date, and back.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // Years are counted from March, so a leap day is the last day of its year and needs no special
  // case.
  y -= m <= 2;
  // Rounds towards minus infinity; plain division would put years before 0 into the wrong era.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // 1 March is day 0, and 29 February is (153 * 11 + 2) / 5 + 28 = 365.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

const long long Epoch = DaysFromCivil(1899, 12, 30);

bool Leap(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
unsigned MonthDays(unsigned m, long long y) {
  static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && Leap(y) ? 29 : days[m - 1];
}

// A run of 1..maxLen digits at text[i]; false when there is none.
bool Number(std::string_view t, std::size_t& i, std::size_t minLen, std::size_t maxLen, int& out) {
  std::size_t start = i;
  out = 0;
  while (i < t.size() && i - start < maxLen && t[i] >= '0' && t[i] <= '9') out = out * 10 + (t[i++] - '0');
  return i - start >= minLen;
}

}  // namespace

std::optional<std::string> DateText(double dateTime) {
  // The bound keeps the cast to an integer in range and cuts off no year up to 9999, whose last
  // day is 2958465.
  if (!std::isfinite(dateTime) || std::fabs(dateTime) > 3.0e6) return std::nullopt;
  long long y;
  unsigned m, d;
  CivilFromDays(static_cast<long long>(std::trunc(dateTime)) + Epoch, y, m, d);
  if (y < 1 || y > 9999) return std::nullopt;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u.%02u.%04lld", d, m, y);
  return std::string(buf);
}

std::optional<double> ParseDateText(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return 0.0;
  int day = 0, month = 0, year = 0;
  std::size_t i = 0;
  // At least ten characters, so the fixed positions read here and in the branch exist.
  if (text.size() >= 10 && text[4] == '-' && text[7] == '-') {
    if (!Number(text, i, 4, 4, year) || text[i++] != '-' || !Number(text, i, 2, 2, month) || text[i++] != '-' ||
        !Number(text, i, 2, 2, day))
      return std::nullopt;
  } else {
    if (!Number(text, i, 1, 2, day) || i >= text.size() || text[i++] != '.' || !Number(text, i, 1, 2, month) ||
        i >= text.size() || text[i++] != '.' || !Number(text, i, 4, 4, year))
      return std::nullopt;
  }
  // The month is checked before MonthDays uses it as an index.
  if (year < 1 || month < 1 || month > 12 || day < 1 || static_cast<unsigned>(day) > MonthDays(month, year))
    return std::nullopt;
  double result = static_cast<double>(DaysFromCivil(year, month, day) - Epoch);
  if (i < text.size()) {
    int h = 0, mi = 0, s = 0;
    if (text[i++] != ' ') return std::nullopt;
    while (i < text.size() && text[i] == ' ') ++i;
    if (!Number(text, i, 1, 2, h) || i >= text.size() || text[i++] != ':' || !Number(text, i, 2, 2, mi))
      return std::nullopt;
    if (i < text.size() && (text[i++] != ':' || !Number(text, i, 2, 2, s))) return std::nullopt;
    if (i != text.size() || h > 23 || mi > 59 || s > 59) return std::nullopt;
    double frac = (h * 3600.0 + mi * 60.0 + s) / 86400.0;
    // trunc must still give the day: 29.12.1899 06:00 is -1 - 0.25 = -1.25, where adding would
    // give -0.75 and so day 0.
    result = result < 0 ? result - frac : result + frac;
  }
  return result;
}

}  // namespace tq::lang_detail
