#include "engine/dailyperiods.h"

#include <algorithm>

namespace {

constexpr TDateTime kWholeDayEnd = 1.0 - 1.0 / kSecsPerDay;

// Clock periods only: the rule the stored sites have always had, kept as it
// was, including its quirks (after the last period it goes to the first
// period's start tomorrow, set or not).
TDateTime NextInClockPeriods(const TDailyPeriods& periods, TDateTime next) {
  TDateTime t = TimeOf(next);
  for (const TSchedule& period : periods) {
    if (t < period.Start) t = period.Start;
    if (period.End > period.Start && t <= period.End) return DateOf(next) + t;
  }
  if (periods[0].Start != 0) t = periods[0].Start + 1;
  return DateOf(next) + t;
}

std::optional<TDateTime> BoundOn(TDateTime clock, const std::optional<TSunBound>& sun, bool isEnd,
                                 TDateTime date, const std::optional<TPlace>& place) {
  if (!sun) return clock;
  if (!place) return isEnd ? kWholeDayEnd : 0.0;
  return SunBoundTime(*sun, isEnd, date, *place);
}

// Polar nights can last months; a year always holds a period that the sun
// allows unless the sun never rises there at all.
constexpr int kDaysSearched = 366;

}  // namespace

std::optional<TSchedule> PeriodOn(const TSchedule& period, TDateTime date,
                                  const std::optional<TPlace>& place) {
  const auto start = BoundOn(period.Start, period.StartSun, false, date, place);
  const auto end = BoundOn(period.End, period.EndSun, true, date, place);
  if (!start || !end) return std::nullopt;
  TSchedule day;
  day.Start = *start;
  day.End = *end;
  return day;
}

TDateTime NextInPeriods(const TDailyPeriods& periods, TDateTime next,
                        const std::optional<TPlace>& place) {
  if (std::none_of(periods.begin(), periods.end(), [](const TSchedule& p) { return p.IsSet(); }))
    return next;
  if (std::none_of(periods.begin(), periods.end(), [](const TSchedule& p) { return p.FollowsSun(); }))
    return NextInClockPeriods(periods, next);
  TDateTime day = DateOf(next);
  TDateTime t = TimeOf(next);
  for (int n = 0; n < kDaysSearched; ++n, day += 1, t = 0) {
    for (const TSchedule& period : periods) {
      if (!period.IsSet()) continue;
      const auto today = PeriodOn(period, day, place);
      if (!today) continue;
      if (t < today->Start) t = today->Start;
      if (today->End > today->Start && t <= today->End) return day + t;
    }
  }
  return next;
}

bool InPeriods(const TDailyPeriods& periods, TDateTime now, const std::optional<TPlace>& place,
               bool sunOnly) {
  if (sunOnly &&
      std::none_of(periods.begin(), periods.end(), [](const TSchedule& p) { return p.FollowsSun(); }))
    return true;
  // Within a millisecond: the day and its time of day added back together.
  return NextInPeriods(periods, now, place) <= now + 1.0 / kMSecsPerDay;
}
