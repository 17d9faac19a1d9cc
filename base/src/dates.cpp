/*
 * Converts between calendar fields, day counts and texts, using two separate counts. EncodeDate,
 * DecodeDate and the text functions use a double whose whole part is days from 30.12.1899 and
 * whose fraction is the time of day. DayNumber and ParseDate use whole days with 01.01.1600 as 0,
 * and answer -1 for bad input where the text functions raise ConvertError. TextToDate and
 * TextToDateTime first bring a text into dotted form, then have its date and time parsed apart and
 * joined by CombineDateTime.
 */
#include <tq/base/dates.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <tq/base/variant.h>

namespace tq {
namespace {

// The years of the DayNumber count. 1600 is divisible by 400, so the century terms of its formula
// start at the beginning of a full leap cycle.
constexpr int kFirstYear = 1600;
constexpr int kLastYear = 3999;
// Day counts of 01.01.0001 and 31.12.9999 from 30.12.1899: the range the conversions accept.
constexpr double kMinDate = -693593.0;
// DecodeDate accepts values below this plus 1, so that times within the last day still count.
constexpr double kMaxDate = 2958465.0;

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// A field of decimal digits only, consumed whole; false for anything else (an empty field, a sign,
// a point), so that "1." is no number.
bool DigitsToInt(std::string_view s, int& value) {
  // Nine digits fit a 32-bit int, so the conversion cannot overflow.
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), value);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// 24 becomes 1924, while 124 and negative years stay as they are.
int TwoDigitYear(int year) { return (year >= 0 && year <= 99) ? year + 1900 : year; }

std::chrono::sys_days Epoch() {
  using namespace std::chrono;
  return sys_days(year(1899) / December / 30);
}

// Callers pass the whole text, not the failing part, so that the message shows all of the input.
[[noreturn]] void Fail(std::string_view text, const char* what) {
  throw ConvertError("'" + std::string(text) + "' is not a valid " + what);
}

// "d.m.y" with day and month of one or two digits and a year of one to four digits (two-digit years
// as in DayNumber). Raises ConvertError.
double ParseDatePart(std::string_view text, std::string_view whole) {
  // Without a first point p2 becomes npos too, so one test covers either point missing. A third
  // point ends up in the year field, where DigitsToInt refuses it.
  std::size_t p1 = text.find('.');
  std::size_t p2 = p1 == std::string_view::npos ? p1 : text.find('.', p1 + 1);
  if (p2 == std::string_view::npos) Fail(whole, "date");
  std::string_view ds = text.substr(0, p1), ms = text.substr(p1 + 1, p2 - p1 - 1), ys = text.substr(p2 + 1);
  int d = 0, m = 0, y = 0;
  if (ds.size() > 2 || ms.size() > 2 || ys.size() > 4 || !DigitsToInt(ds, d) || !DigitsToInt(ms, m) ||
      !DigitsToInt(ys, y))
    Fail(whole, "date");
  // The number of digits written decides, not the value: "24" means 1924, but "0024" means the
  // year 24.
  if (ys.size() <= 2) y = TwoDigitYear(y);
  try {
    return EncodeDate(y, m, d);
  } catch (const ConvertError&) {
    Fail(whole, "date");
  }
}

// Hours and minutes are required, seconds default to 0: "9:05" gives 9, 5, 0.
double ParseTimePart(std::string_view text, std::string_view whole) {
  int parts[3] = {0, 0, 0};
  int n = 0;
  while (true) {
    std::size_t c = text.find(':');
    std::string_view f = text.substr(0, c);
    // The test for n == 3 stands first, so that a fourth field fails before parts is indexed past
    // its end.
    if (n == 3 || f.size() > 2 || !DigitsToInt(f, parts[n])) Fail(whole, "time");
    ++n;
    if (c == std::string_view::npos) break;
    text.remove_prefix(c + 1);
  }
  if (n < 2) Fail(whole, "time");
  try {
    return EncodeTime(parts[0], parts[1], parts[2]);
  } catch (const ConvertError&) {
    Fail(whole, "time");
  }
}

// The date-and-time parser: a date, optionally a blank and a time.
double ParseDateTime(std::string_view text) {
  std::string_view t = TrimBlanks(text);
  std::size_t blank = t.find(' ');
  double date = ParseDatePart(t.substr(0, blank), text);
  if (blank == std::string_view::npos) return date;
  double time = ParseTimePart(TrimBlanks(t.substr(blank + 1)), text);
  return CombineDateTime(date, time);
}

// "yyyy-mm-dd..." rearranged to "dd.mm.yyyy"; other texts unchanged.
std::string Rearranged(std::string_view text, bool keepTime) {
  // "2024-03-05 10:20:30.5" becomes "05.03.2024 10:20:30": the nine characters kept are the blank
  // and the time, so fractions of a second fall away. The size test must precede the two index
  // accesses.
  if (text.size() >= 8 && text[4] == '-' && text[7] == '-') {
    std::string r;
    r.append(text.substr(8, 2)).append(".").append(text.substr(5, 2)).append(".").append(text.substr(0, 4));
    if (keepTime && text.size() > 10) r.append(text.substr(10, 9));
    return r;
  }
  return std::string(text);
}

}  // namespace

// Gregorian, except that years divisible by 4000 are not leap: 1900 no, 2000 yes, 4000 no.
bool IsLeapYear(int year) {
  if (year % 4 != 0) return false;
  if (year % 4000 == 0) return false;
  if (year % 100 != 0) return true;
  return year % 400 == 0;
}

