/*
 * Pins the day-count date model: values count days from 30 December 1899, and the fraction is the
 * time of day. The encode, decode, compose and split helpers must all agree on it. Also checks
 * conversion to and from QDateTime in local time, the process clock read by Now and TickCount and
 * its scoped fake, and the format settings built from Qt locales with their scoped override.
 */
#include <gtest/gtest.h>

#include "common/datetime.h"
#include "common/formatsettings.h"

namespace {

struct DateCase {
  int year, month, day;
  double days;
};

// 1900-03-01 is 61 because 1900 had no 29 February: 1 January is 2, plus 31 days of January and 28
// of February. The range runs from -693593 for year 1 to 2958465 for year 9999.
TEST(DateTime, DatesCountDaysFromDecember30th1899) {
  const DateCase cases[] = {
      {1899, 12, 30, 0},     {1899, 12, 31, 1},  {1900, 1, 1, 2},      {1900, 3, 1, 61},
      {2024, 1, 2, 45293},   {2000, 2, 29, 36585}, {1899, 12, 29, -1}, {1, 1, 1, -693593},
      {9999, 12, 31, 2958465},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
    EXPECT_EQ(EncodeDate(c.year, c.month, c.day), c.days);
    const TDateTimeParts p = DecodeDateTime(c.days);
    EXPECT_EQ(p.Year, c.year);
    EXPECT_EQ(p.Month, c.month);
    EXPECT_EQ(p.Day, c.day);
  }
}

// The Try forms return false and leave the output at its prior value, while the plain forms throw
// EConvertError on the same inputs. Years 0 and 10000 fall outside the range.
TEST(DateTime, ImpossibleDatesAndTimesAreRefused) {
  const int dates[][3] = {{2023, 2, 29}, {2024, 13, 1}, {2024, 0, 1}, {2024, 4, 31},
                          {0, 1, 1},     {10000, 1, 1}, {2024, 1, 0}, {-5, 1, 1}};
  for (const auto& d : dates) {
    TDateTime untouched = 7;
    EXPECT_FALSE(TryEncodeDate(d[0], d[1], d[2], untouched)) << d[0] << "-" << d[1] << "-" << d[2];
    EXPECT_EQ(untouched, 7);
    EXPECT_THROW(EncodeDate(d[0], d[1], d[2]), EConvertError);
  }
  const int times[][4] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}};
  for (const auto& t : times) {
    TDateTime untouched = 7;
    EXPECT_FALSE(TryEncodeTime(t[0], t[1], t[2], t[3], untouched));
    EXPECT_THROW(EncodeTime(t[0], t[1], t[2], t[3]), EConvertError);
  }
}

