/*
 * Checks the date mask formatter and the text-to-date readers against fixed moments and format
 * settings. ExpectFormats runs each MaskCase through FormatDateTime, using the English settings
 * unless a case names Dotted or a locale set. The DateTimeText tests feed text through
 * TryStrToDateTime and TryStrToTime, with a fake clock where the current year matters. The last
 * test writes each value with DateTimeToStr and reads it back under the same settings.
 */
#include <gtest/gtest.h>

#include "common/datemask.h"

namespace {

// Built once on first call and returned by reference, because MaskCase and ReadCase hold a
// reference to it as their default settings.
const TFormatSettings& English() {
  static const TFormatSettings s = TFormatSettings::English();
  return s;
}

// Dots replace both separators and the short date puts day before month. So '/' and ':' in a mask
// come out as '.', and 'c' writes 14.07.2024 15.30.09.
const TFormatSettings& Dotted() {
  static const TFormatSettings s = [] {
    TFormatSettings d = TFormatSettings::English();
    d.DateSeparator = ".";
    d.TimeSeparator = ".";
    d.ShortDateFormat = "dd/mm/yyyy";
    d.LongTimeFormat = "hh:nn:ss";
    return d;
  }();
  return s;
}

// Adds whole days to the day fraction of the time. For example, At(2024,1,2,3,4,5) is the day
// count 45293 plus 3:04:05 as a fraction of a day.
TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return EncodeDate(y, mo, d) + EncodeTime(h, mi, s);
}

struct MaskCase {
  const char* mask;
  TDateTime value;
  const char* text;
  // A reference member with a default. Cases in the braced lists bind it to the function-local
  // statics above, which outlive the lists.
  const TFormatSettings& settings = English();
};

void ExpectFormats(std::initializer_list<MaskCase> cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.mask), c.value, c.settings), QString::fromUtf8(c.text))
        << "mask " << c.mask;
  }
}

const TDateTime kMorning = At(2024, 1, 2, 3, 4, 5);        // a Tuesday
const TDateTime kAfternoon = At(2024, 7, 14, 15, 30, 9);   // a Sunday

TEST(DateMask, TheEditorsFileMasks) {
  ExpectFormats({
      {R"(yyyymmdd"-"hhnnss)", kMorning, "20240102-030405"},
      {R"(yymmmdd"-"hhnnss)", kMorning, "24Jan02-030405"},
      {R"("Cam-"yymmdd"-"hhnnss)", kMorning, "Cam-240102-030405"},
      {R"(yyyymmdd"-"hhnnss)", kAfternoon, "20240714-153009"},
  });
}

TEST(DateMask, DateSpecifiers) {
  ExpectFormats({
      {"d dd", kMorning, "2 02"},
      {"d dd", kAfternoon, "14 14"},
      {"ddd dddd", kMorning, "Tue Tuesday"},
      {"ddd dddd", kAfternoon, "Sun Sunday"},
      {"ddddd", kMorning, "1/2/2024"},
      {"dddddd", kMorning, "Tuesday, January 2, 2024"},
      {"ddddddd", kMorning, "Tuesday, January 2, 2024"},
      {"m mm mmm mmmm mmmmm", kMorning, "1 01 Jan January January"},
      {"y yy yyy yyyy", kMorning, "24 24 2024 2024"},
      {"yyyy yy", At(5, 3, 7), "0005 05"},
      {"YYYY-MM-DD Dddd", kMorning, "2024-01-02 Tuesday"},
  });
}

// An m or mm right after an hour specifier means minutes, even across a separator or quoted text,
// but only once. Any later m, and any m before an hour, means month. So 'hh:mm:mm' on kMorning
// gives 03:04 and then month 01.
TEST(DateMask, TimeSpecifiersAndTheMinuteMonthAmbiguity) {
  ExpectFormats({
      {"h:n:s", kMorning, "3:4:5"},
      {"hh:nn:ss", kMorning, "03:04:05"},
      {"hhh nnn sss", kMorning, "03 04 05"},
      {"hh:mm:ss", kMorning, "03:04:05"},         // m after an hour: minutes
      {"h:m", kMorning, "3:4"},
      {"hhmm", kMorning, "0304"},
      {"hh'h'mm", kMorning, "03h04"},             // quoted text keeps the hour's claim
      {"hh mmm", kMorning, "03 04"},
      {"hh:mm:mm", kMorning, "03:04:01"},         // only the first m after an hour
      {"mm hh", kMorning, "01 03"},
      {"hhxmm", kMorning, "03x01"},               // another letter ends the claim
      {"HH:MM", kAfternoon, "15:30"},
      {"t", kMorning, "3:04 AM"},
      {"tt", kAfternoon, "3:30:09 PM"},
      {"c", kMorning, "1/2/2024 3:04:05 AM"},
      {"c", At(2024, 1, 2), "1/2/2024 12:00:00 AM"},
      {"c", kAfternoon, "14.07.2024 15.30.09", Dotted()},
  });
}

