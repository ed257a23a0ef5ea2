// Sunrise and sunset: against published tables and python3-astral as an
// independent oracle, polar days and nights, and the period bound texts.
#include <gtest/gtest.h>

#include <QDate>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <sstream>
#include <string>

#include "common/suntimes.h"
#include "support/testutil.h"

namespace rvtest {
namespace {

// Latitude and longitude are in decimal degrees, with south and west negative. The IANA zone is
// what ScopedTimeZone installs, so the results come out as local clock times.
struct Town {
  const char* name;
  double lat, lon;
  const char* zone;
};
const Town kLondon{"London", 51.5074, -0.1278, "Europe/London"};
const Town kNewYork{"New York", 40.7128, -74.0060, "America/New_York"};
const Town kSydney{"Sydney", -33.8688, 151.2093, "Australia/Sydney"};
const Town kTromso{"Tromso", 69.6492, 18.9553, "Europe/Oslo"};

// Reads an ISO yyyy-mm-dd text through QDate and returns that day's midnight as a day count.
TDateTime Date(const char* iso) {
  const QDate d = QDate::fromString(QString::fromLatin1(iso), Qt::ISODate);
  return EncodeDate(d.year(), d.month(), d.day());
}

// Minutes after local midnight of `date`.
double MinutesOfDay(TDateTime t, TDateTime date) { return (t - date) * kMinsPerDay; }

// Expects 'hh:mm' with two-digit hours: '06:02' gives 6*60+2 = 362.
double ClockMinutes(const std::string& hhmm) {
  return std::stoi(hhmm.substr(0, 2)) * 60 + std::stoi(hhmm.substr(3, 2));
}

TSunTimes At(const Town& town, const char* date) {
  return SunTimes(Date(date), TPlace{town.lat, town.lon});
}

// Printed sunrise and sunset tables (local clock time, daylight saving
// included), to the minute.
TEST(SunTimes, MatchPublishedTablesWithinTwoMinutes) {
  struct Row {
    Town town;
    const char* date;
    const char* rise;
    const char* set;
  };
  const Row rows[] = {
      {kLondon, "2024-03-20", "06:02", "18:13"},  {kLondon, "2024-06-21", "04:43", "21:21"},
      {kLondon, "2024-09-22", "06:46", "18:59"},  {kLondon, "2024-12-21", "08:03", "15:53"},
      {kNewYork, "2024-03-20", "06:59", "19:07"}, {kNewYork, "2024-06-21", "05:25", "20:31"},
      {kNewYork, "2024-09-22", "06:43", "18:53"}, {kNewYork, "2024-12-21", "07:16", "16:31"},
      {kSydney, "2024-03-20", "06:58", "19:06"},  {kSydney, "2024-06-21", "07:00", "16:54"},
      {kSydney, "2024-09-22", "05:44", "17:51"},  {kSydney, "2024-12-21", "05:41", "20:05"},
  };
  // Each row sets the process time zone to the town's own, so the table's clock time, summer time
  // included, compares directly. The rows fall on equinoxes and solstices.
  for (const Row& row : rows) {
    ScopedTimeZone zone(row.town.zone);
    const TSunTimes sun = At(row.town, row.date);
    SCOPED_TRACE(std::string(row.town.name) + " " + row.date);
    ASSERT_EQ(sun.Day, TSunDay::RiseAndSet);
    EXPECT_NEAR(MinutesOfDay(sun.Sunrise, Date(row.date)), ClockMinutes(row.rise), 2);
    EXPECT_NEAR(MinutesOfDay(sun.Sunset, Date(row.date)), ClockMinutes(row.set), 2);
  }
}

// astral prints the local minutes after midnight of sunrise and sunset, or
// "none none" when the sun does not cross the horizon that day.  It takes
// the sun's position once per date (at 00:00 UTC), which at high latitudes
// is minutes off by evening; the time is interpolated between two dates'
// answers at the moment of the event instead.
std::optional<std::string> Astral(const Town& town, const std::string& date) {
  // In the script, a0 is the event's minutes after d's UTC midnight, and a1 is the next day's
  // event from that same midnight. So a1-1440 is the next day's time of day, and a0/1440 is the
  // fraction of the day gone at the event. With a0 = 360 and a1 = 1802, u = 360 + 2*0.25 = 360.5.
  std::ostringstream script;
  script << "import datetime\nfrom astral import Astral\nfrom zoneinfo import ZoneInfo\n"
         << "a = Astral()\nd = datetime.date.fromisoformat('" << date << "')\n"
         << "midnight = datetime.datetime(d.year, d.month, d.day, tzinfo=datetime.timezone.utc)\n"
         << "def m(f, day):\n  t = f(day, " << town.lat << ", " << town.lon << ")\n"
         << "  return (t - midnight).total_seconds() / 60\n"
         << "def t(f):\n  try:\n    a0, a1 = m(f, d), m(f, d + datetime.timedelta(1))\n"
         << "  except Exception: return 'none'\n"
         << "  u = a0 + (a1 - 1440 - a0) * a0 / 1440\n"
         << "  local = (midnight + datetime.timedelta(minutes=u)).astimezone(ZoneInfo('" << town.zone
         << "'))\n  return '%.2f' % ((local - local.replace(hour=0, minute=0, second=0, "
            "microsecond=0)).total_seconds() / 60)\n"
         << "print(t(a.sunrise_utc), t(a.sunset_utc))\n";
  std::string out;
  // If python3 exits non-zero, for example when astral cannot be imported, the result is nullopt.
  // An astral exception inside t prints 'none' instead. Only the first printed line is kept.
  if (Run("/usr/bin/python3 -c \"" + script.str() + "\" 2>/dev/null", &out) != 0) return std::nullopt;
  return out.substr(0, out.find('\n'));
}

TEST(SunTimes, AgreeWithAstralThroughTheYear) {
  // One probe run decides whether astral is available; the calls in the loop dereference the
  // result unchecked.
  if (!Astral(kLondon, "2024-01-01")) GTEST_SKIP() << "python3-astral is not installed";
  for (const Town& town : {kLondon, kNewYork, kSydney, kTromso}) {
    ScopedTimeZone zone(town.zone);
    for (const char* date : {"2024-01-25", "2024-03-31", "2024-05-10", "2024-07-30", "2024-10-27",
                             "2024-11-20"}) {
      SCOPED_TRACE(std::string(town.name) + " " + date);
      std::istringstream expected(*Astral(town, date));
      std::string rise, set;
      expected >> rise >> set;
      const TSunTimes sun = At(town, date);
      // When astral finds no crossing, only the kind of day is checked, and either polar kind
      // passes.
      if (rise == "none") {
        EXPECT_NE(sun.Day, TSunDay::RiseAndSet);
        continue;
      }
      ASSERT_EQ(sun.Day, TSunDay::RiseAndSet);
      EXPECT_NEAR(MinutesOfDay(sun.Sunrise, Date(date)), std::stod(rise), 2);
      EXPECT_NEAR(MinutesOfDay(sun.Sunset, Date(date)), std::stod(set), 2);
    }
  }
}

TEST(SunTimes, PolarDayAndNightOnBothHalves) {
  ScopedTimeZone zone("UTC");
  // An Antarctic place for the southern polar cases, which fall in the opposite months to
  // Tromso's.
  const Town mcMurdo{"McMurdo", -77.846, 166.676, "UTC"};
  EXPECT_EQ(At(kTromso, "2024-06-21").Day, TSunDay::AlwaysUp);
  EXPECT_EQ(At(kTromso, "2024-12-21").Day, TSunDay::AlwaysDown);
  EXPECT_EQ(At(mcMurdo, "2024-12-21").Day, TSunDay::AlwaysUp);
  EXPECT_EQ(At(mcMurdo, "2024-06-21").Day, TSunDay::AlwaysDown);
  EXPECT_EQ(At(kLondon, "2024-06-21").Day, TSunDay::RiseAndSet);

  // A bound that follows the sun: the whole day, or no period at all.
  const TPlace tromso{kTromso.lat, kTromso.lon};
  // A rise bound 30 minutes after sunrise and a set bound 30 minutes before sunset. The first
  // field picks sunset, and the second is the offset in minutes.
  const TSunBound rise{false, 30};
  const TSunBound set{true, -30};
  // Under polar day, the rise bound falls to the start of the day and the set bound to its end,
  // within one second. Under polar night there is no time, so the period does not occur.
  EXPECT_EQ(SunBoundTime(rise, false, Date("2024-06-21"), tromso), 0.0);
  EXPECT_NEAR(*SunBoundTime(set, true, Date("2024-06-21"), tromso), 1.0, 1.0 / kSecsPerDay + 1e-9);
  EXPECT_FALSE(SunBoundTime(rise, false, Date("2024-12-21"), tromso));
  EXPECT_FALSE(SunBoundTime(set, true, Date("2024-12-21"), tromso));
}

TEST(SunBounds, OffsetsMoveTheTimeAndNeverLeaveTheDay) {
  ScopedTimeZone zone("Europe/London");
  const TPlace london{kLondon.lat, kLondon.lon};
  const TDateTime day = Date("2024-06-21");
  const TSunTimes sun = SunTimes(day, london);
  const double minute = 1.0 / kMinsPerDay;
  // The offset is added in minutes to the local sunrise or sunset as a fraction of the day. An
  // offset that would cross midnight is held inside the day, at 0.0 or just under 1.0.
  EXPECT_NEAR(*SunBoundTime({false, 30}, false, day, london), sun.Sunrise - day + 30 * minute, 1e-9);
  EXPECT_NEAR(*SunBoundTime({true, -90}, true, day, london), sun.Sunset - day - 90 * minute, 1e-9);
  EXPECT_EQ(*SunBoundTime({false, -23 * 60}, false, day, london), 0.0);
  EXPECT_LT(*SunBoundTime({true, 23 * 60}, true, day, london), 1.0);
}

TEST(SunBounds, ReadAndWrite) {
  struct Case {
    const char* text;
    std::optional<TSunBound> bound;
    const char* written;
  };
  // Reading ignores letter case and blanks and takes a signed h:mm offset, with hours below 24 and
  // minutes below 60. Writing gives the lower-case name and a two-digit hh:mm. A bare clock time,
  // a bare number or another name gives no bound.
  const Case cases[] = {
      {"sunrise", TSunBound{false, 0}, "sunrise"},
      {"SunSet", TSunBound{true, 0}, "sunset"},
      {"sunrise+00:30", TSunBound{false, 30}, "sunrise+00:30"},
      {"sunset-1:05", TSunBound{true, -65}, "sunset-01:05"},
      {" sunset - 02:00 ", TSunBound{true, -120}, "sunset-02:00"},
      {"sunrise-00:15", TSunBound{false, -15}, "sunrise-00:15"},
      {"08:30", std::nullopt, nullptr},
      {"  :  ", std::nullopt, nullptr},
      {"sunrise+24:00", std::nullopt, nullptr},
      {"sunrise+00:60", std::nullopt, nullptr},
      {"sunrise+30", std::nullopt, nullptr},
      {"dawn", std::nullopt, nullptr},
      {"", std::nullopt, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Only texts that read as a bound are written back and compared.
    const auto bound = ReadSunBound(QString::fromLatin1(c.text));
    EXPECT_EQ(bound, c.bound);
    if (bound) EXPECT_EQ(SunBoundText(*bound), QLatin1String(c.written));
  }
}

// Either a dot or a comma is taken as the decimal mark, and blanks are trimmed. -90 and 180 are
// accepted, while empty, out-of-range, non-numeric and NaN texts are refused.
TEST(SunPlace, ReadsDecimalDegreesWithinTheEarth) {
  EXPECT_TRUE(ReadPlace("51.5", "-0.12"));
  EXPECT_TRUE(ReadPlace(" 69,65 ", "18,96"));
  EXPECT_TRUE(ReadPlace("-90", "180"));
  EXPECT_FALSE(ReadPlace("", ""));
  EXPECT_FALSE(ReadPlace("51.5", ""));
  EXPECT_FALSE(ReadPlace("91", "0"));
  EXPECT_FALSE(ReadPlace("0", "-180.5"));
  EXPECT_FALSE(ReadPlace("north", "0"));
  EXPECT_FALSE(ReadPlace("nan", "0"));
}

}  // namespace
}  // namespace rvtest
