// When a site may be collected next, by its four daily periods.  A bound may
// follow the sun: its time is worked out afresh for each day at the place of
// the preferences.
#pragma once

#include <array>
#include <optional>

#include "common/suntimes.h"
#include "sites/siterecord.h"

using TDailyPeriods = std::array<TSchedule, 4>;

// A period's clock times on one day.  None: the sun does not rise that day
// and a bound follows it.  Without a place a bound that follows the sun
// spans the whole day, so a site is never silenced by a missing setting.
std::optional<TSchedule> PeriodOn(const TSchedule& period, TDateTime date,
                                  const std::optional<TPlace>& place);

// The first moment at or after `next` (now plus the interval) inside a
// period; `next` itself when no period is set.
TDateTime NextInPeriods(const TDailyPeriods& periods, TDateTime next,
                        const std::optional<TPlace>& place);

// Whether `now` lies inside a period.  With sunOnly, periods that all keep to
// the clock answer true: they only ever set a site's next time, and a site
// due outside them has always been collected.
bool InPeriods(const TDailyPeriods& periods, TDateTime now, const std::optional<TPlace>& place,
               bool sunOnly);
