/*
 * Checks the text helpers on edge input: SafeInt's strict integer reading, GroupDigits' thousand
 * separators from format settings, ParseHeaderDate's reading of HTTP date headers into day counts,
 * and WholeSeconds' conversion of day spans into int seconds. Each test runs a table of cases
 * through one function and prints the input on failure.
 */
#include <gtest/gtest.h>

#include "common/textutil.h"

namespace {

// Text other than blanks, one sign and ASCII digits gives 0, as do positive values beyond the int
// range. The large negative inputs are pinned to exactly the results listed.
TEST(SafeInt, AcceptsOnlyAnOptionallySignedDecimalNumber) {
  const struct {
    const char* text;
    int value;
  } cases[] = {
      {"12", 12},          {"+12", 12},         {" -5 ", -5},      {"\t7\r\n", 7},
      {"007", 7},          {"0", 0},            {"12a", 0},        {"a12", 0},
      {"", 0},             {"   ", 0},          {"+", 0},          {"-", 0},
      {"+-3", 0},          {"1 2", 0},          {"1.5", 0},        {"0x1F", 0},
      {"$1F", 0},          {"-32768", -32768},  {"-32769", -32768}, {"-99999", -32768},
      {"2147483647", 2147483647}, {"2147483648", 0}, {"99999999999999999999", 0},
      {"-2147483648", -32768},    {"-2147483649", 0}, {"\xd9\xa3", 0},  // Arabic-Indic three
  };
  for (const auto& c : cases) EXPECT_EQ(SafeInt(QString::fromUtf8(c.text)), c.value) << '"' << c.text << '"';
}

// The minus stays in front of the first group. This includes the int64 minimum, whose magnitude
// has no positive int64. An empty separator gives plain digits.
TEST(GroupDigits, SeparatesGroupsOfThreeFromTheRight) {
  TFormatSettings comma = TFormatSettings::English();
  TFormatSettings dot = comma;
  dot.ThousandSeparator = ".";
  TFormatSettings none = comma;
  none.ThousandSeparator = "";
  const struct {
    qint64 value;
    const TFormatSettings& settings;
    const char* text;
  } cases[] = {
      {0, comma, "0"},
      {999, comma, "999"},
      {1000, comma, "1,000"},
      {12345, comma, "12,345"},
      {1234567, comma, "1,234,567"},
      {-1234567, comma, "-1,234,567"},
      {-999, comma, "-999"},
      {std::numeric_limits<qint64>::min(), comma, "-9,223,372,036,854,775,808"},
      {8000, dot, "8.000"},
      {1234567, none, "1234567"},
  };
  for (const auto& c : cases) EXPECT_EQ(GroupDigits(c.value, c.settings), c.text) << c.value;
}

TEST(GroupDigits, UsesTheCurrentSettingsByDefault) {
  TFormatSettings pinned = TFormatSettings::English();
  pinned.ThousandSeparator = "'";
  TScopedFormatSettings scope(pinned);
  EXPECT_EQ(GroupDigits(12345), "12'345");
}

// The date needs a day, a month name or its first three letters, and a year. A day name is
// optional, and '06-Nov-94' reads 94 as 1994. The clock time is added only when it reads validly;
// otherwise the date stands alone. An unreadable date gives 0.
TEST(ParseHeaderDate, ReadsTheHttpDateForms) {
  const TDateTime nov6 = EncodeDate(1994, 11, 6);
  const TDateTime nov6Time = nov6 + EncodeTime(8, 49, 37);
  const struct {
    const char* text;
    TDateTime value;
  } cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", nov6Time},
      {"Sunday, 06-Nov-94 08:49:37 GMT", nov6Time},
      {"06 Nov 1994 08:49:37 GMT", nov6Time},  // no day name
      {"Sun, 06 Nov 1994 08:49:37", nov6Time},
      {"sun, 06 NOV 1994 08:49:37 GMT", nov6Time},
      {"Tue, 02 Jan 2024 03:04:05 GMT", EncodeDate(2024, 1, 2) + EncodeTime(3, 4, 5)},
      {"Sun, 06 November 1994 08:49", nov6 + EncodeTime(8, 49, 0)},
      // The time is unreadable or missing: the date alone.
      {"Sun, 06 Nov 1994", nov6},
      {"Sun, 06 Nov 1994 25:00:00 GMT", nov6},
      {"Sun, 06 Nov 1994 GMT", nov6},
      {"Sun, 06 Nov 1994  08:49:37 GMT", nov6},  // two blanks: the time field is empty
      // No date.
      {"", 0},
      {"junk", 0},
      {"Sun Nov  6 08:49:37 1994", 0},  // asctime form
      {"Sun, 00 Nov 1994 08:49:37 GMT", 0},
      {"Sun, 31 Feb 1994 08:49:37 GMT", 0},
      {"Sun, 06 Foo 1994 08:49:37 GMT", 0},
      {"Sun, 06 Nov 0 08:49:37 GMT", 0},
      {"Sun, 06 Nov 1994x 08:49:37 GMT", 0},
      {"Sun, 06 Nov 99999 08:49:37 GMT", 0},
      {"Sun, -6 Nov 1994 08:49:37 GMT", 0},
      {"Sun, 06 Nov", 0},
      {"06 Nov 1994", 0},  // three fields
  };
  for (const auto& c : cases) EXPECT_EQ(ParseHeaderDate(c.text), c.value) << '"' << c.text << '"';
}

// Month and day names are matched in English whatever the current settings, so German names give
// 0.
TEST(ParseHeaderDate, MatchesEnglishNamesWhateverTheLocale) {
  TScopedFormatSettings german(TFormatSettings::FromLocale(QLocale(QLocale::German, QLocale::Germany)));
  EXPECT_EQ(ParseHeaderDate("Thu, 07 Mar 2024 12:00:00 GMT"), EncodeDate(2024, 3, 7) + 0.5);
  EXPECT_EQ(ParseHeaderDate("Do, 07 Mär 2024 12:00:00 GMT"), 0);
}

// Counts whole seconds, truncating toward zero: 2.75 seconds gives 2 and -2.75 gives -2. The
// result must fit an int. 24855 days is 2147472000 seconds, plus 11647 is 2147483647, and one
// second more gives 0. Values below -2147483648, infinity and NaN also give 0.
TEST(WholeSeconds, CountsWholeSecondsOfASpan) {
  const double second = 1.0 / kSecsPerDay;
  const double sep6 = EncodeDate(1994, 11, 6);
  const struct {
    TDateTime span;
    int seconds;
  } cases[] = {
      {0, 0},
      {90 * second, 90},
      {(sep6 + EncodeTime(8, 51, 7)) - (sep6 + EncodeTime(8, 49, 37)), 90},
      {1.5, 129600},
      {2.75 * second, 2},
      {-2.75 * second, -2},
      {-1.5, -129600},
      {-(90 * second), -90},
      {24855.0, 24855 * 86400},
      {24855.0 + 11647 * second, 2147483647},
      {24855.0 + 11648 * second, 0},
      {-24855.0 - 11648 * second, -2147483648},
      {-24855.0 - 11649 * second, 0},
      {1e12, 0},
      {-1e300, 0},
      {std::nan(""), 0},
      {std::numeric_limits<double>::infinity(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(WholeSeconds(c.span), c.seconds) << c.span;
}

}  // namespace
