#pragma once
// Dates in the fixed formats of the environment: date texts "dd.mm.yyyy", times "hh:mm:ss". A day
// number counts whole days from 1 January 1600 (day 0), -1 marking an invalid date. A date-time
// counts days from 30.12.1899 with the time of day as the fraction; before that day the whole part
// is still the day and the fraction's absolute value the time.
#include <cstdint>
#include <string>
#include <string_view>

namespace tq {

bool IsLeapYear(int year);
// 0 for a month outside 1..12. Year values 0..99 stand for 1900..1999.
int DaysInMonth(int month, int year);
// Year 1600 to 3999, month 1 to 12, day 1 to the month's length; years 0..99 as above.
bool IsValidDate(int day, int month, int year);
int DayNumber(int day, int month, int year);
// The first 10 characters trimmed of blanks; day in characters 1-2, month in 4-5, year in 7-10, each
// all decimal digits. -1 for an empty text, a field that is no number, or an invalid date.
int ParseDate(std::string_view text);

// The conversions raise ConvertError (<tq/base/variant.h>) for a text they cannot convert.
// "dd.mm.yyyy" (day and month of one or two digits); the empty text gives 0 (30.12.1899).
double ShortStrToDate(std::string_view text);
// "dd.mm.yyyy" of the date part, cut to 10 characters; a date-time outside the years 1 to 9999
// gives "00.00.0000".
std::string DateToShortStr(double dateTime);
// A date "dd.mm.yyyy" or "yyyy-mm-dd", optionally followed by a blank and "hh:mm:ss".
double TextToDate(std::string_view text);
double TextToDateTime(std::string_view text);

// Date-time helpers used by values and their texts.
// Raises ConvertError for an invalid date or time.
double EncodeDate(int year, int month, int day);
double EncodeTime(int hour, int minute, int second, int millisecond = 0);
// Combines a date and a time the way the original did: before 30.12.1899 the time is subtracted.
double CombineDateTime(double date, double time);
// False (and zeros) for a date-time outside the years 1 to 9999 or not finite.
bool DecodeDate(double dateTime, int& year, int& month, int& day);
void DecodeTime(double dateTime, int& hour, int& minute, int& second, int& millisecond);
// "dd.mm.yyyy", then " hh:mm:ss" when the time of day is not midnight.
std::string DateTimeToText(double dateTime);

}  // namespace tq