int DaysInMonth(int month, int year) {
  year = TwoDigitYear(year);
  switch (month) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12: return 31;
    case 4:
    case 6:
    case 9:
    case 11: return 30;
    case 2: return IsLeapYear(year) ? 29 : 28;
    default: return 0;
  }
}

bool IsValidDate(int day, int month, int year) {
  year = TwoDigitYear(year);
  return day >= 1 && year >= kFirstYear && year <= kLastYear && month >= 1 && month <= 12 &&
         day <= DaysInMonth(month, year);
}

int DayNumber(int day, int month, int year) {
  if (year < 100) {
    year += 1900;
    if (year < 1900) year += 100;
  }
  if (!IsValidDate(day, month, year)) return -1;
  // January and February 1600 are counted directly, because the formula below would move them into
  // 1599 and work with a negative year.
  if (year == 1600 && month == 1) return day - 1;
  if (year == 1600 && month == 2) return day + 30;
  int m;
  if (month > 2) {
    m = month - 3;
  } else {
    m = month + 9;
    --year;
  }
  // The year is taken to start in March, which puts the leap day at its end; (153 * m + 2) / 5 is
  // then the days before month m: 0, 31, 61, 92 and so on. For 01.03.1900 the sum is 109572 + 0 +
  // 0 + 1 + 59 = 109632.
  int y = year - 1600;
  return (y / 100) * 146097 / 4 + (y % 100) * 1461 / 4 + (153 * m + 2) / 5 + day + 59;
}

// Fields are taken by position from the first ten characters, and the separators are not looked
// at. Both "05.03.2024" and "05-03-2024" are read alike.
int ParseDate(std::string_view text) {
  std::string_view t = TrimBlanks(text.substr(0, 10));
  if (t.empty()) return -1;
  auto field = [&](std::size_t from, std::size_t len) {
    // substr raises when the start lies beyond the end; a missing field becomes empty instead and
    // fails in DigitsToInt.
    return from < t.size() ? t.substr(from, len) : std::string_view();
  };
  int d = 0, m = 0, y = 0;
  if (!DigitsToInt(field(0, 2), d) || !DigitsToInt(field(3, 2), m) || !DigitsToInt(field(6, 4), y)) return -1;
  return DayNumber(d, m, y);
}

double EncodeDate(int year, int month, int day) {
  using namespace std::chrono;
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) throw ConvertError("Invalid date");
  year_month_day ymd{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                     std::chrono::day(static_cast<unsigned>(day))};
  // Refuses days the month does not have, such as 30.02.
  if (!ymd.ok()) throw ConvertError("Invalid date");
  return static_cast<double>((sys_days(ymd) - Epoch()).count());
}

double EncodeTime(int hour, int minute, int second, int millisecond) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
      millisecond > 999)
    throw ConvertError("Invalid time");
  // A fraction of the day: 06:00 gives 21600000 / 86400000 = 0.25.
  return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond) / 86400000.0;
}

// Before the epoch the time is subtracted, so that the whole part remains the day: -2 at 06:00 is
// -2.25, which DecodeDate truncates to -2 and DecodeTime reads as 0.25.
double CombineDateTime(double date, double time) { return date >= 0 ? date + time : date - time; }

bool DecodeDate(double dateTime, int& year, int& month, int& day) {
  year = month = day = 0;
  if (!std::isfinite(dateTime) || dateTime < kMinDate || dateTime >= kMaxDate + 1) return false;
  using namespace std::chrono;
  auto days_ = static_cast<int>(std::trunc(dateTime));
  year_month_day ymd{Epoch() + std::chrono::days(days_)};
  year = static_cast<int>(ymd.year());
  month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  return true;
}

void DecodeTime(double dateTime, int& hour, int& minute, int& second, int& millisecond) {
  hour = minute = second = millisecond = 0;
  if (!std::isfinite(dateTime) || std::fabs(dateTime) > 1e12) return;
  double frac = std::fabs(dateTime - std::trunc(dateTime));
  auto ms = static_cast<long long>(std::llround(frac * 86400000.0));
  // A fraction just below 1 can round up to a full day, which would decode as hour 24; it is held
  // at 23:59:59.999.
  if (ms >= 86400000) ms = 86399999;
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  millisecond = static_cast<int>(ms % 1000);
}

// An empty text means day 0, but one of blanks only raises ConvertError.
double ShortStrToDate(std::string_view text) {
  if (text.empty()) return 0.0;
  return ParseDatePart(TrimBlanks(text), text);
}

std::string DateToShortStr(double dateTime) {
  int y, m, d;
  // A value out of range leaves the fields zero, so the text becomes "00.00.0000".
  DecodeDate(dateTime, y, m, d);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d, m, y);
  return std::string(buf).substr(0, 10);
}

// The time is dropped only from the yyyy-mm-dd form; a dotted text keeps its time in the result.
double TextToDate(std::string_view text) {
  std::string t = Rearranged(text, false);
  return ParseDateTime(t);
}

double TextToDateTime(std::string_view text) {
  std::string t = Rearranged(text, true);
  return ParseDateTime(t);
}

std::string DateTimeToText(double dateTime) {
  std::string r = DateToShortStr(dateTime);
  int h, mi, s, ms;
  DecodeTime(dateTime, h, mi, s, ms);
  // Midnight is written as the date alone. Milliseconds are not written, but they do bring out the
  // time part.
  if (h != 0 || mi != 0 || s != 0 || ms != 0) {
    char buf[16];
    std::snprintf(buf, sizeof buf, " %02d:%02d:%02d", h, mi, s);
    r += buf;
  }
  return r;
}

}  // namespace tq