// An am/pm, a/p or ampm marker, before or after the hour, puts the nearest hour on the 12-hour
// clock, writing hour 0 as 12 and keeping the mask's letter case. Without a marker, h stays on the
// 24-hour clock.
TEST(DateMask, TwelveHourClockForms) {
  const TDateTime midnight = At(2024, 1, 2), noon = At(2024, 1, 2, 12);
  ExpectFormats({
      {"h am/pm", kMorning, "3 am"},
      {"h AM/PM", kAfternoon, "3 PM"},
      {"h Am/pM", kAfternoon, "3 pM"},            // the mask's own letters
      {"h a/p", kMorning, "3 a"},
      {"h A/P", kAfternoon, "3 P"},
      {"hh ampm", kAfternoon, "03 PM"},
      {"h am/pm", midnight, "12 am"},
      {"h am/pm", noon, "12 pm"},
      {"h", noon, "12"},
      {"h", kAfternoon, "15"},
      {"ampm h", kAfternoon, "PM 3"},             // a marker before the hour counts too
      {"h \"am/pm\"", kAfternoon, "15 am/pm"},     // quoted: no marker
      {"h 'x' am/pm", kAfternoon, "3 x pm"},
      {"h:nn a", kAfternoon, "15:30 a"},           // a lone "a" is text
      {"h hh am/pm", kAfternoon, "15 03 pm"},      // the marker belongs to the nearest hour
  });
}

