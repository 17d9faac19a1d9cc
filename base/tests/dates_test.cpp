/*
 * Checks date rules, day counts and text conversions against fixed values. Two scales meet here:
 * DayNumber counts from 01.01.1600 as 0 and gives -1 for an invalid date, while the double values
 * count from 30.12.1899 as 0 and carry the time of day as a fraction. The tests share no state,
 * and one of them ties the two scales together through EncodeDate.
 */
#include <gtest/gtest.h>
#include <tq/base/dates.h>
#include <tq/base/variant.h>

namespace tq {
namespace {

TEST(Dates, LeapYearsAndMonthLengths) {
  struct Case {
    int year;
    // 4000 and 8000 divide by 400 and still are no leap years, so the rule goes one step beyond
    // the usual 4, 100 and 400.
    bool leap;
  } cases[] = {{1900, false}, {2000, true}, {2004, true}, {2001, false}, {1600, true}, {4000, false}, {8000, false}};
  for (auto c : cases) EXPECT_EQ(IsLeapYear(c.year), c.leap) << c.year;
  EXPECT_TRUE(IsValidDate(29, 2, 2000));
  EXPECT_TRUE(IsValidDate(29, 2, 2004));
  EXPECT_FALSE(IsValidDate(29, 2, 1900));
  EXPECT_FALSE(IsValidDate(29, 2, 4000));
  EXPECT_FALSE(IsValidDate(1, 1, 1599));
  EXPECT_FALSE(IsValidDate(0, 1, 2000));
  EXPECT_FALSE(IsValidDate(31, 4, 2001));
  EXPECT_TRUE(IsValidDate(31, 12, 3999));
  // Two-digit years stand for 1900..1999.
  EXPECT_TRUE(IsValidDate(28, 2, 0));
  EXPECT_FALSE(IsValidDate(29, 2, 0));  // 1900
  EXPECT_EQ(DaysInMonth(2, 4), 29);     // 1904
  for (int m : {0, 13, -1, -12, 1000}) EXPECT_EQ(DaysInMonth(m, 2000), 0) << m;
  EXPECT_EQ(DaysInMonth(2, 2000), 29);
  EXPECT_EQ(DaysInMonth(4, 2000), 30);
  EXPECT_EQ(DaysInMonth(12, 2000), 31);
}

TEST(Dates, DayNumber) {
  EXPECT_EQ(DayNumber(1, 1, 1600), 0);
  EXPECT_EQ(DayNumber(31, 1, 1600), 30);
  EXPECT_EQ(DayNumber(1, 2, 1600), 31);
  EXPECT_EQ(DayNumber(29, 2, 1600), 59);
  EXPECT_EQ(DayNumber(1, 3, 1600), 60);
  // 1600 is a leap year of 366 days, and January and February 1601 add 31 + 28: 366 + 59 = 425.
  EXPECT_EQ(DayNumber(1, 3, 1601), 425);
  // The 100 years from 1600 on hold 25 leap years: 36500 + 25 + 59 = 36584.
  EXPECT_EQ(DayNumber(1, 3, 1700), 36584);
  EXPECT_EQ(DayNumber(31, 4, 2001), -1);
  EXPECT_EQ(DayNumber(1, 2, 3), DayNumber(1, 2, 1903));
  // Consecutive days stay consecutive across month and year ends, and match the calendar.
  EXPECT_EQ(DayNumber(1, 1, 2001) - DayNumber(31, 12, 2000), 1);
  EXPECT_EQ(DayNumber(1, 3, 2000) - DayNumber(28, 2, 2000), 2);
  // Subtracting the number of 30.12.1899 moves DayNumber onto the scale of EncodeDate.
  EXPECT_EQ(DayNumber(1, 1, 2000) - DayNumber(30, 12, 1899), static_cast<int>(EncodeDate(2000, 1, 1)));
}

TEST(Dates, ParseDate) {
  struct Case {
    const char* text;
    int expected;
  } cases[] = {
      {"01.02.03", DayNumber(1, 2, 1903)},
      {"01.02.2003", DayNumber(1, 2, 2003)},
      {"1.2.2003", -1},    // "1." is no number
      {"31.04.2001", -1},  // no 31 April
      {"", -1},
      {"          ", -1},
      {"01.02.2003xy", DayNumber(1, 2, 2003)},  // only the first 10 characters count
      {"01.02.200", DayNumber(1, 2, 200)},      // year 200: out of range
      {"01.02", -1},
      {"+1.02.2003", -1},
      {"29.02.1900", -1},
      {"29.02.2000", DayNumber(29, 2, 2000)},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseDate(c.text), c.expected) << '"' << c.text << '"';
}

TEST(Dates, Conversions) {
  // An empty text gives 0, the same value as 30.12.1899, so the two cannot be told apart
  // afterwards.
  EXPECT_EQ(ShortStrToDate(""), 0.0);
  EXPECT_EQ(ShortStrToDate("30.12.1899"), 0.0);
  EXPECT_EQ(ShortStrToDate("01.01.1900"), 2.0);
  EXPECT_EQ(ShortStrToDate("01.02.2003"), 37653.0);
  EXPECT_EQ(DateToShortStr(ShortStrToDate("01.02.2003")), "01.02.2003");
  EXPECT_EQ(DateToShortStr(0), "30.12.1899");
  EXPECT_EQ(TextToDate("2003-02-01"), TextToDate("01.02.2003"));
  double t = TextToDateTime("01.02.2003 12:30:15");
  // 12:30:15 is 45015 of the day's 86400 seconds.
  EXPECT_DOUBLE_EQ(t, 37653.0 + (12 * 3600 + 30 * 60 + 15) / 86400.0);
  EXPECT_DOUBLE_EQ(TextToDateTime("2003-02-01 12:30:15"), t);
  EXPECT_EQ(DateTimeToText(t), "01.02.2003 12:30:15");
  EXPECT_EQ(DateTimeToText(37653.0), "01.02.2003");
  for (const char* bad : {"32.01.2003", "1.2", "abc", "01.02.2003 25:00:00", "29.02.1900", " ", "2003-02-31"})
    EXPECT_THROW(TextToDateTime(bad), ConvertError) << bad;
  EXPECT_THROW(ShortStrToDate("01.02.2003 12:00:00"), ConvertError);
}

TEST(Dates, NegativeDateTimesKeepTheirDay) {
  // 29.12.1899 06:00 is -1.25: the day is -1 and the time a quarter.
  double v = CombineDateTime(EncodeDate(1899, 12, 29), EncodeTime(6, 0, 0));
  // The time is taken away from a negative day: adding it would give -0.75, whose whole part is
  // day 0.
  EXPECT_DOUBLE_EQ(v, -1.25);
  EXPECT_EQ(DateToShortStr(v), "29.12.1899");
  int h, m, s, ms;
  DecodeTime(v, h, m, s, ms);
  EXPECT_EQ(h, 6);
  EXPECT_EQ(DateTimeToText(v), "29.12.1899 06:00:00");
  EXPECT_EQ(DateTimeToText(TextToDateTime("01.01.1800 18:00:00")), "01.01.1800 18:00:00");
  // Within a negative day a later time is a smaller number, so 18:00 sorts before midnight.
  EXPECT_LT(TextToDateTime("01.01.1800 18:00:00"), TextToDateTime("01.01.1800"));
}

// 3e6 lies above 2958465, the last day with a text, and -7e5 below -693593, the first one.
TEST(Dates, OutOfRangeDateTimesGiveDefinedTexts) {
  for (double v :
       {1e300, -1e300, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 3e6, -7e5})
    EXPECT_EQ(DateToShortStr(v), "00.00.0000") << v;
  EXPECT_EQ(DateToShortStr(2958465.0), "31.12.9999");
  EXPECT_EQ(DateToShortStr(-693593.0), "01.01.0001");
}

}  // namespace
}  // namespace tq
