// Daily periods that follow the sun: a simulated day of collecting between
// sunrise and sunset, and the change to and from daylight saving time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "engine/collectortest.h"
#include "common/datemask.h"
#include "engine/dailyperiods.h"
#include "prefs/preferences.h"

namespace rvtest {
namespace {

const TPlace kBerlin{52.52, 13.405};
constexpr double kMinute = 1.0 / kMinsPerDay;

TSchedule SunPeriod(int afterRise, int beforeSet) {
  TSchedule p;
  p.StartSun = TSunBound{false, afterRise};
  p.EndSun = TSunBound{true, -beforeSet};
  return p;
}

Script NotFound(const std::string&) { return {Send("HTTP/1.0 404 Not Found\r\n\r\n")}; }

class SunPeriods : public ::testing::Test, public CollectorFixture {
 protected:
  ScopedTimeZone zone{"Europe/Berlin"};
  ScriptServer server{NotFound};
};

TEST_F(SunPeriods, ASimulatedDayIsCollectedOnlyInsideThePeriod) {
  prefs.SunLatitude = "52.52";
  prefs.SunLongitude = "13.405";
  SiteRecord s = PlainSite("Garden", server.url("/garden.jpg"));
  s.ImageAuto = true;
  s.ImageIntMins = 20;
  s.Sched[0] = SunPeriod(30, 30);
  Define({s});
  table.GetDetails(1);

  const TDateTime day = EncodeDate(2024, 5, 1);
  const TSunTimes sun = SunTimes(day, kBerlin);
  const TDateTime from = sun.Sunrise + 30 * kMinute;
  const TDateTime to = sun.Sunset - 30 * kMinute;
  clock.SetNow(day);
  engine->doMultipleAutoClick();
  std::vector<TDateTime> visits;
  for (int minute = 0; minute < 2 * kMinsPerDay; ++minute) {
    clock.SetNow(day + minute * kMinute);
    const size_t before = server.requests().size();
    engine->TimerTimer();
    ASSERT_TRUE(WaitIdle());
    if (server.requests().size() > before) visits.push_back(Now());
  }
  ASSERT_FALSE(visits.empty());
  for (TDateTime v : visits) {
    const TDateTime d = DateOf(v);
    const TSunTimes that = SunTimes(d, kBerlin);
    EXPECT_GE(v, that.Sunrise + 29 * kMinute) << DateTimeToStr(v).toStdString();
    EXPECT_LE(v, that.Sunset - 29 * kMinute) << DateTimeToStr(v).toStdString();
  }
  // The first picture as soon as the period opens, then every 20 minutes.
  EXPECT_NEAR(visits.front(), from, 1.01 * kMinute);
  int firstDay = 0;
  for (TDateTime v : visits) firstDay += v < day + 1;
  EXPECT_NEAR(firstDay, (to - from) / (20 * kMinute) + 1, 1);
}

// Berlin moves its clocks on at 02:00 on 31 March 2024 and back at 03:00 on
// 27 October: the sun keeps its pace, the clock times jump by an hour.
TEST_F(SunPeriods, TheClockChangeMovesSunriseByAnHour) {
  const TDailyPeriods periods{SunPeriod(0, 0)};
  struct Case {
    TDateTime afterSunset;
    int sunriseNextDay;  // minutes after midnight, local clock
  };
  const Case cases[] = {
      {EncodeDate(2024, 3, 30) + EncodeTime(22, 0, 0), 6 * 60 + 42},  // 05:45 the day before
      {EncodeDate(2024, 10, 26) + EncodeTime(22, 0, 0), 6 * 60 + 53},  // 07:51 the day before
  };
  for (const Case& c : cases) {
    const TDateTime next = NextInPeriods(periods, c.afterSunset, kBerlin);
    EXPECT_EQ(DateOf(next), DateOf(c.afterSunset) + 1);
    EXPECT_NEAR(TimeOf(next) * kMinsPerDay, c.sunriseNextDay, 2);
    // The day before, in the other time: an hour apart, give or take the
    // two minutes the sun moves in a day.
    const TSunTimes before = SunTimes(DateOf(c.afterSunset), kBerlin);
    EXPECT_NEAR(std::abs(TimeOf(next) - TimeOf(before.Sunrise)) * kMinsPerDay, 60, 3);
  }
  // Inside the day of the change, a period that runs through 02:00-03:00.
  TSchedule night;
  night.Start = EncodeTime(1, 0, 0);
  night.EndSun = TSunBound{true, 0};
  const TDailyPeriods through{night};
  const TDateTime at = EncodeDate(2024, 3, 31) + EncodeTime(1, 50, 0);
  EXPECT_NEAR(NextInPeriods(through, at + 20 * kMinute, kBerlin), at + 20 * kMinute, 1e-9);
}

TEST(SunPeriodsPolar, PolarNightSkipsToTheFirstSunriseAndPolarDayIsWholeDays) {
  ScopedTimeZone zone("Europe/Oslo");
  const TPlace tromso{69.6492, 18.9553};
  const TDailyPeriods periods{SunPeriod(0, 0)};
  // 1 December: no sun until the middle of January.
  const TDateTime next = NextInPeriods(periods, EncodeDate(2024, 12, 1) + EncodeTime(12, 0, 0), tromso);
  EXPECT_GE(next, EncodeDate(2025, 1, 10));
  EXPECT_LE(next, EncodeDate(2025, 1, 20));
  // Midsummer: every moment is inside, midnight included.
  const TDateTime midnight = EncodeDate(2024, 6, 21) + EncodeTime(0, 5, 0);
  EXPECT_NEAR(NextInPeriods(periods, midnight, tromso), midnight, 1e-9);
  // Without a place a bound that follows the sun holds nobody back.
  EXPECT_TRUE(InPeriods(periods, EncodeDate(2024, 12, 1) + EncodeTime(3, 0, 0), std::nullopt, true));
}

TEST(SunPeriodsClock, ClockOnlyPeriodsKeepTheirOldRule) {
  TSchedule p;
  p.Start = EncodeTime(11, 0, 0);
  p.End = EncodeTime(12, 0, 0);
  const TDailyPeriods periods{p};
  const TDateTime day = EncodeDate(2026, 12, 12);
  EXPECT_TRUE(InPeriods(periods, day + EncodeTime(3, 0, 0), kBerlin, true));
  EXPECT_FALSE(InPeriods(periods, day + EncodeTime(3, 0, 0), kBerlin, false));
  EXPECT_EQ(NextInPeriods(periods, day + EncodeTime(12, 30, 0), kBerlin), day + 1 + EncodeTime(11, 0, 0));
}

}  // namespace
}  // namespace rvtest