// Quoted text in either quote kind is copied without its quotes, and an unterminated quote runs to
// the end. '/' and ':' take the settings' separators, and letters that are not specifiers pass
// through unchanged.
TEST(DateMask, QuotesSeparatorsAndPlainText) {
  ExpectFormats({
      {R"('yyyy' yyyy)", kMorning, "yyyy 2024"},
      {R"("it's" d)", kMorning, "it's 2"},
      {R"('say "hi"' d)", kMorning, R"(say "hi" 2)"},
      {R"(d "unterminated)", kMorning, "2 unterminated"},
      {R"(d "")", kMorning, "2 "},
      {"dd/mm/yyyy hh:nn", kMorning, "02/01/2024 03:04"},
      {"dd/mm/yyyy hh:nn", kMorning, "02.01.2024 03.04", Dotted()},
      {"Week w, e, z, x!", kMorning, "Week w, e, z, x!"},
      {"yyyy年m月d日", kMorning, "2024年1月2日"},
      {"", kMorning, ""},
  });
}

// Names and the 'c' layout come from the locale: German month and day names, and a two-digit year.
TEST(DateMask, LocaleNamesAndFormats) {
  const TFormatSettings german = TFormatSettings::FromLocale(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(FormatDateTime("dddd, d. mmmm yyyy", At(2024, 3, 7), german), "Donnerstag, 7. März 2024");
  EXPECT_EQ(FormatDateTime("c", kAfternoon, german), "14.07.24 15:30:09");
}

// ShortDateFormat names ddddd and LongTimeFormat names c. When expanding a format reaches the
// specifier it came from, that specifier writes nothing. So ddddd gives only '!', and c gives '!'
// from the short date, then the separating blank, then the inner c's own blank.
TEST(DateMask, FormatsThatNameThemselvesDoNotRecurse) {
  TFormatSettings loop = TFormatSettings::English();
  loop.ShortDateFormat = "ddddd!";
  loop.LongTimeFormat = "c";
  EXPECT_EQ(FormatDateTime("ddddd", kMorning, loop), "!");
  EXPECT_EQ(FormatDateTime("c", kMorning, loop), "!  ");  // the inner "c" keeps only its blank
}

// With no settings argument, these functions use the ones TScopedFormatSettings installs until the
// scope ends.
TEST(DateMask, UsesTheCurrentSettingsByDefault) {
  TScopedFormatSettings scope(Dotted());
  EXPECT_EQ(FormatDateTime("d/m", kMorning), "2.1");
  EXPECT_EQ(DateTimeToStr(kMorning), "02.01.2024 03.04.05");
  EXPECT_EQ(TimeToStr(kMorning), "03.04.05");
}

// For failing cases the value field is unused; the loop instead checks that a failed read leaves
// its -7 starting value untouched.
struct ReadCase {
  const char* text;
  bool ok;
  TDateTime value;
  const TFormatSettings& settings = English();
};

// The fake clock fixes the current year at 2026, so a missing year takes 2026. Two-digit years
// land in this century here: 24 gives 2024 and 99 gives 2099. Field order follows ShortDateFormat,
// so ymd reads the year first.
TEST(DateTimeText, ReadsDatesInTheShortDateOrder) {
  TFakeClock clock(At(2026, 6, 1));
  TScopedClock scope(clock);
  TFormatSettings ymd = TFormatSettings::English();
  ymd.ShortDateFormat = "yyyy/mm/dd";
  const ReadCase cases[] = {
      {"1/2/2024 3:04:05 AM", true, kMorning},
      {"  1/2/2024   3:04:05  am ", true, kMorning},
      {"7/14/2024 3:30:09 PM", true, kAfternoon},
      {"7/14/2024 15:30:09", true, kAfternoon},
      {"1/2/2024", true, At(2024, 1, 2)},
      {"1/2/24", true, At(2024, 1, 2)},
      {"1/2/99", true, At(2099, 1, 2)},
      {"1/2", true, At(2026, 1, 2)},
      {"1/2/2024 12:00 AM", true, At(2024, 1, 2)},
      {"1/2/2024 12:30 PM", true, At(2024, 1, 2, 12, 30)},
      {"3:04 PM", true, EncodeTime(15, 4, 0)},
      {"14.07.2024 15.30.09", true, kAfternoon, Dotted()},
      {"2024/1/2", true, At(2024, 1, 2), ymd},
      {"24/1/2", true, At(2024, 1, 2), ymd},
      {"13/2/2024", false, 0},
      {"2/30/2024", false, 0},
      {"1/2/2024 13:00 PM", false, 0},
      {"1/2/2024 25:00", false, 0},
      {"1/2/2024 x", false, 0},
      {"1/2/2024 3:04:05 AM!", false, 0},
      {"1-2-2024", false, 0},
      {"", false, 0},
      {"junk", false, 0},
      {"99999999999/1/1", false, 0},
  };
  for (const auto& c : cases) {
    // Starts at -7 so that a failing read which still writes the output is caught.
    TDateTime value = -7;
    EXPECT_EQ(TryStrToDateTime(c.text, value, c.settings), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : -7) << c.text;
  }
}

// A lone time accepts milliseconds after a dot. Hour 24, a missing field, minute 60, a date and an
// unknown marker are all refused.
TEST(DateTimeText, ReadsTimesAlone) {
  TDateTime value = 0;
  EXPECT_TRUE(TryStrToTime("3:04:05.678", value, English()));
  EXPECT_EQ(value, EncodeTime(3, 4, 5, 678));
  EXPECT_TRUE(TryStrToTime("23:59", value, English()));
  EXPECT_EQ(value, EncodeTime(23, 59, 0));
  for (const char* bad : {"1/2/2024", "24:00", "3", "3:", ":04", "3:60", "3:04 XM"})
    EXPECT_FALSE(TryStrToTime(bad, value, English())) << bad;
}

// Every value written by DateTimeToStr must read back exactly under the same settings, for all
// three sets, including midnight and the last second of a year.
TEST(DateTimeText, WrittenTextsReadBack) {
  const TFormatSettings german = TFormatSettings::FromLocale(QLocale(QLocale::German, QLocale::Germany));
  for (const TFormatSettings* s : {&English(), &Dotted(), &german}) {
    for (TDateTime v : {kMorning, kAfternoon, At(2024, 1, 2), At(2024, 12, 31, 23, 59, 59)}) {
      TDateTime back = 0;
      const QString text = DateTimeToStr(v, *s);
      ASSERT_TRUE(TryStrToDateTime(text, back, *s)) << text.toStdString();
      EXPECT_EQ(back, v) << text.toStdString();
    }
  }
}

}  // namespace