TEST(DateTime, EveryMillisecondOfADaySurvivesEncodingAndDecoding) {
  const TDateTime date = EncodeDate(2024, 1, 2);
  // Steps of 997 ms, a prime, reach many different mixes of hour, minute, second and millisecond
  // across the day's kMSecsPerDay.
  for (int ms = 0; ms < kMSecsPerDay; ms += 997) {
    const TDateTime value = date + EncodeTime(ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    const TDateTimeParts p = DecodeDateTime(value);
    ASSERT_EQ(p.Day, 2);
    ASSERT_EQ(((p.Hour * 60 + p.Minute) * 60 + p.Second) * 1000 + p.MSec, ms);
  }
}

TEST(DateTime, DecodingRoundsToTheMillisecondAndCarriesIntoTheNextDay) {
  // 1e-10 of a day is about 0.0000086 ms, so decoding rounds up to midnight of 1 January 2024 with
  // every time part zero.
  const TDateTimeParts p = DecodeDateTime(EncodeDate(2023, 12, 31) + 1 - 1e-10);
  EXPECT_EQ(p.Year, 2024);
  EXPECT_EQ(p.Month, 1);
  EXPECT_EQ(p.Day, 1);
  EXPECT_EQ(p.Hour + p.Minute + p.Second + p.MSec, 0);
}

TEST(DateTime, BeforeDayZeroTheFractionStillCountsFromMidnight) {
  // For negative values the integer part still names the day, and the fraction runs forward from
  // that day's midnight. So -1.25 is 29 December 1899 at 06:00, and TimeOf gives 0.25.
  const TDateTimeParts p = DecodeDateTime(-1.25);
  EXPECT_EQ(p.Day, 29);
  EXPECT_EQ(p.Hour, 6);
  EXPECT_EQ(ComposeDateTime(EncodeDate(1899, 12, 29), EncodeTime(6, 0, 0)), -1.25);
  EXPECT_EQ(ComposeDateTime(EncodeDate(2024, 1, 2), 0.5), 45293.5);
  EXPECT_EQ(DateOf(45293.75), 45293);
  EXPECT_EQ(TimeOf(45293.75), 0.75);
  EXPECT_EQ(TimeOf(-1.25), 0.25);
}

TEST(DateTime, UnrepresentableValuesDecodeAsDayZero) {
  // Values past 9999-12-31 (2958465) or before 0001-01-01 (-693593), huge magnitudes and NaN all
  // decode to day 0, which is 30 December 1899.
  for (double v : {1e300, -1e300, std::nan(""), 2958466.0, -693594.0}) {
    const TDateTimeParts p = DecodeDateTime(v);
    EXPECT_EQ(p.Year, 1899) << v;
    EXPECT_EQ(p.Day, 30) << v;
  }
}

// Sunday is 1 and Saturday is 7.
TEST(DateTime, DayOfWeekCountsFromSunday) {
  EXPECT_EQ(DecodeDateTime(EncodeDate(2024, 7, 14)).DayOfWeek, 1);  // a Sunday
  EXPECT_EQ(DecodeDateTime(EncodeDate(2024, 7, 15)).DayOfWeek, 2);
  EXPECT_EQ(DecodeDateTime(EncodeDate(2024, 7, 20)).DayOfWeek, 7);
  EXPECT_EQ(DecodeDateTime(0).DayOfWeek, 7);  // 30 December 1899 was a Saturday
}

TEST(DateTime, QDateTimeConversionKeepsLocalTime) {
  const QDateTime local(QDate(2024, 1, 2), QTime(3, 4, 5, 678));
  const TDateTime value = FromQDateTime(local);
  EXPECT_EQ(value, EncodeDate(2024, 1, 2) + EncodeTime(3, 4, 5, 678));
  EXPECT_EQ(ToQDateTime(value), local);
  // The UTC form of the same moment converts to the same local value, and an invalid QDateTime
  // gives 0.
  EXPECT_EQ(FromQDateTime(local.toUTC()), value);
  EXPECT_EQ(FromQDateTime(QDateTime()), 0);
  EXPECT_EQ(ToQDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
}

TEST(Clock, SystemClockFollowsTheWallClockAndTicksForward) {
  const TDateTime before = FromQDateTime(QDateTime::currentDateTime());
  const TDateTime now = Now();
  EXPECT_GE(now, before);
  // Now must fall within five seconds after the Qt wall clock read just before it.
  EXPECT_LT(now - before, 1.0 / kSecsPerDay * 5);
  const qint64 t0 = TickCount();
  EXPECT_GE(TickCount(), t0);
}

TEST(Clock, FakeClockStepsBothTimesAndIsRestoredAfterItsScope) {
  // The fake starts on 2 January 2024 with tick count 1000. Advance moves both times, so 90000 ms
  // later the tick is 91000 and Now reads 00:01:30.
  TFakeClock fake(EncodeDate(2024, 1, 2), 1000);
  {
    TScopedClock scope(fake);
    EXPECT_EQ(Now(), EncodeDate(2024, 1, 2));
    fake.Advance(90 * 1000);
    EXPECT_EQ(TickCount(), 91000);
    const TDateTimeParts p = DecodeDateTime(Now());
    EXPECT_EQ(p.Minute * 60 + p.Second, 90);
    fake.SetNow(5.5);
    EXPECT_EQ(Now(), 5.5);
  }
  // After the scope, Clock returns the same instance on each call, it is not the fake, and it
  // reads a real current date.
  EXPECT_EQ(&Clock(), &Clock());
  EXPECT_NE(&Clock(), static_cast<TClock*>(&fake));
  EXPECT_GT(Now(), EncodeDate(2020, 1, 1));
}

// The day and month name arrays are zero-based from Sunday and January.
TEST(FormatSettings, TheCLocaleGivesEnglish) {
  const TFormatSettings s = TFormatSettings::FromLocale(QLocale::c());
  EXPECT_EQ(s.ShortDayNames[0], "Sun");
  EXPECT_EQ(s.LongDayNames[3], "Wednesday");
  EXPECT_EQ(s.ShortMonthNames[8], "Sep");
  EXPECT_EQ(s.LongMonthNames[11], "December");
  EXPECT_EQ(s.ShortDateFormat, "m/d/yyyy");
  EXPECT_EQ(s.ThousandSeparator, ",");
  EXPECT_EQ(s.TimeAMString, "AM");
}

// Qt locale patterns become masks with nn for minutes and ampm for the marker. The German short
// date becomes dd/mm/yy, with '/' standing for the '.' DateSeparator.
TEST(FormatSettings, LocaleFormatsBecomeMasks) {
  const TFormatSettings us = TFormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(us.DateSeparator, "/");
  EXPECT_EQ(us.TimeSeparator, ":");
  EXPECT_EQ(us.ShortDateFormat, "m/d/yy");
  EXPECT_EQ(us.ShortTimeFormat, "h:nn ampm");
  EXPECT_EQ(us.LongTimeFormat, "h:nn:ss ampm");  // the time zone is dropped
  EXPECT_EQ(us.LongDateFormat, "dddd, mmmm d, yyyy");
  EXPECT_EQ(us.ShortDayNames[1], "Mon");

  const TFormatSettings de = TFormatSettings::FromLocale(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(de.DateSeparator, ".");
  EXPECT_EQ(de.ShortDateFormat, "dd/mm/yy");
  EXPECT_EQ(de.ShortTimeFormat, "hh:nn");
  EXPECT_EQ(de.LongMonthNames[2], "März");
  EXPECT_EQ(de.LongDayNames[0], "Sonntag");
  EXPECT_EQ(de.ThousandSeparator, ".");
  EXPECT_EQ(de.DecimalSeparator, ",");
}

// The separator in force before the scope comes back, whatever it was.
TEST(FormatSettings, ScopedSettingsAreRestored) {
  const QString before = FormatSettings().ThousandSeparator;
  TFormatSettings pinned = TFormatSettings::English();
  pinned.ThousandSeparator = "'";
  {
    TScopedFormatSettings scope(pinned);
    EXPECT_EQ(FormatSettings().ThousandSeparator, "'");
  }
  EXPECT_EQ(FormatSettings().ThousandSeparator, before);
}

}  // namespace
