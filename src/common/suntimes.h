// Sunrise and sunset for a place on the earth, from the NOAA solar-position
// equations, in local time; and the period bounds that follow them
// ("sunrise", "sunset-00:30").
#pragma once

#include <QString>
#include <optional>

#include "common/datetime.h"

// Decimal degrees, north and east positive.
struct TPlace {
  double Latitude = 0;
  double Longitude = 0;
};

// Both texts readable ("." or "," as decimal point) and within the earth;
// otherwise no place.
std::optional<TPlace> ReadPlace(const QString& latitude, const QString& longitude);

enum class TSunDay {
  RiseAndSet,  // an ordinary day
  AlwaysUp,    // polar day: the sun never sets
  AlwaysDown,  // polar night: the sun never rises
};

struct TSunTimes {
  TSunDay Day = TSunDay::RiseAndSet;
  // Local date-times, set for RiseAndSet only.
  TDateTime Sunrise = 0;
  TDateTime Sunset = 0;
};

// The sun's upper limb at the horizon (-0.833 degrees, refraction included)
// on the local calendar day of `date`.
TSunTimes SunTimes(TDateTime date, const TPlace& place);

// A daily period's start or end tied to the sun.
struct TSunBound {
  bool Sunset = false;  // false: sunrise
  int OffsetMinutes = 0;
  bool operator==(const TSunBound&) const = default;
};

// "sunrise", "sunset", "sunrise+HH:MM", "sunset-HH:MM" (either sign on
// either, any letter case, blanks ignored); nothing for anything else, a
// clock time for one.
std::optional<TSunBound> ReadSunBound(const QString& text);
// The text ReadSunBound reads back: "sunrise", "sunset-00:30".
QString SunBoundText(const TSunBound& bound);

// The bound's time of day on `date`: nothing on a polar night, the whole day
// (00:00 for a start, 23:59:59 for an end) on a polar day.  Offsets never
// push a bound out of its day.
std::optional<TDateTime> SunBoundTime(const TSunBound& bound, bool isEnd, TDateTime date,
                                      const TPlace& place);
